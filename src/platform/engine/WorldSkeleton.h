// platform/engine/WorldSkeleton.h — a skeleton drawn in the world (units, the board preview).
#pragma once
#include <memory>

#include "platform/engine/Skeleton.h"

namespace engine {

class WorldSkeleton : public Skeleton {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<WorldSkeleton>(*this);
    }
};

}  // namespace engine
