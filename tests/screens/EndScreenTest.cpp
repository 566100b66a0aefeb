// The end-of-match sequence on one copy: the HUD fade with the camera's approach, the chosen
// screen, the countdown, the loading screen and the host's return to the lobby.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lobby/TransportManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/Prefs.h"
#include "platform/net/Identity.h"
#include "platform/net/Manager.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "screens/CrossSceneUIManager.h"
#include "screens/EndScreenManager.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
const Vector3 kCameraStart{0, 0, -10};

// One copy: a persistent root with the network manager, the root driver and the overlay; a
// placeholder lobby; a match scene with the HUD, the two screens, the camera and the end screen.
class EndScreen : public ::testing::Test {
protected:
    EndScreen() {
        engine.log().SetEcho(std::getenv("END_SCREEN_TEST_ECHO") != nullptr);
        engine.log().StartCapture();
        transportLog.SetEcho(false);
        engine.RegisterScene("Title", [](engine::Engine&) {});
        engine.RegisterScene("Lobby", [](engine::Engine&) {});
        engine.RegisterScene("Game", [](engine::Engine& e) {
            auto& hud = e.CreateNode("HUD").AddComponent<ui::CanvasGroup>();
            auto& end = e.CreateNode("EndScreen").AddComponent<EndScreenManager>();
            end.HUD = hud;
            auto screen = [&e](const char* name) -> ui::CanvasGroup& {
                engine::Node& n = e.CreateNode(name);
                auto& group = n.AddComponent<ui::CanvasGroup>();
                group.SetAlpha(0);
                e.CreateNode("returntobase", &n).AddComponent<ui::Label>("");
                n.SetActive(false);
                return group;
            };
            end.winScreen = screen("WinScreen");
            end.loseScreen = screen("LoseScreen");
            engine::Node& camera = e.CreateNode("Camera");
            camera.transform.localPosition = kCameraStart;
            camera.AddComponent<engine::Camera>().orthographicSize = 8;
        });
        engine.RegisterTemplate({"Player", 301, [](engine::Node& root) { root.AddComponent<net::Identity>(); }});
        engine.LoadSceneNow("Title");

        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        engine.KeepAcrossScenes(root);
        manager = &root.AddComponent<net::Manager>();
        manager->onlineScene = "Game";
        manager->playerTemplate = "Player";
        manager->transport = &transport;
        root.AddComponent<TransportManager>();
        engine::Node& overlay = engine.CreateNode("Overlay", &root);
        auto& ui = overlay.AddComponent<CrossSceneUIManager>();
        engine::Node& loading = engine.CreateNode("Loading", &overlay);
        ui.loadingScreen = loading.AddComponent<ui::Image>();
        loading.SetActive(false);
    }

    // The match scene, on a host (the scene change then takes effect) or on a copy with no server.
    void EnterMatch(bool asHost) {
        if (asHost) {
            In([&] { manager->StartHost(); });
        } else {
            engine.LoadSceneNow("Game");
        }
        engine.RunFor(2);  // the end screen starts
        ASSERT_EQ(engine.ActiveSceneName(), "Game");
    }

    template <typename F>
    void In(F&& f) {
        engine::Engine::Scope scope(engine);
        f();
    }
    void Show(bool won, Vector3 cameraPosition) {
        In([&] { EndScreenManager::instance->ShowEndScreen(won, cameraPosition); });
    }

    engine::Node& NodeNamed(const std::string& name) {
        for (const auto& node : engine.world().nodes())
            if (node->name == name && !node->IsDestroying()) return *node;
        throw std::runtime_error("no node " + name);
    }
    ui::CanvasGroup& Group(const char* name) { return *NodeNamed(name).Get<ui::CanvasGroup>(); }
    std::string Countdown(const char* screen) {
        return NodeNamed(screen).FindChild("returntobase")->Get<ui::Label>()->text;
    }
    engine::Camera& Camera() { return *engine.MainCamera(); }
    bool LoadingShown() { return NodeNamed("Loading").activeSelf(); }

    // What the player sees, frame by frame from the call on.
    struct Timeline {
        std::vector<std::string> texts;  // each new countdown text, in order
        int screenFrame = -1;            // the first frame the chosen screen is shown
        int countdownFrame = -1;         // the first frame with a countdown text
        int loadingFrame = -1;           // the first frame the loading screen is shown
        int lobbyFrame = -1;             // the first frame the lobby is the active scene
        int titleFrame = -1;             // the first frame the title is the active scene
        bool otherTouched = false;       // the screen not chosen was shown or faded
    };
    Timeline Watch(const char* screen, int frames) {
        const char* other = std::string(screen) == "WinScreen" ? "LoseScreen" : "WinScreen";
        Timeline t;
        for (int f = 0; f < frames; ++f) {
            if (engine.ActiveSceneName() == "Lobby") {
                if (t.lobbyFrame < 0) t.lobbyFrame = f;
            } else if (engine.ActiveSceneName() == "Title") {
                if (t.titleFrame < 0) t.titleFrame = f;
            } else {
                if (t.screenFrame < 0 && Group(screen).node().activeSelf()) t.screenFrame = f;
                const std::string text = Countdown(screen);
                if (!text.empty() && t.countdownFrame < 0) t.countdownFrame = f;
                if (!text.empty() && (t.texts.empty() || t.texts.back() != text)) t.texts.push_back(text);
                if (Group(other).node().activeSelf() || Group(other).alpha() != 0) t.otherTouched = true;
            }
            if (t.loadingFrame < 0 && LoadingShown()) t.loadingFrame = f;
            engine.Step();
        }
        return t;
    }

