#include "units/EntityTransform.h"

#include "match/GameManager.h"
#include "match/GridManager.h"
#include "platform/net/Clock.h"

const GridManager* EntityTransform::FlippingBoard() const {
    // Units are spawned by the host's server, so this object's own flag answers "host" even while
    // this copy's player object is being replaced. The fixed-step path shows board space as is.
    if (useFixedStep || isServer() || !GameManager::instance) return nullptr;
    return GridManager::instance.Get().get();
}

void EntityTransform::ClientStep() {
    if (useFixedStep) {
        net::TransformSync::ClientStep();
        return;
    }
    if (isOwned() || snapshots().empty()) return;
    Step step = StepInterpolation(net::Clock::Now() - bufferTime());
    if (const GridManager* board = FlippingBoard()) {
        // Flipping both ends gives the same point as flipping the blend, so paths stay smooth.
        step.from.position.y = board->FlippedY(step.from.position.y);
        step.to.position.y = board->FlippedY(step.to.position.y);
    }
    Apply(Interpolate(step.from, step.to, step.t), step.to);
}

Vector3 EntityTransform::ReadPosition() const {
    Vector3 p = net::TransformSync::ReadPosition();
    // Undo exactly the flip that ClientStep shows, so snapshots filled from here are board space.
    if (const GridManager* board = FlippingBoard()) p.y = board->FlippedY(p.y);
    return p;
}
