#include "lobby/InheritedNetworkRoomPlayer.h"

#include "lobby/LobbyManager.h"
#include "platform/engine/Engine.h"
#include "platform/net/Connection.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"

NET_COMMAND(InheritedNetworkRoomPlayer, UpdatePlayerStatus);
NET_CLIENT_CALL(InheritedNetworkRoomPlayer, RPCUpdatePlayerStatus);

bool InheritedNetworkRoomPlayer::IsOwnPlayer() const {
    if (isLocalPlayer()) return true;
    const net::Identity* id = identity();
    return isServer() && id && id->ownerConnectionId() == 0;
}

void InheritedNetworkRoomPlayer::OnStart() {
    LobbyManager* lobby = LobbyManager::instance.Get().get();
    if (IsOwnPlayer()) {
        instance = this;
    } else if (lobby) {
        lobby->SetOpponentProfile(true);
        shownAsOpponent_ = true;
    }
    // Whoever arrives second, both copies learn both ready states: each asks through its own
    // room player (the only one it may send on) when either object starts.
    InheritedNetworkRoomPlayer* own = instance.Get().get();
    if (lobby && own) own->SendCommand<&InheritedNetworkRoomPlayer::UpdatePlayerStatus>();
}

void InheritedNetworkRoomPlayer::OnDestroy() {
    if (!shownAsOpponent_) return;
    if (LobbyManager* lobby = LobbyManager::instance.Get().get()) lobby->SetOpponentProfile(false);
}

bool InheritedNetworkRoomPlayer::ReadyUp() {
    isReady = !isReady;
    // In this order on the reliable channel: the host has stored the flag when it answers.
    SendCommand<&net::RoomPlayer::CmdChangeReadyState>(isReady);
    SendCommand<&InheritedNetworkRoomPlayer::UpdatePlayerStatus>();
    return isReady;
}

void InheritedNetworkRoomPlayer::UpdatePlayerStatus() {
    bool hostFlag = false;
    bool otherFlag = false;
    for (const auto& [id, connection] : net::Network::Current().server().connections()) {
        const net::Identity* player = connection->identity.get();
        if (!player) continue;
        const auto* roomPlayer = player->node().Get<net::RoomPlayer>();
        if (!roomPlayer) continue;
        // With more than one other connection the last one visited speaks for "the other".
        (connection->isLocal ? hostFlag : otherFlag) = roomPlayer->readyToBegin;
    }
    SendClientCall<&InheritedNetworkRoomPlayer::RPCUpdatePlayerStatus>(hostFlag, otherFlag);
}

void InheritedNetworkRoomPlayer::RPCUpdatePlayerStatus(bool host, bool other) {
    LobbyManager* lobby = LobbyManager::instance.Get().get();
    if (!lobby) return;
    // Every copy shows its own state first.
    if (net::Network::Current().server().active()) {
        engine().log().Info("This is host");
        lobby->SetPlayerReadyStatus(host, other);
    } else {
        engine().log().Info("This is not host");
        lobby->SetPlayerReadyStatus(other, host);
    }
}
