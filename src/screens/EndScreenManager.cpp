#include "screens/EndScreenManager.h"

#include "lobby/TransportManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"
#include "platform/net/Guards.h"
#include "platform/net/Manager.h"
#include "platform/ui/Label.h"
#include "screens/CrossSceneUIManager.h"

#include <fmt/format.h>

namespace {
constexpr float kFadeRate = 3;        // alpha per second, out and in
constexpr float kApproachRate = 3;    // fraction of the remaining way per second
constexpr float kZoomRate = 6;        // orthographic size per second
constexpr float kHold = 2;            // seconds after each fade
constexpr int kCountdownFrom = 5;
constexpr float kCountdownStep = 0.8f;
constexpr float kLoadingLead = 1;     // seconds between the loading screen and the scene change
constexpr int kLoadingSeconds = 3;
constexpr const char* kCountdownLabel = "returntobase";
}  // namespace

void EndScreenManager::OnStart() { instance = this; }

void EndScreenManager::ShowEndScreen(bool won, Vector3 cameraPosition) {
    StartRoutine(EndSequence(won, cameraPosition));
}

engine::Routine EndScreenManager::FadeHudAndApproach(Vector3 cameraPosition) {
    for (;;) {
        const float dt = engine::Time::delta();
        const float a = (HUD ? HUD->alpha() : 0) - kFadeRate * dt;
        if (HUD) HUD->SetAlpha(a);
        if (a <= 0) co_return;
        if (engine::Camera* camera = engine().MainCamera()) {
            engine::Transform& at = camera->transform();
            const Vector3 from = at.position();
            at.SetPosition(from + (cameraPosition - from) * (dt * kApproachRate));
            camera->orthographicSize -= kZoomRate * dt;
        }
        co_await engine::NextFrame();
    }
}

engine::Routine EndScreenManager::FadeIn(engine::Ref<ui::CanvasGroup> screen) {
    for (;;) {
        if (!screen) co_return;
        const float b = screen->alpha() + kFadeRate * engine::Time::delta();
        screen->SetAlpha(b);
        if (b >= 1) co_return;
        co_await engine::NextFrame();
    }
}

engine::Routine EndScreenManager::EndSequence(bool won, Vector3 cameraPosition) {
    co_await FadeHudAndApproach(cameraPosition);
    co_await engine::Seconds(kHold);

    const engine::Ref<ui::CanvasGroup> screen = won ? winScreen : loseScreen;
    if (screen) screen->node().SetActive(true);
    co_await FadeIn(screen);
    co_await engine::Seconds(kHold);

    // In the tutorial the root object's tutorial end takes over from here: its own loading
    // screen, its stored flag and the way back to the title. No countdown, no lobby.
    if (TransportManager::InTutorial()) {
        TransportManager::instance->EndTutorial();
        co_return;
    }

    engine::Ref<ui::Label> label;
    if (screen)
        if (engine::Node* child = screen->node().FindChild(kCountdownLabel)) label = child->Get<ui::Label>();
    int countdown = kCountdownFrom;
    auto show = [&] {
        if (label) label->text = fmt::format("Returning to screen in {0} seconds.", countdown);
    };
    show();
    for (;;) {
        co_await engine::Seconds(kCountdownStep);
        if (--countdown <= 0) break;
        show();
    }

    if (CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get())
        overlay->LoadingScreenDuration(kLoadingSeconds);
    co_await engine::Seconds(kLoadingLead);

    // Only the host's request takes effect; the joining copy follows the host's scene change,
    // or goes back to the title when its host is gone.
    if (!net::ServerActive()) {
        if (!net::ClientActive() && TransportManager::instance)
            TransportManager::instance->ReturnToTitle();
        co_return;
    }
    if (net::Manager* manager = net::Manager::Active()) manager->ServerChangeScene("Lobby");
}
