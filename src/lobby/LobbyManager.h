// lobby/LobbyManager.h — the lobby scene's networked object (the same object on both copies): the
// room-code label, the ready button, the two ready-state labels and the opponent's panel; the
// watch on the relay link; and the host's start of the match once everyone is ready.
#pragma once
#include <memory>

#include "platform/engine/Node.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/net/Behaviour.h"
#include "platform/sound/SoundClip.h"

namespace net {
class RoomManager;
}
namespace ui {
class Label;
}

class LobbyManager : public net::Behaviour {
public:
    static inline engine::PerCopy<engine::Ref<LobbyManager>> instance;  // set when it is created

    engine::Ref<ui::Label> serverCode;
    engine::Ref<ui::Label> readyButtonText;  // "FIGHT!" or "CANCEL"
    engine::Ref<engine::Node> opponentDisplay;  // shown while the opponent's player object lives
    engine::Ref<ui::Label> localPlayerReadyStatus;
    engine::Ref<ui::Label> otherPlayerReadyStatus;
    engine::SoundClipPtr readyup_audioclip;
    engine::Ref<net::RoomManager> roomManager;  // on the root object
    bool backToLobby = false;                   // the return after a lost relay link has begun

    // The ready button.
    void StartRound();
    void SetOpponentProfile(bool show);
    // Own label first, then the opponent's.
    void SetPlayerReadyStatus(bool current_player, bool other_player);
    // Host: the room manager's gameplay scene for every copy; invoked by name.
    void ChangeScene();
    // Client call: every copy covers the coming scene change with the timed loading screen.
    void StartGameVisual();
    // Waits 2 s, then destroys the root object and loads the title.
    engine::Routine ReturnToLobby();

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LobbyManager>(*this);
    }

protected:
    void OnCreate() override;
    void OnStart() override;
    void Update() override;

private:
    // The room manager's ready callback (host): the loading screen everywhere, the scene change
    // 2 s later.
    void OnAllPlayersReady();
};
