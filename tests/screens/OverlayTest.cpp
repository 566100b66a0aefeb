// The cross-scene overlay: the fill routine's pace and stop rules, the loading wipe in and out
// (also across a scene load), the timed loading screen and the popup with its close button.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/Objects.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "screens/CrossSceneUIManager.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The root object's overlay child as the title scene authors it, kept across scene loads.
struct Overlay : ::testing::Test {
    engine::Engine engine{std::make_unique<engine::FixedClock>(kFrame)};
    // Declared after the engine it is built from, and so destroyed before it.
    engine::Engine::Scope scope{engine};
    engine::Ref<CrossSceneUIManager> overlay;
    engine::Ref<ui::Image> loading;
    engine::Ref<ui::Button> closeButton;

    Overlay() {
        engine.log().SetEcho(false);
        engine.RegisterScene("Title", [](engine::Engine&) {});
        engine.RegisterScene("Lobby", [](engine::Engine& e) { e.CreateNode("LobbyThing"); });
        engine.LoadSceneNow("Title");
        engine::Node& root = engine.CreateNode("Root");
        // Kept inactive while the overlay is put together, so the manager does not become active
        // with its references still empty. It is switched on once everything is wired.
        root.SetActive(false);
        engine::Node& canvas = engine.CreateNode("Overlay", &root);
        canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, 10);
        engine::Node& loadingNode = engine.CreateNode("Loading", &canvas);
        loadingNode.AddComponent<ui::Rect>(Vector2{1080, 1920});
        loading = &loadingNode.AddComponent<ui::Image>();
        loadingNode.SetActive(false);
        engine::Node& popupNode = engine.CreateNode("Popup", &canvas);
        popupNode.AddComponent<ui::Rect>(Vector2{800, 500});
        popupNode.AddComponent<ui::Image>();
        auto& popup = popupNode.AddComponent<ui::CanvasGroup>();
        auto& text = engine.CreateNode("Text", &popupNode).AddComponent<ui::Label>();
        engine::Node& close = engine.CreateNode("Close", &popupNode);
        // The button spans y = -200 to -100, inside the popup, whose lower edge is at -250.
        close.transform.localPosition = {0, -150, 0};
        close.AddComponent<ui::Rect>(Vector2{200, 100});
        close.AddComponent<ui::Image>();
        closeButton = &close.AddComponent<ui::Button>();
        popupNode.SetActive(false);
        engine::Node& settings = engine.CreateNode("Settings", &canvas);
        overlay = &canvas.AddComponent<CrossSceneUIManager>();
        overlay->loadingScreen = loading;
        overlay->popup = &popup;
        overlay->popupText = &text;
        overlay->settings = &settings;
        closeButton->onClick.AddAuthored(overlay, &CrossSceneUIManager::ClosePopup);
        root.SetActive(true);
        // Without this the overlay would not outlive the scene load that one of the tests makes in
        // the middle of a wipe.
        engine.KeepAcrossScenes(root);
        // The manager starts in this frame, which is what sets the static instance.
        engine.Step();
    }

    bool Shown() const { return loading->node().activeSelf(); }
    float Fill() const { return loading->fillAmount(); }
    // Seconds of frames until the condition holds (checked after each frame).
    double SecondsUntil(const std::function<bool()>& done, int maxFrames = 2000) {
        // The condition is checked before the first frame, so one that already holds gives 0. The
        // limit of 2000 frames, about 33 s, ends a wait that would otherwise hang; the caller's
        // time check then fails.
        int frames = 0;
        while (!done() && frames < maxFrames) {
            engine.Step();
            ++frames;
        }
        return frames * kFrame;
    }
};

TEST_F(Overlay, InstanceIsSetWhenTheOverlayStarts) {
    const engine::Ref<CrossSceneUIManager>& current = CrossSceneUIManager::instance;
    EXPECT_EQ(current, overlay);
    EXPECT_TRUE(overlay->settings);
}

TEST_F(Overlay, GradualFillPaceAndStopRules) {
    const struct {
        float from, target, multiplier;
        double seconds;  // about how long it runs
        const char* why;
    } cases[] = {
        {0, 1, 2, 0.33, "a loading wipe in"},
        {1, 0, 2, 0.33, "a loading wipe out"},
        {0.5f, 1, 1, 0.66, "upward always starts from empty"},
        {0, 0, 1, 0.66, "at the target already: downward, replayed from full"},
    };
    // Doubling the multiplier halves the time: about 20 frames at 2 and 40 at 1. The tolerance of
    // 0.06 s allows between three and four frames either way.
    for (const auto& c : cases) {
        loading->SetFillAmount(c.from);
        engine::RoutineHandle run = overlay->StartRoutine(CrossSceneUIManager::GradualFillGraphic(loading, c.target, c.multiplier));
        const double took = SecondsUntil([&] { return !run.Running(); });
        EXPECT_NEAR(took, c.seconds, 0.06) << c.why;
        // Compared exactly, so the routine has to finish on the target itself and not just near
        // it.
        EXPECT_EQ(Fill(), c.target) << c.why;
    }
    // Full towards full: one downward step, then it ends one step below full.
    loading->SetFillAmount(1);
    engine::RoutineHandle run = overlay->StartRoutine(CrossSceneUIManager::GradualFillGraphic(loading, 1, 2));
    // No frame has run since the call, so the routine's first step, and here also its end, takes
    // place inside StartRoutine.
    EXPECT_FALSE(run.Running());
    // One step at full fill is 5 * 2 / 60, about 0.167, which leaves 0.833. Steps of that constant
    // size would empty the image in 6 frames, or 0.1 s, so the 0.33 s expected above means that
    // the pace slows on the way.
    EXPECT_NEAR(Fill(), 1 - 5 * 2 * kFrame, 1e-5);
}

