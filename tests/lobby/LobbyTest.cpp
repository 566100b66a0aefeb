// Host and joining copy from the title into the lobby and on to the match: the room-code label,
// the ready button and labels, the match start, leaving, and a lost relay link.
#include <gtest/gtest.h>

#include "TitleCopy.h"

namespace lobbytest {
namespace {

// Takes two title copies over a shared in-memory network through the lobby, and checks both sides
// after each step, since a state set on one copy reaches the other some frames later. The
// constructor makes the copies, MeetInLobby brings them into one room, and the tests then press
// ready, leave or cut the relay link. Timed rules are tested from both sides: the state just
// before the delay ends, then the change soon after it.
class Lobby : public TwoCopies {
protected:
    Lobby() { MakeCopies(); }

    // Checks text and colour together for both labels of one copy. The expected colour follows
    // from the expected text: READY is green, anything else red. who names the copy in a failure
    // message.
    void ExpectStatus(TitleCopy& copy, const char* own, const char* other, const char* who) {
        LobbyManager& lobby = *copy.Lobby();
        EXPECT_EQ(copy.Text(lobby.localPlayerReadyStatus), own) << who;
        EXPECT_EQ(copy.Text(lobby.otherPlayerReadyStatus), other) << who;
        auto colour = [](const char* text) {
            return std::string(text) == "READY" ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1};
        };
        EXPECT_EQ(lobby.localPlayerReadyStatus->color, colour(own)) << who;
        EXPECT_EQ(lobby.otherPlayerReadyStatus->color, colour(other)) << who;
    }
};

// Checks the lobby as both copies first see it, then waits long enough to show that nothing left
// over from the join speaks up later.
TEST_F(Lobby, BothCopiesMeetAndOnlyTheHostShowsTheRoomCode) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    StepBoth();
    EXPECT_EQ(host->Text(host->Lobby()->serverCode), std::string("Room Code:\n") + kCode);
    EXPECT_EQ(join->Text(join->Lobby()->serverCode), "Room Code:\n") << "a joining copy holds no code";
    EXPECT_EQ(join->Manager()->networkAddress, kCode);
    EXPECT_EQ(join->Relay()->serverIP, "127.0.0.1") << "the relay host setting stays";

    // A join that fails has shown its popup by this time, as the test with a third copy relies on,
    // so silence here means that the watch has ended.
    StepSeconds(4);
    EXPECT_EQ(join->Popup(), "") << "a join that left the title ends its watch silently";
    EXPECT_FALSE(join->LoadingShown());
    // The ready states were exchanged when the player arrived.
    ExpectStatus(*host, "NOT READY", "NOT READY", "host");
    ExpectStatus(*join, "NOT READY", "NOT READY", "join");
}

// Toggles ready on one copy and then on the other, and reads the labels on both, because each copy
// must put its own player first.
TEST_F(Lobby, TheReadyButtonTogglesAndEveryCopyShowsItsOwnStateFirst) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    join->PressReady();
    EXPECT_EQ(join->Text(join->Lobby()->readyButtonText), "CANCEL");
    // The button changes on the presser's copy at once, but this label has to wait for the message
    // to arrive.
    ASSERT_TRUE(StepUntil([&] { return host->Text(host->Lobby()->otherPlayerReadyStatus) == "READY"; }, 60));
    StepBoth(5);
    ExpectStatus(*join, "READY", "NOT READY", "joining copy");
    ExpectStatus(*host, "NOT READY", "READY", "host");
    EXPECT_TRUE(host->engine.log().Contains("This is host", engine::LogLevel::Info));
    EXPECT_TRUE(join->engine.log().Contains("This is not host", engine::LogLevel::Info));

    join->PressReady();
    EXPECT_EQ(join->Text(join->Lobby()->readyButtonText), "FIGHT!");
    ASSERT_TRUE(StepUntil([&] { return host->Text(host->Lobby()->otherPlayerReadyStatus) == "NOT READY"; }, 60));
    StepBoth(5);
    ExpectStatus(*join, "NOT READY", "NOT READY", "joining copy");

    host->PressReady();
    ASSERT_TRUE(StepUntil([&] { return join->Text(join->Lobby()->otherPlayerReadyStatus) == "READY"; }, 60));
    StepBoth(2);  // the host's own client hears the call a frame after the joining copy
    ExpectStatus(*host, "READY", "NOT READY", "host");
    // Longer than the two seconds between both being ready and the match, so a start begun by one
    // player would show by now.
    StepSeconds(3);
    EXPECT_EQ(host->Scene(), "Lobby") << "one of two ready starts nothing";
    EXPECT_FALSE(join->LoadingShown());
}

