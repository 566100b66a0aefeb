#include "app/HeadlessPlayer.h"

#include "lobby/InheritedNetworkRoomPlayer.h"
#include "lobby/LobbyManager.h"
#include "lobby/TransportManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "relay/CorvaneTransport.h"
#include "screens/CrossSceneUIManager.h"

namespace {
constexpr const char* kTitle = "Title";
constexpr const char* kLobby = "Lobby";
}  // namespace

void HeadlessPlayer::OnCreate() {
    instance = this;
    engine().KeepAcrossScenes(node());
}

void HeadlessPlayer::Update() {
    const std::string& scene = engine().ActiveSceneName();
    if (scene != kLobby) readied_ = false;
    if (scene == kTitle) PlayTitle();
    if (scene == kLobby) PlayLobby();
}

void HeadlessPlayer::PlayTitle() {
    TransportManager* title = TransportManager::instance.Get().get();
    if (plan == Plan::Wait || !title || playedTitle_.get() == title) return;
    CorvaneTransport* relay = TransportManager::transport.Get().get();
    if (relay) {
        // A player taps the title once the game has reached its relay.
        if (!relay->Available() || !relay->IsAuthenticated()) return;
        if (title->titleScreen && !title->isHiding) title->HideTitleScreen();
    }
    playedTitle_ = title;
    if (plan == Plan::Create) {
        title->CreateGame();
        return;
    }
    if (ui::InputField* field = title->joinDialogue.get()) {
        field->SetText("");
        field->Type(roomCode);
    }
    title->JoinGame();
}

void HeadlessPlayer::PlayLobby() {
    CorvaneTransport* relay = TransportManager::transport.Get().get();
    if (plan == Plan::Create && relay && !announced_ && !relay->serverId.empty()) {
        announced_ = true;
        engine().log().Info("Room code: {0}", relay->serverId);
    }
    if (readied_ || matchesToStart <= 0) return;
    LobbyManager* lobby = LobbyManager::instance.Get().get();
    if (!lobby || !InheritedNetworkRoomPlayer::instance.Get()) return;
    // The button is pressed once the loading wipe has uncovered the lobby.
    CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get();
    if (overlay && overlay->loadingScreen && overlay->loadingScreen->node().activeInHierarchy())
        return;
    lobby->StartRound();
    readied_ = true;
    --matchesToStart;
}
