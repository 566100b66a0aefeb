// The title screen of one copy: the first tap, the leave animation, creating a room, the room-code
// check and the join watch, the newest root object, and the tutorial's start and end.
#include <gtest/gtest.h>

#include <cmath>

#include "TitleCopy.h"

namespace lobbytest {
namespace {

// Drives a single copy frame by frame and turns frame counts into seconds through
// TitleCopy::kFrame, so the timing checks do not depend on the speed of the machine. The copy
// starts on the title with its scripted relay link down; a test that needs the link raises it with
// Link().Up(). Presses take effect through the copy's root object, and the tests then step until a
// visible result appears. References held across steps turn false once their object is destroyed,
// which is how removal is checked.
class Title : public ::testing::Test {
protected:
    std::shared_ptr<net::MemoryNetwork> memory = std::make_shared<net::MemoryNetwork>();
    std::unique_ptr<TitleCopy> copy = std::make_unique<TitleCopy>("copy", memory);

    void Step(int frames = 1) { copy->engine.RunFor(frames); }
    // Adding 0.5 rounds to the nearest frame; plain truncation could lose one when the quotient
    // falls just below a whole number.
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / TitleCopy::kFrame + 0.5)); }
    // Returns the frames stepped before the condition held: 0 if it held at once, -1 if it still
    // fails after maxFrames. Callers must rule out -1 before using the result as a duration, or
    // compare it with a range that excludes it.
    int FramesUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return i;
            Step();
        }
        return done() ? maxFrames : -1;
    }
    // Looked up through the current root on each call, so it stays right after the copy is
    // replaced or the title reloaded.
    engine::Node& Background() { return *copy->Root()->background; }
    int Lines(const std::string& text) {
        int n = 0;
        for (const auto& line : copy->engine.log().Lines())
            if (line.text == text) ++n;
        return n;
    }
};

TEST_F(Title, ATapWipesTheTitleAwayOnlyWhileTheRelayLinkIsUp) {
    Step();
    const engine::Ref<ui::Image> title = copy->Root()->titleScreen;
    copy->TapTitle();
    Step();
    EXPECT_EQ(copy->Popup(), "Failed to connect to server! Try again in a bit.");
    EXPECT_EQ(copy->Link().connects, 1) << "the tap asks the relay transport to connect";
    EXPECT_FALSE(copy->Root()->isHiding);

    // The first popup is closed so that the empty checks below can show that no later tap opened
    // another.
    copy->In([&] { copy->OwnOverlay()->ClosePopup(); });
    copy->Link().Up();
    copy->TapTitle();
    EXPECT_TRUE(copy->Root()->isHiding);
    copy->TapTitle();  // while the wipe runs: nothing
    ASSERT_GE(FramesUntil([&] { return !title; }, 120), 0) << "the wiped title image is removed";
    EXPECT_EQ(copy->Popup(), "");
    // Still the one request from the first tap: with the link up, a tap does not ask to connect
    // again.
    EXPECT_EQ(copy->Link().connects, 1);
    copy->TapTitle();
    Step();
    EXPECT_EQ(copy->Popup(), "");
}

TEST_F(Title, TheCodexPanelOpensAndClosesWithAWipe) {
    ui::Image& archive = *copy->Root()->archive;
    auto& group = *archive.node().Get<ui::CanvasGroup>();
    copy->In([&] { copy->Root()->ToggleArchive(true); });
    // No frame has run since the toggle, so the panel must take input from the start of the wipe,
    // and below must stop taking it before the closing wipe ends.
    EXPECT_TRUE(group.interactable && group.blocksRaycasts);
    // The exact comparison requires the wipe to land on its end value, not merely near it.
    ASSERT_GE(FramesUntil([&] { return archive.fillAmount() == 1; }, 120), 0);
    copy->In([&] { copy->Root()->ToggleArchive(false); });
    EXPECT_FALSE(group.interactable || group.blocksRaycasts);
    ASSERT_GE(FramesUntil([&] { return archive.fillAmount() == 0; }, 120), 0);
}

