#include "lobby/TransportManager.h"

#include "match/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Time.h"
#include "platform/engine/WorldSprite.h"
#include "platform/net/Manager.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Utf16.h"
#include "relay/CorvaneTransport.h"
#include "screens/CrossSceneUIManager.h"

namespace {
constexpr int kFrameRate = 120;
constexpr size_t kRoomCodeLength = 5;  // UTF-16 units, as the relay counts
constexpr float kStartDelay = 1;       // seconds between the loading screen and a start
constexpr float kJoinWatch = 3;
constexpr int kTutorialLoading = 3;
constexpr float kBackdropStart = 0.7f;
constexpr float kBackdropEnd = 1.3f;  // length of the scale vector
constexpr float kBackdropGrowth = 0.07f;
constexpr float kSpriteFade = 2;
constexpr float kSpriteSlide = 5;
constexpr const char* kTitleScene = "Title";
constexpr const char* kGameScene = "Game";
constexpr float kReturnDelay = 2;  // seconds the popup shows before the title comes back
constexpr const char* kHostGone = "The host has left the game.";
}  // namespace

bool TransportManager::InTutorial() {
    const engine::Ref<TransportManager>& manager = instance;
    return manager && manager->tutorialMode;
}

void TransportManager::OnCreate() {
    // The newest root object wins: every load of the title brings one, and the one it finds
    // (left alive by the lobby's leave button) goes with its transport, room manager and overlay.
    CrossSceneUIManager* ownOverlay = node().FindInChildren<CrossSceneUIManager>(true);
    for (TransportManager* other : engine().FindAll<TransportManager>()) {
        if (other == this) continue;
        engine().log().Info("Destroying old object");
        engine().Destroy(other->node());
        if (ownOverlay) ownOverlay->LoadingScreen(false);
    }
    instance = this;
    transport = node().Get<CorvaneTransport>();
    engine().SetTargetFrameRate(kFrameRate);
    engine().KeepAcrossScenes(node());
    if (auto* manager = node().Get<net::Manager>()) {
        const engine::Ref<TransportManager> self(this);
        manager->serverDisconnected = [self](net::Connection&) {
            if (self) self->OpponentGone();
        };
        manager->clientDisconnected = [self] {
            if (self) self->HostGone();
        };
    }
}

// --- a player who goes away --------------------------------------------------------------------

void TransportManager::OpponentGone() {
    // The room stays open: in the lobby the host waits for another player; a match is won by
    // forfeit, and its end sequence brings the host back to the lobby.
    GameManager* referee = GameManager::instance.Get().get();
    if (referee && engine().ActiveSceneName() == kGameScene) referee->OpponentLost();
}

void TransportManager::HostGone() {
    const std::string& scene = engine().ActiveSceneName();
    // A join that never arrived: the join watch tells the player.
    if (scene == kTitleScene) return;
    GameManager* referee = GameManager::instance.Get().get();
    if (scene == kGameScene && referee && !referee->hasEnded) {
        // Won by forfeit; the end sequence then finds no host to follow and comes back here.
        referee->OpponentLost();
        return;
    }
    ReturnToTitle();
}

void TransportManager::ReturnToTitle() {
    if (returningToTitle_) return;
    returningToTitle_ = true;
    engine().log().Info(kHostGone);
    if (CrossSceneUIManager* overlay = Overlay()) overlay->OpenPopup(kHostGone);
    StartRoutine(ReturnToTitleRoutine());
}

engine::Routine TransportManager::ReturnToTitleRoutine() {
    co_await engine::Seconds(kReturnDelay);
    if (net::Manager* manager = NetworkManager()) manager->StopHost();
    engine().LoadScene(kTitleScene);
    // The title brings a new root object with a new relay transport.
    engine().Destroy(node());
}

CrossSceneUIManager* TransportManager::Overlay() const {
    if (CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get()) return overlay;
    return node().FindInChildren<CrossSceneUIManager>(true);
}

net::Manager* TransportManager::NetworkManager() const {
    if (auto* manager = node().Get<net::Manager>()) return manager;
    return net::Manager::Active();
}

// --- title screen ------------------------------------------------------------------------------

void TransportManager::HideTitleScreen() {
    if (isHiding) return;
    CorvaneTransport* relay = transport.Get().get();
    if (relay && relay->Available()) {
        isHiding = true;
        StartRoutine(HideRoutine());
        return;
    }
    if (CrossSceneUIManager* overlay = Overlay())
        overlay->OpenPopup("Failed to connect to server! Try again in a bit.");
    if (relay) relay->ConnectToRelay();
}

engine::Routine TransportManager::HideRoutine() {
    co_await CrossSceneUIManager::GradualFillGraphic(titleScreen, 0, 1);
    if (titleScreen) engine().Destroy(titleScreen->node());
}

