// The settings panel: the three volumes stored in a real settings file and set on the mixer in
// decibels, the button that follows the scene ("LEAVE" in the lobby, "FORFEIT" in a match) and
// what each of its actions does on a host and on a joining copy, and the hit-point switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "match/GameManager.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/Prefs.h"
#include "platform/net/Guards.h"
#include "platform/net/Identity.h"
#include "platform/net/Manager.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/sound/SoundSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "screens/HpToggle.h"
#include "screens/SettingsManager.h"
#include "tests/support/StepFramesUntil.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPlayerAsset = 501;
constexpr float kSliderWidth = 400;
// Each name serves at once as the key in the settings file, the mixer parameter and the slider's
// node name. The order must match `fields` in Copy, so index 1 is the music slider throughout the
// tests.
const char* const kKeys[] = {"masterVolume", "musicVolume", "SFXVolume"};

// A settings file of its own in a fresh temporary folder, removed with the test.
struct SettingsFolder {
    fs::path folder;
    SettingsFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id keep tests that run side by side in separate processes
        // out of each other's folders.
        folder = fs::temp_directory_path() /
                 (std::string("pd-settings-") + info->name() + "-" + std::to_string(::getpid()));
        // A run that was killed leaves its folder behind, and a leftover file would break the
        // checks that nothing is stored yet.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~SettingsFolder() { fs::remove_all(folder); }
    fs::path File(const std::string& name) const { return folder / name; }
};

// One copy of the game: a persistent root with the network manager and the settings panel on an
// overlay canvas, empty "Title" and "Lobby" scenes and a match scene with only its referee.
struct Copy {
    engine::Engine engine{std::make_unique<engine::FixedClock>(1.0 / 60.0)};
    engine::Ref<net::Manager> manager;
    engine::Ref<SettingsManager> settings;
    engine::Ref<ui::Button> button;
    engine::Ref<ui::Label> label;
    engine::Ref<ui::Slider> sliders[3];
    // Counts clicks through the authored action, so a test can tell that a press reached the
    // button even when the panel's own action does nothing.
    int authoredPresses = 0;

    // `missing`: the slider of that key is left unassigned.
    Copy(const char* name, const fs::path& settingsFile, net::Transport& transport, const char* missing = nullptr) {
        // Quiet by default; set SETTINGS_TEST_ECHO to see the log of both copies, told apart by
        // the prefix.
        engine.log().SetEcho(std::getenv("SETTINGS_TEST_ECHO") != nullptr);
        engine.log().SetPrefix(name);
        engine.log().StartCapture();
        // Opened before the panel exists, because the panel looks up its stored volumes when it
        // starts.
        engine.prefs().Open(settingsFile);
        engine.RegisterTemplate({"Player", kPlayerAsset, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<PlayerController>().startingHealth = 20;
                                 }});
        engine.RegisterScene("Title", [](engine::Engine&) {});
        engine.RegisterScene("Lobby", [](engine::Engine&) {});
        engine.RegisterScene("Game", [](engine::Engine& e) {
            e.CreateNode("GameManager").AddComponent<GameManager>();
        });
        engine.LoadSceneNow("Title");