TEST_F(Overlay, FillOfADestroyedImageEndsQuietly) {
    engine::Node& other = engine.CreateNode("Wipe", &overlay->node());
    other.AddComponent<ui::Rect>(Vector2{10, 10});
    engine::Ref<ui::Image> image = &other.AddComponent<ui::Image>();
    image->SetFillAmount(0);
    engine::RoutineHandle run = overlay->StartRoutine(CrossSceneUIManager::GradualFillGraphic(image, 1, 1));
    // One frame first, so the image is destroyed in the middle of the fill. The routine belongs to
    // the overlay, which stays alive, so it has to notice the lost image itself.
    engine.Step();
    engine::Destroy(other);
    engine.RunFor(2);
    EXPECT_FALSE(run.Running());
}

TEST_F(Overlay, LoadingWipesInAndOutAndGoesOnAcrossASceneLoad) {
    overlay->LoadingScreen(true);
    EXPECT_TRUE(Shown());
    // Still in the frame of the call: the screen is already shown, but its fill has only just
    // begun.
    EXPECT_LT(Fill(), 0.05f);
    // Requested while the wipe is running. The wipe must still finish in its usual time, with the
    // lobby active by then.
    engine.LoadScene("Lobby");
    EXPECT_NEAR(SecondsUntil([&] { return Fill() >= 1; }), 0.33, 0.06);
    EXPECT_EQ(engine.ActiveSceneName(), "Lobby");
    engine.RunForSeconds(1);
    EXPECT_TRUE(Shown()) << "covered until someone closes it";

    overlay->LoadingScreen(true);  // while covered: a visible re-wipe from empty
    EXPECT_LT(Fill(), 0.05f);
    engine.RunForSeconds(0.5);

    overlay->LoadingScreen(false);
    // Closing does not hide the screen at once; it stays active until the wipe out has emptied it.
    EXPECT_TRUE(Shown());
    EXPECT_NEAR(SecondsUntil([&] { return !Shown(); }), 0.33, 0.06);
    EXPECT_EQ(Fill(), 0);

    overlay->LoadingScreen(false);  // while hidden: nothing visible changes
    EXPECT_FALSE(Shown());
    engine.RunForSeconds(0.5);
    EXPECT_FALSE(Shown());
}

TEST_F(Overlay, TimedLoadingScreenCoversUntilThreeSecondsAfterEachCall) {
    // The calls come at 0 s and 1 s, and the checks at 0.4, 1, 2.95, 3.4 and 4.9 s. The first wait
    // ends at 3 s and its wipe out takes about 0.33 s, so the screen is hidden by 3.4 s.
    overlay->LoadingScreenDuration(3);
    // Slightly longer than the wipe in of about 0.33 s, so the fill has to be complete.
    engine.RunForSeconds(0.4);
    EXPECT_EQ(Fill(), 1);
    engine.RunForSeconds(0.6);
    // A second call a second later re-wipes the screen from empty.
    overlay->LoadingScreenDuration(3);
    EXPECT_LT(Fill(), 0.05f);
    engine.RunForSeconds(1.95);  // 2.95 s after the first call
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Fill(), 1);
    // The first call's wipe out uncovers and hides the screen while the second still waits.
    engine.RunForSeconds(0.45);
    EXPECT_FALSE(Shown());
    // The second's wipe out, at 4 s, finds it hidden and leaves it so.
    engine.RunForSeconds(1.5);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(Fill(), 0);
}

TEST_F(Overlay, PopupShowsItsTextAtOnceAndItsButtonClosesIt) {
    engine::Node& popup = overlay->popup->node();
    overlay->OpenPopup("Invalid room code!");
    // No frame has run since OpenPopup, so the popup, its text and its starting scale of 0.8 must
    // all be set by the call itself.
    EXPECT_TRUE(popup.activeSelf());
    EXPECT_EQ(overlay->popupText->text, "Invalid room code!");
    EXPECT_EQ(popup.transform.localScale, Vector3(0.8f, 0.8f, 0.8f));
    // Opening it again while it is shown replaces the text and leaves the popup open.
    overlay->OpenPopup("Failed to connect to server! Try again in a bit.");
    EXPECT_TRUE(popup.activeSelf());
    EXPECT_EQ(overlay->popupText->text, "Failed to connect to server! Try again in a bit.");
    engine.Step();

    auto centre = closeButton->node().Get<ui::Rect>()->CentreOnScreen();
    // The centre is optional and is dereferenced below, so the test stops here if the button has
    // no place on screen.
    ASSERT_TRUE(centre);
    ui::EventSystem::Current().PointerDown(*centre);
    ui::EventSystem::Current().PointerUp(*centre);
    engine.Step();
    EXPECT_FALSE(popup.activeSelf());
}

}  // namespace