TEST_F(Title, CreatingARoomPlaysTheLeaveAnimationThenHostsOneSecondAfterTheLoadingScreen) {
    copy->Link().Up();
    Step();
    Background().transform.localScale = {2, 2, 2};  // left larger by an earlier run
    copy->Create();
    EXPECT_NEAR(Background().transform.localScale.x, 0.7f, 0.01f) << "every run starts from 0.7";
    // 1.2124 is the length of the starting scale: 0.7 on three equal axes gives 0.7 times the
    // square root of 3.
    EXPECT_TRUE(copy->engine.log().Contains("1.2124", engine::LogLevel::Info));

    const int animationFrames = FramesUntil([&] { return copy->LoadingShown(); });
    EXPECT_NEAR(animationFrames * TitleCopy::kFrame, 0.722, 0.03) << "the same at any frame rate";
    // The animation ends at a scale length of 1.3, which is about 0.7506 on each of three equal
    // axes.
    const float axis = 1.3f / std::sqrt(3.0f);
    EXPECT_NEAR(Background().transform.localScale.x, axis, 0.002f);
    const auto& left = *copy->Root()->leftAnimal;
    const auto& right = *copy->Root()->rightAnimal;
    // In 0.722 s each animal moves 3.6 units outward, about 5 units per second: the left from -2
    // to -5.6, the right from 2 to 5.6. The alpha below falls by about 2 per second over the same
    // time, from 1 to -0.44, so a change in duration shifts these values too.
    EXPECT_NEAR(left.transform().position().x, kLeftAnimalStart.x - 3.6f, 0.1f);
    EXPECT_NEAR(right.transform().position().x, kRightAnimalStart.x + 3.6f, 0.1f);
    EXPECT_NEAR(left.color.a, 1 - 1.44f, 0.05f) << "alpha has no floor";
    EXPECT_FALSE(copy->ServerActive());

    // Counting starts at the frame where the loading screen was first seen, so the animation time
    // is not included.
    const int waitFrames = FramesUntil([&] { return copy->ServerActive(); });
    EXPECT_NEAR(waitFrames * TitleCopy::kFrame, 1.0, 0.03);
    ASSERT_GE(FramesUntil([&] { return copy->Scene() == "Lobby" && copy->Own(); }), 0);
    EXPECT_GE(FramesUntil([&] { return !copy->LoadingShown(); }, 40), 0) << "the lobby closes the loading screen";
}

TEST_F(Title, ARoomCodeMustBeFiveUtf16UnitsLong) {
    struct CodeCase {
        const char* code;
        bool accepted;
        const char* why;
    };
    // The rows tell UTF-16 units from bytes and characters: the cow followed by BCD is seven bytes
    // and four characters, but 2 + 3 = 5 units, so it passes. The literals are split after the
    // escapes because B, C, D and E are hex digits and would otherwise be read as part of the last
    // escape.
    const CodeCase cases[] = {
        {"ABCD", false, "four characters"},
        {"ABCDEF", false, "six characters"},
        {"", false, "empty"},
        {"     ", true, "five spaces: the characters are not tested"},
        {"abcde", true, "five lower-case letters"},
        {"\xC3\x84" "BCDE", true, "a two-byte character is one unit"},
        {"\xF0\x9F\x90\x84" "BCD", true, "a character outside the basic plane is two units"},
        {"\xF0\x9F\x90\x84" "BCDE", false, "six units"},
    };
    for (const auto& c : cases) {
        // A new copy for each case, since the popup, the network address and the background scale
        // would carry over from the case before.
        copy = std::make_unique<TitleCopy>("copy", memory);
        Step();
        copy->Join(c.code);
        Step();
        const bool refused = copy->Popup() == "Invalid room code!";
        EXPECT_EQ(refused, !c.accepted) << c.why;
        // For the empty code this also requires the manager's initial address to be non-empty, or
        // a refusal would look like an accepted code.
        EXPECT_EQ(copy->Manager()->networkAddress == c.code, c.accepted) << c.why;
        // An untouched background is exactly 1, while a started animation sets 0.7 and ends near
        // 0.75, so one frame is enough to tell them apart.
        EXPECT_EQ(Background().transform.localScale.x == 1.0f, !c.accepted)
            << c.why << ": a refused code plays no animation";
    }
}

TEST_F(Title, AJoinThatStaysOnTheTitleReportsTheFailureThreeSecondsAfterTheWatchStarts) {
    copy->Link().Up();
    copy->Join("NOONE");  // no host listens under this code
    const int animationFrames = FramesUntil([&] { return copy->LoadingShown(); });
    // Rules out both a timeout (-1) and a loading screen that was open before the animation ran.
    ASSERT_GT(animationFrames, 0);
    const std::string failure =
        "Failed to join the room. Check the room code and make sure you're connected to the internet.";
    const int watchFrames = FramesUntil([&] { return copy->Popup() == failure; });
    EXPECT_NEAR(watchFrames * TitleCopy::kFrame, 3.0, 0.05);
    EXPECT_EQ(copy->Scene(), "Title");
    ASSERT_GE(FramesUntil([&] { return !copy->LoadingShown(); }, 60), 0) << "the loading screen closes";

    copy->In([&] { copy->OwnOverlay()->ClosePopup(); });
    // Four seconds is longer than the three-second watch, so a second watch started by the failure
    // would have shown its popup by now.
    StepSeconds(4);
    EXPECT_EQ(copy->Popup(), "") << "the watch reports once and does not retry";
}