        // Two engines can live in one process, so code that reaches for the current engine needs a
        // scope naming which one it is.
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        // The tree is built inactive and switched on at the end, so the transport, the button and
        // the sliders are already assigned when the components come alive.
        root.SetActive(false);
        manager = &root.AddComponent<net::Manager>();
        manager->transport = &transport;
        manager->playerTemplate = "Player";
        manager->onlineScene = "Lobby";
        engine::Node& overlay = engine.CreateNode("Overlay", &root);
        overlay.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, 10);
        settings = &overlay.AddComponent<SettingsManager>();

        engine::Node& buttonNode = engine.CreateNode("ForfeitButton", &overlay);
        buttonNode.transform.localPosition = {0, -600, 0};
        buttonNode.AddComponent<ui::Rect>(Vector2{300, 100});
        buttonNode.AddComponent<ui::Image>();
        button = &buttonNode.AddComponent<ui::Button>();
        button->onClick.AddAuthored([this] { ++authoredPresses; });
        // The caption sits two levels below the button (button, frame, caption), and the panel is
        // handed the button alone. The label tests therefore also cover finding the text from the
        // button.
        label = &engine.CreateNode("Caption", &engine.CreateNode("Frame", &buttonNode)).AddComponent<ui::Label>("?");
        settings->forfeitButton = button;

        // Pointers to the panel's three fields, in the order of kKeys, let the loop fill a field
        // by index.
        engine::Ref<ui::Slider>* fields[] = {&settings->masterSlider, &settings->musicSlider, &settings->sfxSlider};
        for (int i = 0; i < 3; ++i) {
            engine::Node& n = engine.CreateNode(kKeys[i], &overlay);
            // The sliders stand 200 apart and are 40 high, with the button well below them, so a
            // press at the centre line of one cannot land on another.
            n.transform.localPosition = {0, 200.0f * static_cast<float>(i), 0};
            n.AddComponent<ui::Rect>(Vector2{kSliderWidth, 40});
            n.AddComponent<ui::Image>();
            // 0.3 is none of the values the tests expect, so a slider that reads 1 or 0.5 must
            // have been set by the panel.
            sliders[i] = &n.AddComponent<ui::Slider>(0.3f);  // the authored position
            // The slider left out is still built and kept in `sliders`, so a test can move it and
            // see that nothing follows.
            if (!missing || std::string(missing) != kKeys[i]) *fields[i] = sliders[i];
        }
        root.SetActive(true);
        // The root has to survive the changes between Title, Lobby and Game, or the references
        // held here would point at destroyed nodes.
        engine.KeepAcrossScenes(root);
    }

    // Runs `f` with this copy's engine as the current one and hands back whatever it returns, void
    // included. Calls that depend on the current engine go through here; without it they could
    // reach the other copy or none.
    template <typename F>
    decltype(auto) In(F&& f) {
        engine::Engine::Scope scope(engine);
        return f();
    }
    // The result is dereferenced unchecked, so `parameter` must be one the mixer knows.
    float Decibels(const char* parameter) {
        return *engine::SoundSystem::Of(engine).mixer().GetFloat(parameter);
    }
    // Clicks the button directly, without a pointer, then steps one frame so that a scene load
    // asked for by the action has happened when the test looks.
    void Press() {
        In([&] { button->Press(); });
        engine.Step();
    }
    bool ServerRuns() {
        return In([] { return net::ServerActive(); });
    }
    bool ClientRuns() {
        return In([] { return net::ClientActive(); });
    }
};

class Settings : public ::testing::Test {
protected:
    Settings() { transportLog.SetEcho(false); }

    // The name also names the settings file, so the copy called "host" keeps its volumes in
    // host.json and two copies in one test never share a file.
    std::unique_ptr<Copy> MakeCopy(const char* name, net::Transport& transport, const char* missing = nullptr) {
        auto copy = std::make_unique<Copy>(name, folder.File(std::string(name) + ".json"), transport, missing);
        copy->engine.Step();  // the panel starts
        return copy;
    }
    // The host steps first in each frame, and a copy that was not made is skipped, so this also
    // serves tests with a host alone.
    void StepBoth(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            if (host) host->engine.Step();
            if (join) join->engine.Step();
        }
    }
    // The limit counts frames, not real time: 600 frames of 1/60 s are ten seconds of game time.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
        return StepFramesUntil(done, [this] { StepBoth(); }, maxFrames);
    }
    // The reference is turned into a plain bool inside the scope, while its engine is still the
    // current one.
    static bool OwnPlayer(Copy& copy) {
        return copy.In([] { return static_cast<bool>(PlayerController::localPlayer.Get()); });
    }
    // Both copies in the lobby with their player objects; `toMatch` goes on to the match scene.
    void BothIn(bool toMatch) {
        host = MakeCopy("host", hostTransport);
        join = MakeCopy("join", joinTransport);
        host->In([&] { host->manager->StartHost(); });
        // The host gets two frames to bring its server up before the other copy tries to connect.
        StepBoth(2);
        join->In([&] { join->manager->StartClient(); });
        ASSERT_TRUE(StepUntil([&] {
            return join->engine.ActiveSceneName() == "Lobby" && OwnPlayer(*host) && OwnPlayer(*join);
        })) << "both copies should reach the lobby";
        if (!toMatch) return;
        // Only the host asks for the change; the joining copy has to follow it over the network.
        host->In([&] { host->manager->ServerChangeScene("Game"); });
        // Waiting for two player objects on the host matters, since a forfeit sent before both are
        // in the match would test something else.
        ASSERT_TRUE(StepUntil([&] {
            return host->engine.ActiveSceneName() == "Game" && join->engine.ActiveSceneName() == "Game" &&
                   host->engine.FindAll<PlayerController>().size() == 2 && OwnPlayer(*join);
        })) << "both copies should reach the match with their player objects";
    }
    // Valid only while the host is in "Game", the scene that creates the referee; elsewhere there
    // is no instance to dereference.
    GameManager& HostReferee() { return *host->In([] { return GameManager::instance.Get().get(); }); }

    // Members are destroyed in reverse order, so this order is needed: the copies go first, then
    // the transports they point to, then the network and the log, and the folder last, when no
    // copy can write to it any more.
    SettingsFolder folder;
    engine::Log transportLog;
    std::shared_ptr<net::MemoryNetwork> memory = std::make_shared<net::MemoryNetwork>();
    net::MemoryTransport hostTransport{transportLog, memory};
    net::MemoryTransport joinTransport{transportLog, memory};
    std::unique_ptr<Copy> host;
    std::unique_ptr<Copy> join;
};

