// content/FacesItsWay.h — turns a unit's picture towards where it goes: the player's own units
// face one way and the opponent's the other, in either player's view. A unit coming down the
// screen (or standing in the upper half before it has moved) is the opponent's.
#pragma once
#include <memory>
#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace engine {
class Node;
}

class FacesItsWay : public engine::Component {
public:
    engine::Ref<engine::Node> picture;  // mirrored for the opponent's units

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<FacesItsWay>(*this);
    }

protected:
    void LateUpdate() override;

private:
    std::optional<float> lastY_;
    bool opponents_ = false;
};
