// platform/engine/BoxTrigger.h — a rectangle trigger, scaled and turned with its node.
#pragma once
#include <memory>

#include "platform/engine/Trigger.h"

namespace engine {

class BoxTrigger : public Trigger {
public:
    Vector2 size{1, 1};

    WorldShape Shape() const override;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<BoxTrigger>(*this);
    }
};

}  // namespace engine
