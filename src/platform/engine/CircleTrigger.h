// platform/engine/CircleTrigger.h — a round trigger; its radius grows with the node's larger scale.
#pragma once
#include <memory>

#include "platform/engine/Trigger.h"

namespace engine {

class CircleTrigger : public Trigger {
public:
    float radius = 0.5f;

    WorldShape Shape() const override;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<CircleTrigger>(*this);
    }
};

}  // namespace engine