TEST_F(Lobby, WhenBothAreReadyEveryCopyCoversTheChangeAndTheHostLoadsTheMatchTwoSecondsLater) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    // The second round proves that the first left nothing behind: ready states, loading screen and
    // countdown must all work again.
    for (int match = 1; match <= 2; ++match) {
        host->PressReady();
        // Gives the host's ready state time to settle before the second press, so that the joining
        // player's press is the one that starts the countdown.
        StepBoth(10);
        join->PressReady();
        ASSERT_TRUE(StepUntil([&] { return join->LoadingShown() && host->LoadingShown(); }, 60)) << match;
        join->PressReady();  // a cancel within the 2 s does not stop it
        // Still 0.4 s short of the two seconds, so the host must be in the lobby; the 40 frames of
        // the next wait carry it over the limit.
        StepSeconds(1.6);
        EXPECT_EQ(host->Scene(), "Lobby") << match;
        ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Game" && join->Scene() == "Game"; }, 40)) << match;
        ASSERT_TRUE(StepUntil([&] { return host->Own() && join->Own(); }));
        EXPECT_TRUE(host->LoadingShown()) << "the 3-s loading screen still covers the change";
        ASSERT_TRUE(StepUntil([&] { return !host->LoadingShown() && !join->LoadingShown(); }, 120));

        // The end of a match brings both back to a lobby whose players are not ready.
        host->In([&] { host->Manager()->ServerChangeScene("Lobby"); });
        // The scene name alone is not enough: the next round presses ready, which needs both
        // players and their opponents' displays back in place.
        ASSERT_TRUE(StepUntil([&] {
            return join->Scene() == "Lobby" && join->Own() && host->Own() && host->OpponentShown() &&
                   join->OpponentShown();
        })) << match;
        EXPECT_EQ(join->Text(join->Lobby()->readyButtonText), "FIGHT!");
        StepSeconds(0.6);  // the lobby's wipe-out has run its course
    }
}

// Checks both ends of a leave, the leaver's new title and the waiting host, and then that the same
// room can be joined again.
TEST_F(Lobby, APlayerWhoLeavesReturnsToANewRootObjectAndTheOtherLosesItsOpponent) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    const engine::Ref<TransportManager> old = join->Root();
    join->Leave();
    // The reference turning false shows that the old root object was destroyed, not just left
    // behind in another scene.
    ASSERT_TRUE(StepUntil([&] { return join->Scene() == "Title" && !old; }, 10));
    EXPECT_TRUE(join->engine.log().Contains("Destroying old object", engine::LogLevel::Info));
    EXPECT_FALSE(join->ServerActive());
    ASSERT_TRUE(StepUntil([&] { return !host->OpponentShown(); }, 60)) << "its player object is gone";
    EXPECT_EQ(host->Scene(), "Lobby");

    // The same player joins again from the new title.
    join->Link().Up();
    // The new root object comes with a new relay transport, so its link has to be brought up
    // before a join can use it.
    join->Join(kCode);
    ASSERT_TRUE(StepUntil([&] { return join->Scene() == "Lobby" && join->Own() && host->OpponentShown(); }));
}

// Cuts the host's link and checks that the message appears once, the way back takes about two
// seconds, and the server ends with the root object.
TEST_F(Lobby, ALostRelayLinkSendsThePlayerBackToTheTitleOnce) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    const engine::Ref<TransportManager> old = host->Root();
    host->Link().Down();
    StepBoth();
    EXPECT_EQ(host->Popup(), "Failed to connect to server! Sending you back to the lobby.");
    // Closed by hand so that a second popup in the following frames would be noticed.
    host->In([&] { host->OwnOverlay()->ClosePopup(); });
    // Stops shortly before the return to the title, so the lobby is still expected here and the
    // next 20 frames bring the change.
    StepSeconds(1.8);
    EXPECT_EQ(host->Popup(), "") << "one popup, whatever the frames that follow";
    EXPECT_EQ(host->Scene(), "Lobby");
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Title"; }, 20));
    StepBoth();
    EXPECT_FALSE(old);
    ASSERT_TRUE(host->Root());
    EXPECT_FALSE(host->ServerActive()) << "the root object took the room manager with it";
    EXPECT_FALSE(host->engine.log().Contains("Destroying old object"));
    // The other copy's link is still up, but its host is gone.
    EXPECT_EQ(join->Popup(), "The host has left the game.");
}

