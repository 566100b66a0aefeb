// app/MatchStarter.h — until the lobby has its screen: each copy marks its player ready as soon
// as its room player exists, and the host starts the match when the room manager finds everyone
// ready. It lives on the root object, so it outlasts the scene changes it causes.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace net {
class RoomManager;
}

class MatchStarter : public engine::Component {
public:
    // How many matches to start from the lobby; a match's return to the lobby then stays there.
    int matchesToStart = 1;
    engine::Ref<net::RoomManager> roomManager;

protected:
    void OnCreate() override;
    void Update() override;

private:
    // The room manager's ready callback, on the host.
    void StartMatch();

    bool readied_ = false;  // this copy's player in the current lobby has said it is ready
};
