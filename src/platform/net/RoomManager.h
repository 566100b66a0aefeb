// platform/net/RoomManager.h — the manager of a lobby: a room scene where players gather and
// mark themselves ready, and a gameplay scene. In the form this game needs:
// - when every player is ready it only calls the ready callback the lobby installs (it never
//   changes the scene itself);
// - every connection that asks gets a new player object from the room player template, in
//   every scene, after the all-ready state is cleared;
// - the ready check counts connections whose player object is a ready room player;
// - a connection that arrives while the room scene is not active is disconnected, and so is one
//   that would make the room hold more than its capacity.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/net/Manager.h"

namespace net {

class RoomPlayer;

class RoomManager : public Manager {
public:
    std::string roomScene = "Lobby";
    std::string gameplayScene = "Game";
    // The template every player object is made from, by name.
    std::string roomPlayerTemplate;
    // Ready players needed; 0 or less is always enough.
    int minPlayers = 1;
    // Connections a room holds, the host's own included; 0 or less is no limit.
    int maxConnections = 0;
    // Called, on the host, when the all-ready state goes from clear to set.
    std::function<void()> readyCallback;

    // Room players that ran the base room player's start (a derived start may skip it).
    std::vector<engine::Ref<RoomPlayer>> roomSlots;

    bool allPlayersReady() const { return allPlayersReady_; }
    // The ready check, run on the host after every ready command.
    void ReadyStatusChanged();

    virtual void OnRoomServerPlayersReady();
    virtual void OnRoomServerPlayersNotReady() {}

    void OnServerConnect(Connection& connection) override;
    void OnServerAddPlayer(Connection& connection) override;

protected:
    std::string OnlineScene() const override { return roomScene; }

private:
    void SetAllPlayersReady(bool ready);

    bool allPlayersReady_ = false;
};

}  // namespace net