// Leaving on the host's side ends the room, so the joining player first reads the reason in the
// lobby and is then taken to the title.
TEST_F(Lobby, AJoiningCopyWhoseHostLeftSaysSoAndReturnsToTheTitle) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    const engine::Ref<TransportManager> old = join->Root();
    host->Leave();
    ASSERT_TRUE(StepUntil([&] { return join->Popup() == "The host has left the game."; }, 10));
    EXPECT_EQ(join->Scene(), "Lobby");
    ASSERT_TRUE(StepUntil([&] { return join->Scene() == "Title"; }, 200));
    StepBoth();
    EXPECT_FALSE(old) << "a new root object, with a new relay transport";
    ASSERT_TRUE(join->Root());
    EXPECT_FALSE(join->ServerActive());
}

// Leaves inside the countdown: the start was already decided, so the host has to count its players
// again before it loads the match.
TEST_F(Lobby, APlayerWhoLeavesBeforeTheMatchStartsLeavesTheHostInItsLobby) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    host->PressReady();
    join->PressReady();
    // The loading screen shows that the countdown is running; a leave before it would test a
    // different case.
    ASSERT_TRUE(StepUntil([&] { return host->LoadingShown(); }, 60));
    join->Leave();
    // Goes past the two seconds, so the host has reached the moment of loading and turned it down.
    StepSeconds(3);
    EXPECT_EQ(host->Scene(), "Lobby");
    EXPECT_TRUE(host->Logged("The match does not start: a player has left the room", engine::LogLevel::Info));
    EXPECT_FALSE(host->OpponentShown());
}

// Presses ready before there is anyone to tell, so the later arrival can learn the state only if
// it is handed over on joining.
TEST_F(Lobby, APlayerWhoArrivesSeesTheReadyStateOfTheOneWhoWaits) {
    host->Create();
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Lobby" && host->Own(); }));
    ASSERT_TRUE(StepUntil([&] { return !host->LoadingShown(); }, 120));
    host->PressReady();
    StepBoth(5);
    // This test does not use MeetInLobby, so the host's room code is set by hand before the other
    // copy joins with it.
    host->Relay()->serverId = kCode;
    join->Join(kCode);
    ASSERT_TRUE(StepUntil([&] { return join->Scene() == "Lobby" && join->Own() && host->OpponentShown(); }));
    // All four labels must be right in the same frame; the last two show that the arrival did not
    // reset the host's own state.
    EXPECT_TRUE(StepUntil([&] {
        return join->Text(join->Lobby()->otherPlayerReadyStatus) == "READY" &&
               join->Text(join->Lobby()->localPlayerReadyStatus) == "NOT READY" &&
               host->Text(host->Lobby()->localPlayerReadyStatus) == "READY" &&
               host->Text(host->Lobby()->otherPlayerReadyStatus) == "NOT READY";
    }, 60)) << "join: " << join->Text(join->Lobby()->otherPlayerReadyStatus);
}

// A third copy that knows the code.
class RoomOfTwo : public Lobby {
protected:
    // Empty until the test creates it, so the two other copies can meet first.
    std::unique_ptr<TitleCopy> third;
    // Adds the third engine to those that are stepped; otherwise its join would make no progress
    // and its watch would not run out.
    std::vector<engine::Engine*> Engines() override {
        std::vector<engine::Engine*> engines = Lobby::Engines();
        if (third) engines.push_back(&third->engine);
        return engines;
    }
    // The third copy uses the fixture's shared memory, so it goes before the base part does.
    ~RoomOfTwo() override { third.reset(); }
};

// Lets a third copy use a correct code on a full room, and then starts the match to show that the
// refusal lasts.
TEST_F(RoomOfTwo, AThirdCopyIsTurnedAwayAndCannotStartOrEnterTheMatch) {
    MeetInLobby();
    if (HasFatalFailure()) return;
    third = std::make_unique<TitleCopy>("third", memory);
    third->Link().Up();
    third->Join(kCode);
    // Time for both outcomes: the host drops the connection, and the third copy's own watch gives
    // up and shows its popup.
    StepSeconds(4);
    EXPECT_TRUE(host->Logged("Connection 2 disconnected: the room holds 2 players", engine::LogLevel::Info))
        << host->LogText();
    EXPECT_EQ(third->Scene(), "Title");
    EXPECT_EQ(third->Popup(),
              "Failed to join the room. Check the room code and make sure you're connected to the internet.");
    // Counted on the host, where a third player object would exist if the connection had been
    // given one.
    EXPECT_EQ(host->engine.FindAll<PlayerController>().size(), 2u);

    // The two who met play; the third never follows.
    host->PressReady();
    join->PressReady();
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Game" && join->Scene() == "Game"; }, 300));
    EXPECT_EQ(third->Scene(), "Title");
}

}  // namespace
}  // namespace lobbytest