    // The transport outlives the engine, whose manager stops it when it goes.
    engine::Log transportLog;
    std::shared_ptr<net::MemoryNetwork> memory = std::make_shared<net::MemoryNetwork>();
    net::MemoryTransport transport{transportLog, memory};
    engine::Engine engine{std::make_unique<engine::FixedClock>(kFrame)};
    engine::Ref<net::Manager> manager;
};

TEST_F(EndScreen, TheWinnerSeesTheWinScreenCountsDownAndTheHostReturnsToTheLobby) {
    EnterMatch(true);
    const Vector3 point{3, 6, -10};
    Show(true, point);
    // The fade takes about a third of a second; the camera covers about 63 % of its way.
    engine.RunFor(21);
    EXPECT_EQ(Group("HUD").alpha(), 0.0f);
    const Vector3 at = Camera().transform().position();
    EXPECT_NEAR(at.y / point.y, 0.63, 0.04);
    EXPECT_NEAR(at.x / point.x, 0.63, 0.04);
    EXPECT_NEAR(Camera().orthographicSize, 6.0, 0.15);
    EXPECT_FALSE(Group("WinScreen").node().activeSelf());

    const Timeline t = Watch("WinScreen", 60 * 11);
    auto sinceCall = [](int watchFrame) { return (watchFrame + 21) * kFrame; };
    EXPECT_NEAR(sinceCall(t.screenFrame), 2.33, 0.05) << "the screen comes 2 s after the fade";
    EXPECT_EQ(t.texts, (std::vector<std::string>{"Returning to screen in 5 seconds.", "Returning to screen in 4 seconds.",
                                                  "Returning to screen in 3 seconds.", "Returning to screen in 2 seconds.",
                                                  "Returning to screen in 1 seconds."}));
    EXPECT_FALSE(t.otherTouched) << "the lose screen is never touched";
    // Screen fade about 0.33 s, 2 s, countdown 4 s: the loading screen opens, and 1 s later the
    // host asks for the lobby, about 9.7 s after the result.
    EXPECT_NEAR(sinceCall(t.loadingFrame), 8.7, 0.1);
    EXPECT_NEAR(sinceCall(t.lobbyFrame), 9.7, 0.1);
    EXPECT_TRUE(LoadingShown()) << "the overlay's loading screen goes on across the scene change";
}

TEST_F(EndScreen, TheLoserSeesTheLoseScreenOnly) {
    EnterMatch(true);
    Show(false, Vector3{});
    const Timeline t = Watch("LoseScreen", 60 * 3);
    EXPECT_GE(t.screenFrame, 0);
    EXPECT_FALSE(t.otherTouched) << "the win screen is never touched";
}

TEST_F(EndScreen, ATransparentHudMeansNoCameraMoveAndAnAlreadyShownScreenOneFadeStep) {
    EnterMatch(true);
    Group("HUD").SetAlpha(0);
    Group("WinScreen").SetAlpha(1);
    Show(true, Vector3{3, 6, -10});
    EXPECT_EQ(Camera().transform().position(), kCameraStart);
    EXPECT_EQ(Camera().orthographicSize, 8.0f);
    const Timeline t = Watch("WinScreen", 60 * 5);
    EXPECT_NEAR(t.screenFrame, 2 * 60, 1) << "the 2-second wait starts in the frame of the call";
    EXPECT_EQ(Camera().transform().position(), kCameraStart);
    EXPECT_NEAR(t.countdownFrame, 4 * 60, 2) << "one fade step, then 2 s before the countdown";
}

TEST_F(EndScreen, ACameraAlreadyAtThePointStillZooms) {
    EnterMatch(true);
    Show(true, kCameraStart);
    engine.RunFor(30);
    EXPECT_EQ(Camera().transform().position(), kCameraStart);
    EXPECT_LT(Camera().orthographicSize, 6.2f);
}

TEST_F(EndScreen, ACopyWithoutAServerDoesNotChangeTheScene) {
    EnterMatch(false);
    Show(true, Vector3{});
    const Timeline t = Watch("WinScreen", 60 * 11);
    EXPECT_EQ(t.texts.size(), 5u);
    EXPECT_GE(t.loadingFrame, 0);
    EXPECT_LT(t.lobbyFrame, 0);
    EXPECT_EQ(engine.ActiveSceneName(), "Game");
    EXPECT_FALSE(engine.log().Contains("ServerChangeScene", engine::LogLevel::Warning));
}

TEST_F(EndScreen, TheTutorialWritesNoCountdownAndEndsOnTheTitle) {
    In([&] { TransportManager::instance->tutorialMode = true; });
    EnterMatch(true);
    Show(true, Vector3{});
    const Timeline t = Watch("WinScreen", 60 * 11);
    EXPECT_GE(t.screenFrame, 0);
    EXPECT_TRUE(t.texts.empty());
    EXPECT_LT(t.lobbyFrame, 0);
    EXPECT_GT(t.titleFrame, t.screenFrame) << "the tutorial's end goes back to the title";
    EXPECT_EQ(engine.prefs().GetInt("Tutorial"), 1);
}

}  // namespace
