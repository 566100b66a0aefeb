// platform/engine/UiSkeleton.h — a skeleton drawn on a canvas (the cards of the hand).
#pragma once
#include <memory>

#include "platform/engine/Skeleton.h"

namespace engine {

class UiSkeleton : public Skeleton {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<UiSkeleton>(*this);
    }
};

}  // namespace engine
