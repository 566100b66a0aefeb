#include "app/RelayMatchStart.h"

#include "app/GameLaunch.h"
#include "lobby/TransportManager.h"
#include "platform/engine/Engine.h"
#include "platform/net/RoomManager.h"
#include "relay/CorvaneTransport.h"

void RelayMatchStart::Update() {
    CorvaneTransport* relay = TransportManager::transport.Get().get();
    if (!relay || !roomManager) return;
    if (!started_) {
        if (!relay->Available() || !relay->IsAuthenticated()) return;
        started_ = true;
        if (roomCode.empty())
            GameLaunch::Host(*roomManager);
        else
            GameLaunch::Join(*roomManager, roomCode);
        return;
    }
    // The other player needs the code to join; the relay sends it some frames after the start.
    if (roomCode.empty() && !announced_ && !relay->serverId.empty()) {
        announced_ = true;
        engine().log().Info("Room code: {0}", relay->serverId);
    }
}
