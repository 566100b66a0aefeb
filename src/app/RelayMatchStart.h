// app/RelayMatchStart.h — the headless driver's start over the relay: once the relay link is up
// and authenticated, it hosts a room (no code given) or joins the room of the given code, once.
#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace net {
class RoomManager;
}

class RelayMatchStart : public engine::Component {
public:
    std::string roomCode;  // empty: host a new room
    engine::Ref<net::RoomManager> roomManager;

    bool started() const { return started_; }

protected:
    void Update() override;

private:
    bool started_ = false;
    bool announced_ = false;  // the host's room code has been logged
};