TEST_F(Settings, NothingStoredGivesFullVolumeAtZeroDecibelsAndStoresNothing) {
    host = MakeCopy("host", hostTransport);
    for (int i = 0; i < 3; ++i) {
        // Full volume replaces the authored 0.3, and 20 * log10(1) is 0 dB. Setting the slider
        // while starting must not count as the player moving it, hence no key in the settings.
        EXPECT_FLOAT_EQ(host->sliders[i]->value(), 1.0f) << kKeys[i];
        EXPECT_FLOAT_EQ(host->Decibels(kKeys[i]), 0.0f) << kKeys[i];
        EXPECT_FALSE(host->engine.prefs().HasKey(kKeys[i])) << kKeys[i];
    }
    // Running on for a while would also catch a write that is merely delayed.
    host->engine.RunFor(5);
    EXPECT_FALSE(fs::exists(folder.File("host.json"))) << "no write until a slider moves";
}

TEST_F(Settings, StoredVolumesReachTheSlidersAndTheMixerInDecibels) {
    struct Case {
        float stored;
        float decibels;
    };
    // The level is 20 * log10(value) with a floor of -80 dB. 0.5 gives -6.02 and 0.0001 gives
    // exactly -80; 0.00002 would give about -94 and is held at the floor, as is 0, whose logarithm
    // has no finite value.
    const Case cases[] = {{1.0f, 0.0f}, {0.5f, -6.0206f}, {0.1f, -20.0f}, {0.0001f, -80.0f}, {0.00002f, -80.0f}, {0.0f, -80.0f}};
    for (const Case& c : cases) {
        const fs::path file = folder.File("stored.json");
        nlohmann::json stored;  // floats, as the game writes them (0 as 0.0)
        for (const char* key : kKeys) stored[key] = c.stored;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the copy opens it.
        std::ofstream(file) << stored.dump();
        // A new copy for each case, destroyed at the end of the pass, since stored volumes are
        // read when the panel starts.
        Copy copy("host", file, hostTransport);
        copy.engine.Step();
        for (int i = 0; i < 3; ++i) {
            // The floor applies to the mixer alone: the slider keeps 0.00002 as it was stored.
            EXPECT_FLOAT_EQ(copy.sliders[i]->value(), c.stored) << kKeys[i] << " stored " << c.stored;
            EXPECT_NEAR(copy.Decibels(kKeys[i]), c.decibels, 1e-3) << kKeys[i] << " stored " << c.stored;
        }
    }
}