void TransportManager::ToggleArchive(bool show) {
    if (!archive) return;
    if (auto* group = archive->node().Get<ui::CanvasGroup>()) {
        group->interactable = show;
        group->blocksRaycasts = show;
    }
    StartRoutine(CrossSceneUIManager::GradualFillGraphic(archive, show ? 1.0f : 0.0f, 1));
}

engine::Routine TransportManager::leaveAnimation() {
    // Without a backdrop there is nothing to wait for, and the growth test could never end.
    if (!background) co_return;
    background->transform.localScale = Vector3{kBackdropStart, kBackdropStart, kBackdropStart};
    engine().log().Info("{0}", background->transform.localScale.Magnitude());
    while (background && background->transform.localScale.Magnitude() < kBackdropEnd) {
        const float dt = engine::Time::delta();
        Vector3& scale = background->transform.localScale;
        scale += Vector3::one() * (kBackdropGrowth * dt);
        // Alpha may go below 0: the colour is not clamped, and nothing reads it back.
        for (engine::WorldSprite* sprite : {leftAnimal.get(), rightAnimal.get()})
            if (sprite) sprite->color.a -= kSpriteFade * dt;
        if (leftAnimal) {
            engine::Transform& at = leftAnimal->transform();
            at.SetPosition(at.position() + Vector3{-kSpriteSlide * dt, 0, 0});
        }
        if (rightAnimal) {
            engine::Transform& at = rightAnimal->transform();
            at.SetPosition(at.position() + Vector3{kSpriteSlide * dt, 0, 0});
        }
        co_await engine::NextFrame();
    }
}

// --- rooms -------------------------------------------------------------------------------------

void TransportManager::CreateGame() { StartRoutine(CreateRoutine()); }

engine::Routine TransportManager::CreateRoutine() {
    co_await leaveAnimation();
    if (CrossSceneUIManager* overlay = Overlay()) overlay->LoadingScreen(true);
    co_await engine::Seconds(kStartDelay);
    if (net::Manager* manager = NetworkManager()) manager->StartHost();
}

void TransportManager::JoinGame() {
    const std::string code = joinDialogue ? joinDialogue->text() : std::string();
    if (ui::Utf16::Count(code) != kRoomCodeLength) {
        if (CrossSceneUIManager* overlay = Overlay()) overlay->OpenPopup("Invalid room code!");
        return;
    }
    // Only the address: the relay transport's own host setting stays as it is.
    if (net::Manager* manager = NetworkManager()) manager->networkAddress = code;
    StartRoutine(JoinRoutine());
}

engine::Routine TransportManager::JoinRoutine() {
    co_await leaveAnimation();
    if (CrossSceneUIManager* overlay = Overlay()) overlay->LoadingScreen(true);
    StartRoutine(WaitForRoom());
    co_await engine::Seconds(kStartDelay);
    if (net::Manager* manager = NetworkManager()) manager->StartClient();
}

engine::Routine TransportManager::WaitForRoom() {
    float total = 0;
    for (;;) {
        // A direct path the relay offered is given its own short time-out, after which the join
        // goes on through the relay: the watch counts only time outside such an attempt.
        CorvaneTransport* relay = transport.Get().get();
        if (!relay || !relay->DirectAttemptUnderWay()) total += engine::Time::delta();
        if (total >= kJoinWatch) break;
        if (engine().ActiveSceneName() != kTitleScene) co_return;
        co_await engine::NextFrame();
    }
    if (CrossSceneUIManager* overlay = Overlay()) {
        overlay->LoadingScreen(false);
        overlay->OpenPopup(
            "Failed to join the room. Check the room code and make sure you're connected to the "
            "internet.");
    }
}

// --- tutorial ----------------------------------------------------------------------------------

void TransportManager::StartTutorial() { StartRoutine(TutorialRoutine()); }

engine::Routine TransportManager::TutorialRoutine() {
    co_await leaveAnimation();
    if (CrossSceneUIManager* overlay = Overlay()) overlay->LoadingScreenDuration(kTutorialLoading);
    tutorialMode = true;
    co_await engine::Seconds(kStartDelay);
    if (net::Manager* manager = NetworkManager()) {
        // The host start takes the transport set at this moment.
        manager->transport = alternativeTransport.get();
        manager->StartHost();
    }
}

void TransportManager::EndTutorial() { StartRoutine(TutorialEndRoutine()); }

engine::Routine TransportManager::TutorialEndRoutine() {
    if (CrossSceneUIManager* overlay = Overlay()) overlay->LoadingScreenDuration(kTutorialLoading);
    engine().prefs().SetInt("Tutorial", 1);
    co_await engine::Seconds(kStartDelay);
    if (net::Manager* manager = NetworkManager()) manager->StopHost();
    engine().LoadScene(kTitleScene);
    // Destroyed before the title loads, so the next root object finds no old one.
    engine().Destroy(node());
}
