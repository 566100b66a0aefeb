#include "units/CapybaraBehaviour.h"

#include "platform/engine/Node.h"
#include "units/StationaryCell.h"

void CapybaraBehaviour::OnDeath() {
    if (node().IsDestroying()) return;
    // The host's spawn covered the cell (the kind is stationary); every client frees it.
    StationaryCell::Unregister(StationaryCell::Of(transform().position()));
    EntityBaseBehaviour::OnDeath();
}