TEST_F(Settings, MovingASliderSetsItsMixerParameterAndStoresTheValueAtOnce) {
    host = MakeCopy("host", hostTransport);
    // A press a quarter of the way along the music slider, through the event system.
    const Vector2 centre = *host->sliders[1]->node().Get<ui::Rect>()->CentreOnScreen();
    // The slider is 400 wide, so 100 left of its centre is 100 in from the left edge, and 100 /
    // 400 is 0.25.
    host->In([&] { ui::EventSystem::Current().PointerDown({centre.x - kSliderWidth / 4, centre.y}); });
    host->engine.Step();
    ASSERT_FLOAT_EQ(host->sliders[1]->value(), 0.25f);
    EXPECT_NEAR(host->Decibels("musicVolume"), 20 * std::log10(0.25f), 1e-4);
    EXPECT_FLOAT_EQ(host->Decibels("masterVolume"), 0.0f) << "the other sliders keep their level";
    host->In([&] { host->sliders[2]->SetValue(0.0f); });
    EXPECT_FLOAT_EQ(host->Decibels("SFXVolume"), -80.0f);

    // What the file holds is what a new start of the game reads.
    engine::Log log;
    log.SetEcho(false);
    engine::Prefs reread(log);
    // The host is still running with its own settings open, so this finds the values only if they
    // reached the disk when the sliders moved, not at shutdown.
    reread.Open(folder.File("host.json"));
    // The fallback -1 lies outside the slider's range, so a key that is absent cannot pass for a
    // stored value.
    EXPECT_FLOAT_EQ(reread.GetFloat("musicVolume", -1), 0.25f);
    EXPECT_FLOAT_EQ(reread.GetFloat("SFXVolume", -1), 0.0f);
    // The master slider was never touched, and moving the others must not store it along with
    // them.
    EXPECT_FALSE(reread.HasKey("masterVolume"));
}

TEST_F(Settings, AMissingSliderIsReportedAndTheOthersStillWork) {
    host = MakeCopy("host", hostTransport, "musicVolume");
    EXPECT_TRUE(host->engine.log().Contains("Slider for musicVolume not assigned in the Inspector!", engine::LogLevel::Error));
    // This slider comes after the missing one in the panel's order, so it works only if setup goes
    // on past the gap.
    host->In([&] { host->sliders[2]->SetValue(0.1f); });
    EXPECT_NEAR(host->Decibels("SFXVolume"), -20.0f, 1e-4);
    host->In([&] { host->sliders[1]->SetValue(0.1f); });
    EXPECT_FLOAT_EQ(host->Decibels("musicVolume"), 0.0f) << "an unassigned slider drives nothing";
}

TEST_F(Settings, TheButtonIsHiddenOnTheTitleAndReadsLeaveInTheLobbyAndForfeitInTheMatch) {
    host = MakeCopy("host", hostTransport);
    EXPECT_FALSE(host->button->node().activeSelf()) << "Title";

    host->In([&] { host->manager->StartHost(); });
    host->engine.RunFor(5);
    ASSERT_EQ(host->engine.ActiveSceneName(), "Lobby");
    EXPECT_TRUE(host->button->node().activeSelf());
    EXPECT_EQ(host->label->text, "LEAVE");
    // The button's action changes with the scene. The count stays at one only if the old action is
    // taken off before the next is added, and if that is not repeated each frame.
    EXPECT_EQ(host->button->onClick.ListenerCount(), 1u) << "one code-added action after many frames";
    EXPECT_EQ(host->button->onClick.AuthoredCount(), 1u) << "the authored action stays";

    host->In([&] { host->manager->ServerChangeScene("Game"); });
    host->engine.RunFor(5);
    ASSERT_EQ(host->engine.ActiveSceneName(), "Game");
    EXPECT_EQ(host->label->text, "FORFEIT");
    EXPECT_TRUE(host->button->node().activeSelf()) << "still shown from the lobby";
    EXPECT_EQ(host->button->onClick.ListenerCount(), 1u);

    host->In([&] { host->manager->StopHost(); });
    // The copy gives its manager an online scene and no other, so the test loads the title itself.
    host->In([&] { host->engine.LoadScene("Title"); });
    host->engine.RunFor(2);
    EXPECT_FALSE(host->button->node().activeSelf()) << "Title again";
}

TEST_F(Settings, LeaveOnTheJoiningCopyStopsItsClientAndLoadsTheTitle) {
    BothIn(false);
    join->Press();
    EXPECT_FALSE(join->ClientRuns());
    EXPECT_EQ(join->engine.ActiveSceneName(), "Title");
    EXPECT_EQ(join->authoredPresses, 1);
    // The host learns of the departure over the network, so it needs frames of its own before its
    // state says anything.
    StepBoth(5);
    EXPECT_TRUE(host->ServerRuns()) << "the host stays in its lobby";
    EXPECT_EQ(host->engine.ActiveSceneName(), "Lobby");
}

