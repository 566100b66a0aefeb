/*
 * Turns a contact with a unit of the milk's side into calls to the listeners in pickUpEvent. The
 * listener, not this code, marks the milk as picked and removes it.
 */
#include "units/Consumeable.h"

#include <algorithm>

#include "platform/engine/Node.h"
#include "platform/engine/Trigger.h"
#include "platform/engine/Tween.h"
#include "units/EntityBaseBehaviour.h"

namespace {
constexpr float kSwingDegrees = 22;
constexpr float kSwingSeconds = 2.5f;
}  // namespace

void Consumeable::OnCreate() {
    // Yoyo returns to the angle the tween began at, so starting at -22 makes the swing symmetric.
    transform().localRotation = -kSwingDegrees;
    engine::Tween::RotateZ(node(), kSwingDegrees, kSwingSeconds)
        ->SetEase(engine::Ease::InOutCubic)
        ->SetLoops(-1, engine::LoopType::Yoyo);
}

bool Consumeable::HasHandler() const {
    // A cow that is dying or gone no longer gives anything: its milk stays, inert.
    return std::any_of(pickUpEvent.begin(), pickUpEvent.end(), [](const PickUpListener& l) {
        return l.callback && !l.owner.IsDestroying();
    });
}

void Consumeable::OnContactBegin(engine::Trigger& other) {
    if (hasBeenPicked || node().IsDestroying() || other.node().IsDestroying()) return;
    EntityBaseBehaviour* unit = other.node().Get<EntityBaseBehaviour>();
    if (!unit || unit->GetDirection() != direction || !HasHandler()) return;
    OnPickup(*unit);
}

void Consumeable::OnPickup(EntityBaseBehaviour& unit) {
    // Loops over a copy, so a handler that changes pickUpEvent cannot invalidate the loop.
    const std::vector<PickUpListener> listeners = pickUpEvent;
    for (const auto& listener : listeners)
        if (listener.callback && !listener.owner.IsDestroying()) listener.callback(unit, *this);
}
