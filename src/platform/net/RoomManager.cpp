/*
 * Decides who may enter the room and when its players count as ready. New connections are checked
 * against the active scene and the capacity before the base manager sees them. Each added player
 * clears the all-ready state, and each ready check recounts the players and passes the result to
 * SetAllPlayersReady, which calls a hook when the state changes.
 */
#include "platform/net/RoomManager.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/Connection.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomPlayer.h"

namespace net {

void RoomManager::SetAllPlayersReady(bool ready) {
    // Hooks run on a change only, so repeated checks with the same result do not call the lobby's
    // callback again.
    if (ready == allPlayersReady_) return;
    allPlayersReady_ = ready;
    if (ready)
        OnRoomServerPlayersReady();
    else
        OnRoomServerPlayersNotReady();
}

void RoomManager::OnRoomServerPlayersReady() {
    if (readyCallback) readyCallback();
}

void RoomManager::ReadyStatusChanged() {
    Network* network = Network::CurrentIfAny();
    if (!network || !network->server().active()) return;
    if (engine().ActiveSceneName() != roomScene) return;
    int ready = 0;
    for (const auto& [id, c] : network->server().connections()) {
        Identity* player = c->identity.get();
        if (!player) continue;
        if (auto* roomPlayer = player->node().Get<RoomPlayer>(); roomPlayer && roomPlayer->readyToBegin)
            ++ready;
    }
    // With minPlayers at 2, one ready player gives false and two give true, even if a third
    // connection is not ready.
    SetAllPlayersReady(minPlayers <= 0 || ready >= minPlayers);
}

void RoomManager::OnServerConnect(Connection& connection) {
    if (engine().ActiveSceneName() != roomScene) {
        engine().log().Info("Connection {0} disconnected: players join only while the host is in {1}",
                            connection.id, roomScene);
        Network::Current().server().Disconnect(connection);
        return;
    }
    int held = 0;  // this one included; a connection on its way out holds no place
    for (const auto& [id, c] : Network::Current().server().connections())
        if (!c->isDisconnecting) ++held;
    // The newcomer is already counted, hence the strict comparison: with a limit of 4 the fourth
    // arrival stays and the fifth is disconnected.
    if (maxConnections > 0 && held > maxConnections) {
        engine().log().Info("Connection {0} disconnected: the room holds {1} players",
                            connection.id, maxConnections);
        Network::Current().server().Disconnect(connection);
        return;
    }
    Manager::OnServerConnect(connection);
}

void RoomManager::OnServerAddPlayer(Connection& connection) {
    // Cleared before the player is made, so the next passing ready check is a change again and
    // calls the callback.
    SetAllPlayersReady(false);
    engine().log().Info("Creating the player object of connection {0} from room player template {1}",
                        connection.id, roomPlayerTemplate);
    const engine::Template* t = engine().FindTemplate(roomPlayerTemplate);
    if (!t) {
        engine().log().Error("No room player template '{0}' is registered", roomPlayerTemplate);
        return;
    }
    engine::Node& player = engine().Create(*t, Vector3{0, 0, 0}, 0);
    Network::Current().server().AddPlayerForConnection(connection, player);
}

}  // namespace net