TEST_F(Title, EveryLoadOfTheTitleReplacesTheOlderRootObject) {
    Step();
    for (int load = 1; load <= 2; ++load) {
        // Both references are taken before the load, because Root() and OwnOverlay() return the
        // new objects afterwards.
        const engine::Ref<TransportManager> old = copy->Root();
        const engine::Ref<CrossSceneUIManager> oldOverlay = copy->OwnOverlay();
        copy->In([&] { copy->engine.LoadScene("Title"); });
        Step();
        EXPECT_FALSE(old) << "load " << load;
        EXPECT_FALSE(oldOverlay) << "the overlay goes with its root object";
        // The log keeps the lines of earlier loads, so the count grows by one per load: 1, then 2.
        EXPECT_EQ(Lines("Destroying old object"), load);
        ASSERT_TRUE(copy->Root());
        // The shared transport reference must follow the new root and not stay on the destroyed
        // one.
        EXPECT_EQ(copy->Relay(), copy->Root()->node().Get<CorvaneTransport>());
        EXPECT_EQ(copy->engine.FindAll<TransportManager>().size(), 1u);
        EXPECT_EQ(copy->engine.targetFrameRate(), 120);
    }
    // The new root lives on across a scene load of its own.
    copy->In([&] { copy->engine.LoadScene("Lobby"); });
    Step();
    EXPECT_TRUE(copy->Root());
}

TEST_F(Title, TheTutorialHostsAloneGoesStraightToTheMatchAndEndsBackOnTheTitle) {
    Step();
    copy->In([&] { copy->Root()->StartTutorial(); });
    ASSERT_GE(FramesUntil([&] { return copy->Root()->tutorialMode; }), 0);
    EXPECT_TRUE(copy->LoadingShown()) << "the timed loading screen opens with the flag";
    EXPECT_FALSE(copy->ServerActive());
    const int waitFrames = FramesUntil([&] { return copy->ServerActive(); });
    EXPECT_NEAR(waitFrames * TitleCopy::kFrame, 1.0, 0.03) << "the host starts 1 s after the flag";
    // The tutorial must not listen on the room transport, whose network other copies could share.
    EXPECT_EQ(copy->In([] { return net::Network::Current().server().transport(); }), &copy->tutorialTransport);

    ASSERT_GE(FramesUntil([&] { return copy->Scene() == "Game"; }), 0) << "the lobby passes on";
    Step(2);
    // The scene's builder creates both frames, so finding neither means they were removed after
    // the load.
    EXPECT_EQ(copy->engine.Find("MyFrame"), nullptr) << "no avatar frames in the tutorial";
    EXPECT_EQ(copy->engine.Find("OpponentFrame"), nullptr);

    const engine::Ref<TransportManager> old = copy->Root();
    copy->In([&] { copy->Root()->EndTutorial(); });
    // No frame has run since EndTutorial, so the setting is written within the call itself, while
    // the match scene is still active.
    EXPECT_EQ(copy->engine.prefs().GetInt("Tutorial"), 1) << "stored before the 1-s wait";
    EXPECT_EQ(copy->Scene(), "Game");
    ASSERT_GE(FramesUntil([&] { return copy->Scene() == "Title"; }), 0);
    Step();
    EXPECT_FALSE(old);
    EXPECT_FALSE(copy->ServerActive());
    ASSERT_TRUE(copy->Root());
    EXPECT_FALSE(copy->Root()->tutorialMode);
    // Unlike a plain reload of the title, where the new root finds an older one to replace and
    // logs it, here there is none left.
    EXPECT_EQ(Lines("Destroying old object"), 0) << "the old root was gone before the title loaded";
    // The new root's manager is back on the room transport, so a room created after the tutorial
    // can be joined by code.
    EXPECT_EQ(copy->Manager()->transport.get(), &copy->roomTransport);
}

}  // namespace
}  // namespace lobbytest
