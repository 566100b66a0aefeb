/*
 * Sends one ready command per lobby visit and, when the room manager's ready callback runs, uses
 * up one of matchesToStart and changes to the gameplay scene.
 */
#include "app/MatchStarter.h"

#include "platform/engine/Engine.h"
#include "platform/net/Client.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomManager.h"
#include "platform/net/RoomPlayer.h"

void MatchStarter::OnCreate() {
    if (!roomManager) roomManager = node().Get<net::RoomManager>();
    if (!roomManager) return;
    // The room manager keeps the callback, which may outlive this component, so it holds a
    // reference it can test instead of a bare pointer.
    engine::Ref<MatchStarter> self(*this);
    roomManager->readyCallback = [self] {
        if (self) self->StartMatch();
    };
}

void MatchStarter::Update() {
    if (!roomManager || engine().ActiveSceneName() != roomManager->roomScene) {
        readied_ = false;
        return;
    }
    if (readied_ || matchesToStart <= 0) return;
    net::Identity* own = net::Network::Current().client().localPlayer.get();
    net::RoomPlayer* player = own ? own->node().Get<net::RoomPlayer>() : nullptr;
    // The room player may appear some frames after the scene, and readied_ stays false until then.
    if (!player) return;
    player->SendCommand<&net::RoomPlayer::CmdChangeReadyState>(true);
    readied_ = true;
}

void MatchStarter::StartMatch() {
    if (matchesToStart <= 0 || !roomManager) return;
    --matchesToStart;
    roomManager->ServerChangeScene(roomManager->gameplayScene);
}
