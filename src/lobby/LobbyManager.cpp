#include "lobby/LobbyManager.h"

#include <string>

#include "audio/AudioSfxManager.h"
#include "lobby/InheritedNetworkRoomPlayer.h"
#include "lobby/TransportManager.h"
#include "platform/engine/Engine.h"
#include "platform/net/Connection.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomManager.h"
#include "platform/ui/Label.h"
#include "relay/CorvaneTransport.h"
#include "screens/CrossSceneUIManager.h"

NET_CLIENT_CALL(LobbyManager, StartGameVisual);

namespace {
constexpr float kSceneChangeDelay = 2;
constexpr int kMatchLoading = 3;
constexpr float kReturnDelay = 2;
const Color kReady{0, 1, 0, 1};
const Color kNotReady{1, 0, 0, 1};
}  // namespace

void LobbyManager::OnCreate() {
    instance = this;
    RegisterCall("ChangeScene", &LobbyManager::ChangeScene);
    // Closes the loading screen of the create or join routine, or of the end of a match.
    if (CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get()) overlay->LoadingScreen(false);
    if (TransportManager* root = TransportManager::instance.Get().get())
        roomManager = root->node().Get<net::RoomManager>();
    if (roomManager) {
        // Every copy installs it; only the host's room manager ever runs the ready check. The
        // callback outlives this lobby, so it holds the lobby by reference.
        const engine::Ref<LobbyManager> self(this);
        roomManager->readyCallback = [self] {
            if (self) self->OnAllPlayersReady();
        };
    }
}

void LobbyManager::OnStart() {
    // Only a tutorial host has the flag: its lobby passes straight on to the match.
    if (TransportManager::InTutorial() && roomManager) roomManager->ServerChangeScene(roomManager->gameplayScene);
}

void LobbyManager::Update() {
    CorvaneTransport* relay = TransportManager::transport.Get().get();
    // A joining copy holds no code: its second line stays empty.
    if (serverCode) serverCode->text = "Room Code:\n" + (relay ? relay->serverId : std::string());
    if (relay && !relay->Available() && !backToLobby) {
        if (CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get())
            overlay->OpenPopup("Failed to connect to server! Sending you back to the lobby.");
        backToLobby = true;
        StartRoutine(ReturnToLobby());
    }
}

void LobbyManager::StartRound() {
    InheritedNetworkRoomPlayer* own = InheritedNetworkRoomPlayer::instance.Get().get();
    if (!own) return;
    const bool ready = own->ReadyUp();
    if (readyButtonText) readyButtonText->text = ready ? "CANCEL" : "FIGHT!";
    if (AudioSfxManager* sfx = AudioSfxManager::m_instance.Get().get())
        if (readyup_audioclip) sfx->OnPlayNewAudioClip(readyup_audioclip);
}

void LobbyManager::SetOpponentProfile(bool show) {
    if (opponentDisplay) opponentDisplay->SetActive(show);
}

void LobbyManager::SetPlayerReadyStatus(bool current_player, bool other_player) {
    if (localPlayerReadyStatus) localPlayerReadyStatus->text = current_player ? "READY" : "NOT READY";
    if (otherPlayerReadyStatus) otherPlayerReadyStatus->text = other_player ? "READY" : "NOT READY";
    if (localPlayerReadyStatus) localPlayerReadyStatus->color = current_player ? kReady : kNotReady;
    if (otherPlayerReadyStatus) otherPlayerReadyStatus->color = other_player ? kReady : kNotReady;
}

void LobbyManager::OnAllPlayersReady() {
    SendClientCall<&LobbyManager::StartGameVisual>();
    // A cancel within these 2 s does not stop the change: the loading screen already covers it.
    CallLater("ChangeScene", kSceneChangeDelay);
}

void LobbyManager::ChangeScene() {
    if (!roomManager) return;
    // A player who left since everyone was ready leaves the host here, waiting for another.
    int players = 0;
    for (const auto& [id, connection] : net::Network::Current().server().connections())
        if (connection->identity) ++players;
    if (players < roomManager->minPlayers) {
        engine().log().Info("The match does not start: a player has left the room");
        return;
    }
    roomManager->ServerChangeScene(roomManager->gameplayScene);
}

void LobbyManager::StartGameVisual() {
    if (CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get())
        overlay->LoadingScreenDuration(kMatchLoading);
}

engine::Routine LobbyManager::ReturnToLobby() {
    co_await engine::Seconds(kReturnDelay);
    // The root object takes the network manager and the relay transport with it; the title
    // then brings a new one.
    if (TransportManager* root = TransportManager::instance.Get().get()) engine().Destroy(root->node());
    engine().LoadScene("Title");
}
