/*
 * Runs the loading wipe as routines that advance the image's fill once per frame, and switches the
 * popup on and off directly. LoadingScreen starts LoadingWipe, which awaits GradualFillGraphic
 * before it hides the image. TimedLoading goes through LoadingScreen twice, so its wipes run
 * beside it.
 */
#include "screens/CrossSceneUIManager.h"

#include "platform/engine/Time.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace {
// At 2 the fill grows by 5 * 2 * 0.1 = 1 per second up to 0.1, taking 0.1 s, then in proportion to
// itself up to 1, taking ln(10) / 10 = 0.23 s: about 0.33 s in all.
constexpr float kLoadingMultiplier = 2;
constexpr float kPopupScale = 0.8f;
}  // namespace

void CrossSceneUIManager::OnStart() { instance = this; }

engine::Routine CrossSceneUIManager::GradualFillGraphic(engine::Ref<ui::Image> image, float targetValue,
                                                        float multiplier) {
    if (!image) co_return;
    // A fill equal to the target counts as downward, so a wipe out always replays from full.
    const bool upward = image->fillAmount() < targetValue;
    const float sign = upward ? 1.0f : -1.0f;
    // The wipe starts from the opposite end whatever the fill was: at 0.4 with target 1 it
    // restarts from 0.
    image->SetFillAmount(upward ? 0.0f : 1.0f);
    while (image) {
        const float f = image->fillAmount();
        // Slow near empty, faster towards full; the image clamps what is written, the stop test
        // looks at the unclamped value.
        const float v = f + sign * engine::Time::delta() * multiplier * 5 * std::max(f, 0.1f);
        image->SetFillAmount(v);
        if (upward ? v >= targetValue : v <= targetValue) co_return;
        co_await engine::NextFrame();
    }
}

engine::Routine CrossSceneUIManager::LoadingWipe(bool open) {
    if (!loadingScreen) co_return;
    if (open) loadingScreen->node().SetActive(true);
    // GradualFillGraphic picks its direction from the present fill, so it must be set first:
    // opening at fill 1 would otherwise count as downward and stop after one step.
    loadingScreen->SetFillAmount(open ? 0.0f : 1.0f);
    co_await GradualFillGraphic(loadingScreen, open ? 1.0f : 0.0f, kLoadingMultiplier);
    // The image is tested again because frames have passed since the first test.
    if (!open && loadingScreen) loadingScreen->node().SetActive(false);
}

engine::Routine CrossSceneUIManager::TimedLoading(int time) {
    if (loadingScreen) loadingScreen->SetFillAmount(0);
    LoadingScreen(true);
    // The wipe in is not awaited, so its time is part of the wait: with 3, the wipe out begins
    // about 3 s after the start and ends near 3.33 s.
    co_await engine::Seconds(static_cast<float>(time));
    LoadingScreen(false);
}

void CrossSceneUIManager::LoadingScreen(bool open) { StartRoutine(LoadingWipe(open)); }

void CrossSceneUIManager::LoadingScreenDuration(int time) { StartRoutine(TimedLoading(time)); }

void CrossSceneUIManager::OpenPopup(const std::string& text) {
    if (!popup) return;
    popup->node().SetActive(true);
    if (popupText) popupText->text = text;
    popup->node().transform.localScale = {kPopupScale, kPopupScale, kPopupScale};
}

void CrossSceneUIManager::ClosePopup() {
    if (popup) popup->node().SetActive(false);
}
