// units/Consumeable.h — the milk pick-up a cow lays: a unit of the cow's side that touches it
// takes the cow's buffs, and the milk goes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

class EntityBaseBehaviour;

// Not a unit: no hit points, never met. The host creates and destroys it on the network; only the
// host's copy has handlers, so pick-ups happen on the host.
class Consumeable : public engine::Component {
public:
    // A handler of pickUpEvent; it does nothing once its owner (the laying cow) is gone.
    struct PickUpListener {
        engine::Ref<engine::Component> owner;
        std::function<void(EntityBaseBehaviour& unit, Consumeable& milk)> callback;
    };

    int32_t direction = 0;  // the laying cow's side; set on the host only
    std::vector<PickUpListener> pickUpEvent;
    Vector2Int coord;  // the cow's offset entry it was laid at, as listed (not flipped by side)
    bool hasBeenPicked = false;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Consumeable>(*this);
    }

    // Raises pickUpEvent(unit, this).
    virtual void OnPickup(EntityBaseBehaviour& unit);
    // Whether some handler's owner still exists.
    bool HasHandler() const;

protected:
    // The swing, on every copy: from -22 to +22 degrees and back, without end.
    void OnCreate() override;
    void OnContactBegin(engine::Trigger& other) override;
};
