/*
 * Enters a trigger into the engine's contact system when the component is created.
 */
#include "platform/engine/Trigger.h"

#include "platform/engine/ContactSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

namespace engine {

void Trigger::OnCreate() {
    engine().contacts().Add(*this);
}

}  // namespace engine