TEST_F(Settings, LeaveOnTheHostStopsItsServerAndItsOwnClientAndLoadsTheTitle) {
    BothIn(false);
    host->Press();
    EXPECT_FALSE(host->ServerRuns());
    EXPECT_FALSE(host->ClientRuns());
    EXPECT_EQ(host->engine.ActiveSceneName(), "Title");
    // The joining copy pressed nothing; it finds out through the lost connection, which takes some
    // frames.
    EXPECT_TRUE(StepUntil([&] { return !join->ClientRuns(); })) << "the joining copy loses its host";
}

TEST_F(Settings, ForfeitSendsTheLocalPlayersForfeitToTheHost) {
    BothIn(true);
    join->Press();
    ASSERT_TRUE(StepUntil([&] { return HostReferee().hasEnded; })) << "the joining player's forfeit";
    // The host connected first and is player one, so the joining player's forfeit empties player
    // two's health.
    EXPECT_EQ(HostReferee().playerTwoHealth, 0);
    join->Press();  // again: sent, and the ended match ignores it
    StepBoth(3);
    EXPECT_EQ(host->engine.ActiveSceneName(), "Game");
}

TEST_F(Settings, ForfeitOnTheHostGivesTheMatchToTheJoiningPlayer) {
    BothIn(true);
    host->Press();
    ASSERT_TRUE(StepUntil([&] { return HostReferee().hasEnded; }));
    EXPECT_EQ(HostReferee().playerOneHealth, 0);
}

TEST_F(Settings, ForfeitWithNoLocalPlayerDoesNothing) {
    host = MakeCopy("host", hostTransport);
    // The match scene is loaded without starting the network, so the button reads "FORFEIT" while
    // no player object exists.
    host->engine.LoadSceneNow("Game");
    host->engine.RunFor(2);
    ASSERT_EQ(host->label->text, "FORFEIT");
    host->Press();
    // Shows that the click did arrive, so the lack of any effect is the panel's doing.
    EXPECT_EQ(host->authoredPresses, 1);
    EXPECT_FALSE(host->engine.log().Contains("", engine::LogLevel::Error));
}

// --- the hit-point switch ----------------------------------------------------------------------

struct HpSwitch : ::testing::Test {
    engine::Engine engine{std::make_unique<engine::FixedClock>(1.0 / 60.0)};
    // Held for the whole test, since there is a single engine here; declared after the engine so
    // that it ends first.
    engine::Engine::Scope scope{engine};

    HpSwitch() { engine.log().SetEcho(false); }

    // A panel's switch as the builders make it: a toggle in its authored state, bound to HpToggle.
    ui::Toggle& NewPanel(bool authoredOn) {
        engine::Node& n = engine.CreateNode("HpSwitch");
        auto& toggle = n.AddComponent<ui::Toggle>(authoredOn);
        auto& hp = n.AddComponent<HpToggle>();
        hp.toggle = toggle;
        // Bound after the toggle has its authored state, so building a panel does not report a
        // change by the player.
        toggle.onValueChanged.AddAuthored(engine::Ref<HpToggle>(hp), &HpToggle::OnValueChanged);
        engine.Step();
        return toggle;
    }
};

TEST_F(HpSwitch, TheFlagFollowsThePlayersChoiceAndOutlivesThePanel) {
    EXPECT_FALSE(HpToggle::showHp.Get()) << "off when the program starts";
    ui::Toggle& first = NewPanel(false);
    first.SetIsOn(true);
    EXPECT_TRUE(HpToggle::showHp.Get());

    // After the next step the first panel is gone, and `first` must not be used again.
    engine.Destroy(first.node());
    engine.Step();
    ui::Toggle& second = NewPanel(false);  // a new panel shows its authored state
    EXPECT_TRUE(HpToggle::showHp.Get()) << "the bars stay on until the player changes the switch";
    EXPECT_FALSE(second.isOn());

    // The handler reads the toggle, not the value it is handed.
    second.SetIsOnWithoutNotify(true);
    // Toggle and argument disagree on purpose: the flag is already on, and a handler that trusted
    // its argument would turn it off here.
    second.node().Get<HpToggle>()->OnValueChanged(false);
    EXPECT_TRUE(HpToggle::showHp.Get());
    second.SetIsOn(false);
    EXPECT_FALSE(HpToggle::showHp.Get());
}

}  // namespace
