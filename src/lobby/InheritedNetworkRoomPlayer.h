// lobby/InheritedNetworkRoomPlayer.h — the game's room player, on every player object: a local
// ready toggle, and the status command and call that show both players' ready states.
#pragma once
#include <memory>

#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/net/RoomPlayer.h"

class InheritedNetworkRoomPlayer : public net::RoomPlayer {
public:
    // The room player of this copy's own player object.
    static inline engine::PerCopy<engine::Ref<InheritedNetworkRoomPlayer>> instance;

    bool isReady = false;  // this copy's toggle; the host's checks read the synchronised flag

    // Flips the toggle and tells the host; answers the new state.
    bool ReadyUp();

    // Command: the host gathers both ready flags and sends them to every copy.
    void UpdatePlayerStatus();
    // Client call: (the host player's flag, the other player's flag).
    void RPCUpdatePlayerStatus(bool host, bool other);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<InheritedNetworkRoomPlayer>(*this);
    }

protected:
    // Replaces the library's start: player objects never join the room manager's slots, so they
    // go with their scene.
    void OnStart() override;
    void OnDestroy() override;

private:
    // This copy's own player: the local player, or on the host the object of its own connection
    // (the host's own client learns of it a frame after the object starts).
    bool IsOwnPlayer() const;

    bool shownAsOpponent_ = false;  // this object put up the opponent's panel
};
