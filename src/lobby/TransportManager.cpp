#include "lobby/TransportManager.h"

#include "platform/engine/Node.h"
#include "relay/CorvaneTransport.h"

bool TransportManager::InTutorial() {
    const engine::Ref<TransportManager>& manager = instance;
    return manager && manager->tutorialMode;
}

void TransportManager::OnCreate() {
    instance = this;
    transport = node().Get<CorvaneTransport>();
}
