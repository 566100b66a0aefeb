// A whole match between two copies of the game in one process, over the in-process transport:
// both players play it with pointer events on their own screens.
#include <gtest/gtest.h>

#include <cmath>

#include "GameCopies.h"
#include "platform/net/Network.h"

namespace e2e {
namespace {

using WholeMatch = MemoryMatch;

// One continuous match: the units dropped early on walk, meet and reach a base in the later steps,
// so a change to a cell or kind here shifts the numbers further down. ASSERT guards the steps
// whose result is dereferenced later, EXPECT the rest.
TEST_F(WholeMatch, PlaysFromTheFirstDealToTheReturnToTheLobby) {
    Start();
    // A failed ASSERT inside Start() only returns from the helper it stands in, so the test has to
    // stop itself before it touches a hand or referee that may not exist.
    if (HasFatalFailure()) return;
    const float frameTolerance = 0.3f;  // a unit shown a few snapshots behind the host

    // Deals.
    ASSERT_TRUE(
        StepUntil([&] { return host->CardsInHand() == 1 && join->CardsInHand() == 1; }, 120));
    // Together with the waits around it this brackets the interval: no second card within 2.5
    // seconds of the first, but one within 60 frames after that.
    StepSeconds(2.5);
    EXPECT_EQ(host->CardsInHand(), 1) << "the next deal waits spawn_interval";
    EXPECT_EQ(join->CardsInHand(), 1);
    ASSERT_TRUE(
        StepUntil([&] { return host->CardsInHand() == 2 && join->CardsInHand() == 2; }, 60));
    // Also empties the two slots just dealt, so every card below is one the test has put there.
    host->StopDealing();
    join->StopDealing();

    // A merge by drag on the host, one by two taps on the joining copy.
    host->Put(0, "Sheep");
    host->Put(1, "Sheep");
    join->Put(2, "Cow");
    join->Put(3, "Cow");
    LetCardsAppear();
    DragCardToSlot(*host, 0, 1);
    // The merged card stays in the slot it was dropped on, and the slot it came from is left
    // empty.
    EXPECT_EQ(host->KindIn(0), nullptr);
    ASSERT_NE(host->KindIn(1), nullptr);
    EXPECT_EQ(host->KindIn(1)->Name(), "Flock of Sheep");
    Tap(*join, join->SlotOnScreen(2));
    Tap(*join, join->SlotOnScreen(3));
    EXPECT_EQ(join->KindIn(2), nullptr);
    ASSERT_NE(join->KindIn(3), nullptr);
    EXPECT_EQ(join->KindIn(3)->Name(), "Dairy Cow");

    // Drops on free cells of each own half.
    join->Put(0, "Sheep");
    LetCardsAppear();
    // Each drop is given in the view of the copy that makes it. The flock stands at (1, 1) on the
    // board, while the joining player's (1, 1) becomes row 8 - 1 - 1 = 6. Both are in column 1, so
    // they are bound to meet, and the cow in column 3 stays out of their way.
    DropCard(*host, 1, 1, 1);
    DropCard(*join, 0, 1, 1);
    DropCard(*join, 3, 3, 2);
    // The joining player's units exist only once the host has spawned them, so all three are
    // awaited before they are looked up by kind.
    ASSERT_TRUE(StepUntil([&] { return host->Referee()->entities.size() == 3; }, 60));
    EXPECT_EQ(host->KindIn(1), nullptr) << "a deployed card leaves the hand";
    EXPECT_EQ(join->KindIn(0), nullptr);
    EXPECT_EQ(join->KindIn(3), nullptr);
    EntityBaseBehaviour* flock = HostUnitOf("Flock of Sheep");
    EntityBaseBehaviour* sheep = HostUnitOf("Sheep");
    EntityBaseBehaviour* cow = HostUnitOf("Dairy Cow");
    ASSERT_TRUE(flock && sheep && cow);
    EXPECT_EQ(flock->GetDirection(), 1);
    EXPECT_EQ(sheep->GetDirection(), -1);
    // The joining player's cell (3, 2) is row 8 - 1 - 2 = 5 in board space.
    const Vector2Int cowCell = host->Board()->GetGridCoordinate(cow->transform().position());
    EXPECT_EQ(cowCell, (Vector2Int{3, 5}));
    ASSERT_TRUE(StepUntil([&] { return join->Units().size() == 3; }, 60));
    // Each copy covers the cow's cell in its own view.
    auto covers = [](GameCopy& copy, Vector2Int cell) {
        const auto& covered = copy.Board()->coveredGrids;
        return std::find(covered.begin(), covered.end(), cell) != covered.end();
    };
    EXPECT_TRUE(StepUntil([&] { return covers(*join, {3, 2}) && covers(*host, {3, 5}); }, 10));

    // Refused drops keep the card.
    join->Put(1, "Sheep");
    LetCardsAppear();
    struct Refused {
        Vector2 at;
        const char* why;
    };
    // The rows here are in the joining copy's view too: its row 6 is 8 - 1 - 6 = 1 on the board,
    // inside the host's half.
    const Refused refused[] = {
        {join->CellOnScreen(3, 2), "the cow's covered cell"},
        {join->ScreenOf({0, 0, 0}), "the middle line"},
        {join->CellOnScreen(1, 6), "the enemy half"},
    };
    for (const Refused& r : refused) {
        Drag(*join, join->SlotOnScreen(1), r.at);
        // A refusal gives nothing to wait for, so a few extra frames let a wrongly accepted drop
        // reach the host before the units are counted. The card must still be in slot 1 for the
        // next case to drag it.
        StepBoth(5);
        EXPECT_EQ(host->Referee()->entities.size(), 3u) << r.why;
        ASSERT_NE(join->KindIn(1), nullptr) << r.why;
        EXPECT_EQ(join->KindIn(1)->Name(), "Sheep") << r.why;
    }

    // Units walk their lanes, flipped on the joining copy.
    const Vector3 flockFrom = flock->transform().position();
    const Vector3 sheepFrom = sheep->transform().position();
    StepSeconds(0.5);
    const Vector3 flockAt = flock->transform().position();
    const Vector3 sheepAt = sheep->transform().position();
    EXPECT_GT(flockAt.y, flockFrom.y + 0.3f);
    EXPECT_LT(sheepAt.y, sheepFrom.y - 0.3f);
    EXPECT_FLOAT_EQ(flockAt.x, host->Board()->GetCellCentre({1, 0}).x)
        << "the flock keeps its lane";
    EXPECT_FLOAT_EQ(sheepAt.x, flockAt.x) << "both walk column 1";
    EntityBaseBehaviour* flockThere = join->UnitWithNetId(flock->netId());
    EntityBaseBehaviour* sheepThere = join->UnitWithNetId(sheep->netId());
    ASSERT_TRUE(flockThere && sheepThere);
    // The host's height is converted by the joining copy's board, since that copy draws the match
    // upside down. Only y is flipped and still changing, hence the loose tolerance; x is the same
    // in both views and is compared closely.
    const float flipped = join->Board()->FlippedY(flockAt.y);
    EXPECT_NEAR(flockThere->transform().position().y, flipped, frameTolerance)
        << "the host's unit comes down";
    EXPECT_NEAR(sheepThere->transform().position().y, join->Board()->FlippedY(sheepAt.y),
                frameTolerance);
    EXPECT_NEAR(flockThere->transform().position().x, flockAt.x, 1e-3f);

    // A meeting: both take the other's hit points at once.
    const uint32_t sheepId = sheep->netId();
    ASSERT_TRUE(StepUntil([&] { return !host->UnitWithNetId(sheepId); }, 360));
    // The flock starts with 6 and loses the sheep's 3; the sheep loses 6 of its 3 and is removed.
    EXPECT_EQ(flock->GetHealth(), 6 - 3);
    ASSERT_TRUE(StepUntil([&] { return !join->UnitWithNetId(sheepId); }, 30))
        << "gone on both views";
    EXPECT_EQ(join->UnitWithNetId(flock->netId())->GetHealth(), 3);
    EXPECT_TRUE(
        StepUntil([&] { return host->engine.Find("Smoke") && join->engine.Find("Smoke"); }, 10))
        << "smoke where the sheep fell, on both copies";

    // A unit reaches the other base.
    const uint32_t flockId = flock->netId();
    // The base loses 3, as much as the flock had left after the meeting: 20 - 3 = 17.
    ASSERT_TRUE(StepUntil([&] { return host->Referee()->playerTwoHealth == 17; }, 720));
    EXPECT_EQ(host->Referee()->playerOneHealth, 20);
    // Player two is the joining player, so the same 17 is its own health on one screen and the
    // enemy's on the other.
    ASSERT_TRUE(StepUntil(
        [&] {
            return join->OwnHealthText() == "17" && host->EnemyHealthText() == "17" &&
                   !join->UnitWithNetId(flockId);
        },
        30));
    EXPECT_EQ(join->EnemyHealthText(), "20");
    EXPECT_EQ(host->OwnHealthText(), "20");

    // The health drain with both at 1: the host wins.
    {
        // With the timer at its limit the next drain is due at once and takes both from 1 to 0
        // together, which is the tie that goes to the host.
        GameManager* referee = host->Referee();
        referee->playerOneHealth = 1;
        referee->playerTwoHealth = 1;
        referee->currTime = referee->timeBeforeLifeLost;
    }
    ASSERT_TRUE(StepUntil([&] { return host->Referee()->hasEnded; }, 90));
    EXPECT_EQ(host->Referee()->playerOneHealth, 0);
    EXPECT_EQ(host->Referee()->playerTwoHealth, 0);
    ASSERT_TRUE(
        StepUntil([&] { return host->ShowsEndScreen(true) && join->ShowsEndScreen(false); }, 300));
    EXPECT_FALSE(host->ShowsEndScreen(false));
    EXPECT_FALSE(join->ShowsEndScreen(true));
    EXPECT_TRUE(StepUntil(
        [&] { return join->OwnHealthText() == "0" && host->EnemyHealthText() == "0"; }, 10));

    // The end sequence on both copies.
    ASSERT_TRUE(StepUntil(
        [&] {
            return host->CountdownText(true) == "Returning to screen in 5 seconds." &&
                   join->CountdownText(false) == "Returning to screen in 5 seconds.";
        },
        300));
    // Both labels have to show the same second in the same frame, so the copies may not drift far
    // apart. Once the match scene is gone the text reads as empty, and a missed second fails the
    // wait.
    ASSERT_TRUE(StepUntil(
        [&] {
            return host->CountdownText(true) == "Returning to screen in 1 seconds." &&
                   join->CountdownText(false) == "Returning to screen in 1 seconds.";
        },
        300));
    ASSERT_TRUE(
        StepUntil([&] { return host->LoadingScreenShown() && join->LoadingScreenShown(); }, 120));
    ASSERT_TRUE(
        StepUntil([&] { return host->Scene() == "Lobby" && join->Scene() == "Lobby"; }, 300))
        << "the host's scene change, which the joining copy follows";
}

TEST_F(WholeMatch, AForfeitGivesTheOtherPlayerTheWin) {
    struct Case {
        bool hostGivesUp;
        const char* who;
    };
    for (const Case c :
         {Case{true, "the host forfeits"}, Case{false, "the joining player forfeits"}}) {
        SCOPED_TRACE(c.who);
        // The first round ends with its match decided and both copies in the lobby, so each case
        // needs a new pair; references to the old copies are invalid from here.
        MakeCopies();
        Start();
        if (HasFatalFailure()) return;

        GameCopy& quitter = c.hostGivesUp ? *host : *join;
        GameCopy& winner = c.hostGivesUp ? *join : *host;
        {
            // localPlayer is a per-copy value, so the quitter's copy is made current for the
            // lookup and the send. The block ends that before both copies are stepped.
            auto s = quitter.Enter();
            PlayerController::localPlayer->SendCommand<&PlayerController::Forfeit>();
        }
        ASSERT_TRUE(StepUntil([&] { return host->Referee()->hasEnded; }, 30));
        EXPECT_EQ(
            c.hostGivesUp ? host->Referee()->playerOneHealth : host->Referee()->playerTwoHealth, 0);
        EXPECT_EQ(
            c.hostGivesUp ? host->Referee()->playerTwoHealth : host->Referee()->playerOneHealth,
            20);
        // The other's forfeit after the end changes nothing.
        {
            auto s = winner.Enter();
            PlayerController::localPlayer->SendCommand<&PlayerController::Forfeit>();
        }
        ASSERT_TRUE(StepUntil(
            [&] { return winner.ShowsEndScreen(true) && quitter.ShowsEndScreen(false); }, 300));
        EXPECT_FALSE(winner.ShowsEndScreen(false));
        EXPECT_FALSE(quitter.ShowsEndScreen(true));
        // Read again after the wait for the end screens, which gave the second forfeit time to
        // arrive; had it counted, this would be 0 as well.
        EXPECT_EQ(
            c.hostGivesUp ? host->Referee()->playerTwoHealth : host->Referee()->playerOneHealth,
            20);
        ASSERT_TRUE(
            StepUntil([&] { return host->Scene() == "Lobby" && join->Scene() == "Lobby"; }, 900));
    }
}

// The two departures end differently: a host left alone still has its own room to return to, while
// a joining player has to reach its win and then the title without a host.
TEST_F(WholeMatch, APlayerWhoGoesAwayMidMatchLeavesTheOtherTheWin) {
    for (const bool hostGoes : {true, false}) {
        SCOPED_TRACE(hostGoes ? "the host goes" : "the joining player goes");
        MakeCopies();
        Start();
        if (HasFatalFailure()) return;
        GameCopy& gone = hostGoes ? *host : *join;
        GameCopy& stays = hostGoes ? *join : *host;
        // The same call serves for either side, the joining copy included.
        gone.In([&] { gone.manager->StopHost(); });
        ASSERT_TRUE(StepUntil([&] { return stays.ShowsEndScreen(true); }, 600)) << stays.LogText();
        EXPECT_TRUE(stays.Referee()->hasEnded);
        if (hostGoes) {
            // No host to follow back to the lobby: the popup, then the title.
            ASSERT_TRUE(StepUntil([&] { return stays.Popup() == "The host has left the game."; }, 1200))
                << stays.LogText();
            ASSERT_TRUE(StepUntil([&] { return stays.Scene() == "Title"; }, 300)) << stays.LogText();
        } else {
            EXPECT_EQ(host->Referee()->playerTwoHealth, 0);
            // The host's room stays open, its lobby ready for another player.
            ASSERT_TRUE(StepUntil([&] { return stays.Scene() == "Lobby" && stays.Own(); }, 1200));
            // The network is looked up through the current copy, so the question is asked inside
            // the copy that stays.
            EXPECT_TRUE(stays.In([] { return net::Network::Current().server().active(); }));
        }
    }
}

TEST_F(WholeMatch, TheLastBaseReachDrawsEachCameraToTheUnitInItsOwnView) {
    Start();
    if (HasFatalFailure()) return;
    host->StopDealing();
    join->StopDealing();
    {
        auto s = host->Enter();
        // At 1, a single sheep reaching the base ends the match. It starts in row 3, the host's
        // row next to the middle line, and is spawned directly, with no card involved.
        host->Referee()->playerTwoHealth = 1;
        host->Referee()->SpawnEntity(host->Kind("Sheep")->EntityID(),
                                     host->Board()->GetCellCentre({2, 3}), 1, 1);
    }
    // Each camera is compared with its own starting height, so both are read before the match can
    // end.
    const float hostFrom = host->engine.MainCamera()->transform().position().y;
    const float joinFrom = join->engine.MainCamera()->transform().position().y;
    ASSERT_TRUE(StepUntil([&] { return host->Referee()->hasEnded; }, 600));
    // The sheep's 3 hit points exceed the 1 that was left, and the health is expected to stop at
    // 0, not at 1 - 3 = -2.
    EXPECT_EQ(host->Referee()->playerTwoHealth, 0);
    ASSERT_TRUE(
        StepUntil([&] { return host->ShowsEndScreen(true) && join->ShowsEndScreen(false); }, 300));
    // The sheep finished at the top of the board: above on the host, below on the flipped view.
    EXPECT_GT(host->engine.MainCamera()->transform().position().y, hostFrom + 1);
    EXPECT_LT(join->engine.MainCamera()->transform().position().y, joinFrom - 1);
}

}  // namespace
}  // namespace e2e
