// platform/net/RoomPlayer.h — the lobby part of a player object: a synchronised ready flag that
// only the host writes, through the ready command its owner sends.
#pragma once
#include <memory>

#include "platform/net/Behaviour.h"

namespace net {

class RoomPlayer : public Behaviour {
public:
    RoomPlayer() = default;
    RoomPlayer(const RoomPlayer&) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<RoomPlayer>(*this);
    }

    Synced<bool> readyToBegin{this, false, &RoomPlayer::ReadyStateChanged};

    // Command: the owner's new ready state; the host stores it and runs the room's ready check.
    void CmdChangeReadyState(bool readyState);

    virtual void ReadyStateChanged(bool oldReadyState, bool newReadyState) {
        (void)oldReadyState;
        (void)newReadyState;
    }

protected:
    // Joins the active room manager's room slots. A derived class that replaces it stays out.
    void OnStart() override;
};

}  // namespace net
