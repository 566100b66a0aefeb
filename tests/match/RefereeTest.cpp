// The host's referee between two copies: units at the bases, the timed health drain, forfeits
// from either side, and the result reaching both copies.
#include <gtest/gtest.h>

#include "RefereeFixture.h"

namespace referee_test {
namespace {

using engine::LogLevel;

TEST_F(RefereeFixture, UnitsAtTheOtherSidesBaseTakeThatPlayersHealthWithSmoke) {
    Deploy(host, kWalker, {-0.75f, -5.25f, 0});
    ASSERT_TRUE(StepUntil([&] { return host.Referee().playerTwoHealth != 20; }, 240));
    EXPECT_EQ(host.Referee().playerTwoHealth, 16);
    EXPECT_EQ(host.Referee().playerOneHealth, 20);
    ASSERT_TRUE(StepUntil([&] { return join.OwnLabel() == "16" && host.EnemyLabel() == "16"; }, 10));
    EXPECT_EQ(join.EnemyLabel(), "20");
    EXPECT_TRUE(StepUntil([&] { return host.Units().empty() && join.Units().empty(); }, 10))
        << "the unit is gone from both copies";
    EXPECT_EQ(host.Poofs(), 1u);
    EXPECT_EQ(join.Poofs(), 1u);
    EXPECT_TRUE(host.Referee().entities.empty());

    Deploy(join, kWalker, {1.5f, -5.25f, 0});
    ASSERT_TRUE(StepUntil([&] { return host.Referee().playerOneHealth != 20; }, 240));
    EXPECT_EQ(host.Referee().playerOneHealth, 16);
    EXPECT_TRUE(StepUntil([&] { return join.EnemyLabel() == "16" && host.OwnLabel() == "16"; }, 10));
    EXPECT_FALSE(host.Referee().hasEnded);
}

TEST_F(RefereeFixture, ABullThatHasNotJumpedDealsTheHitPointsItWouldLandWith) {
    // From level 2 a bull walks with no hit points until its jump.
    Deploy(host, kBull, {-0.75f, -5.25f, 0}, 2);
    ASSERT_TRUE(StepUntil([&] { return host.Units().size() == 1; }, 10));
    EXPECT_EQ(host.Units()[0]->GetHealth(), 0);
    ASSERT_TRUE(StepUntil([&] { return host.Units().empty(); }, 240));
    EXPECT_EQ(host.Referee().playerTwoHealth, 20 - 7);
}

TEST_F(RefereeFixture, UnitsOfTheBasesOwnSideAreIgnored) {
    // A host unit placed over the host's own base, walking away from it.
    host.In([&] { host.Referee().SpawnEntity(kWalker, {0, -6.2f, 0}, 1, 1); });
    StepBoth(3);
    EXPECT_EQ(host.Referee().playerOneHealth, 20);
    EXPECT_EQ(host.Units().size(), 1u);
    EXPECT_EQ(host.Poofs(), 0u);
}

TEST_F(RefereeFixture, TheJoiningCopysRefereeRefusesAndCountsNothing) {
    join.In([&] { join.Referee().SpawnEntity(kWalker, {0, -5.25f, 0}, 1, 1); });
    EXPECT_TRUE(join.Logged("GameManager.SpawnEntity", LogLevel::Warning));
    StepSeconds(0.5);
    EXPECT_TRUE(host.Units().empty());
    EXPECT_EQ(join.Referee().currTime, 0.0f) << "the joining copy runs no clock";
}

// Starting health 3 against a unit of 4: the health ends at 0, not -1.
class LastHitFixture : public RefereeFixture {
protected:
    LastHitFixture() : RefereeFixture(MatchSettings{3, 120, 4, 8}) {}
};

TEST_F(LastHitFixture, TheLastHitEndsTheMatchWithTheCameraOnTheUnitInEachView) {
    const Vector3 hostCamera = host.MainCamera().transform().position();
    const Vector3 joinCamera = join.MainCamera().transform().position();
    Deploy(host, kWalker, {2.25f, -5.25f, 0});
    ASSERT_TRUE(StepUntil([&] { return host.Referee().hasEnded; }, 240));
    EXPECT_EQ(host.Referee().playerTwoHealth, 0);
    EXPECT_TRUE(StepUntil([&] { return join.OwnLabel() == "0"; }, 10));

    // The HUD fades for about a third of a second while the camera closes in on the unit's
    // point: up the board on the host, down it on the joining copy, which sees it flipped.
    StepSeconds(0.5);
    const Vector3 hostNow = host.MainCamera().transform().position();
    const Vector3 joinNow = join.MainCamera().transform().position();
    EXPECT_GT(hostNow.y, hostCamera.y + 2.5f);
    EXPECT_LT(joinNow.y, joinCamera.y - 2.5f);
    EXPECT_NEAR(hostNow.y, -joinNow.y, 0.2f);
    EXPECT_GT(hostNow.x, 1.0f);
    EXPECT_NEAR(hostNow.x, joinNow.x, 0.2f);
    EXPECT_LT(host.MainCamera().orthographicSize, 8 - 1.5f);

    StepSeconds(2.2);
    EXPECT_TRUE(host.Screen("WinScreen").node().activeSelf());
    EXPECT_FALSE(host.Screen("LoseScreen").node().activeSelf());
    EXPECT_TRUE(join.Screen("LoseScreen").node().activeSelf());
    EXPECT_FALSE(join.Screen("WinScreen").node().activeSelf());
}

// Both players at 1 when the drain starts, one second into the match.
class DrainFixture : public RefereeFixture {
protected:
    DrainFixture() : RefereeFixture(MatchSettings{1, 1, 4, 8}) {}
};

TEST_F(DrainFixture, BothAtOneAtADrainStepIsOneHostWin) {
    ASSERT_TRUE(StepUntil([&] { return host.Referee().currTime >= 1; }, 120));
    StepSeconds(0.95);
    EXPECT_EQ(host.Referee().playerOneHealth, 1) << "the first point goes a second after the clock";
    ASSERT_TRUE(StepUntil([&] { return host.Referee().hasEnded; }, 12));
    EXPECT_EQ(host.Referee().playerOneHealth, 0);
    EXPECT_EQ(host.Referee().playerTwoHealth, 0);
    ASSERT_TRUE(StepUntil([&] { return join.OwnLabel() == "0" && host.OwnLabel() == "0"; }, 10));
    EXPECT_EQ(join.EnemyLabel(), "0");
    EXPECT_EQ(host.EnemyLabel(), "0");

    StepSeconds(3);
    EXPECT_EQ(host.Referee().playerOneHealth, 0) << "no drain after the end";
    // Exactly one result: each copy shows one screen only.
    EXPECT_TRUE(host.Screen("WinScreen").node().activeSelf());
    EXPECT_FALSE(host.Screen("LoseScreen").node().activeSelf());
    EXPECT_TRUE(join.Screen("LoseScreen").node().activeSelf());
    EXPECT_FALSE(join.Screen("WinScreen").node().activeSelf());
}

// Forfeit from the host (true) or from the joining player (false).
class ForfeitTest : public RefereeFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ForfeitTest, TheForfeitingPlayerLosesAndNothingChangesAfterwards) {
    const bool hostGivesUp = GetParam();
    Copy& quitter = hostGivesUp ? host : join;
    Copy& other = hostGivesUp ? join : host;
    quitter.In([&] { quitter.Own()->SendCommand<&PlayerController::Forfeit>(); });
    ASSERT_TRUE(StepUntil([&] { return host.Referee().hasEnded; }, 10));
    EXPECT_EQ(host.Referee().playerOneHealth, hostGivesUp ? 0 : 20);
    EXPECT_EQ(host.Referee().playerTwoHealth, hostGivesUp ? 20 : 0);

    // The other player's forfeit, a unit at a base and the drain change nothing any more; spawns
    // still create units, and a unit at a base is still removed with smoke.
    other.In([&] { other.Own()->SendCommand<&PlayerController::Forfeit>(); });
    Deploy(join, kWalker, {0, -5.25f, 0});
    ASSERT_TRUE(StepUntil([&] { return host.Poofs() == 1; }, 240));
    EXPECT_EQ(host.Referee().playerOneHealth, hostGivesUp ? 0 : 20);
    EXPECT_EQ(host.Referee().playerTwoHealth, hostGivesUp ? 20 : 0);
    EXPECT_TRUE(host.Referee().entities.empty());

    StepSeconds(2.5);
    for (Copy* copy : {&host, &join}) {
        EXPECT_EQ(copy->OwnLabel(), "20") << "a forfeit sends no health update";
        EXPECT_EQ(copy->EnemyLabel(), "20");
    }
    EXPECT_TRUE(quitter.Screen("LoseScreen").node().activeSelf());
    EXPECT_FALSE(quitter.Screen("WinScreen").node().activeSelf());
    EXPECT_TRUE(other.Screen("WinScreen").node().activeSelf());
    EXPECT_FALSE(other.Screen("LoseScreen").node().activeSelf());
}

INSTANTIATE_TEST_SUITE_P(EitherSide, ForfeitTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Host" : "JoiningPlayer"; });

TEST_F(RefereeFixture, TheEndSequenceTakesBothCopiesBackToTheLobby) {
    join.In([&] { join.Own()->SendCommand<&PlayerController::Forfeit>(); });
    ASSERT_TRUE(StepUntil([&] { return host.Referee().hasEnded; }, 10));
    ASSERT_TRUE(StepUntil([&] { return !join.Countdown("LoseScreen").empty() && !host.Countdown("WinScreen").empty(); }, 60 * 5));
    EXPECT_EQ(join.Countdown("LoseScreen"), "Returning to screen in 5 seconds.");
    EXPECT_EQ(host.Countdown("WinScreen"), "Returning to screen in 5 seconds.");
    ASSERT_TRUE(StepUntil([&] { return join.Countdown("LoseScreen") == "Returning to screen in 1 seconds."; }, 60 * 4));

    ASSERT_TRUE(StepUntil([&] { return host.engine.ActiveSceneName() == "Lobby"; }, 60 * 3));
    EXPECT_TRUE(StepUntil([&] { return join.engine.ActiveSceneName() == "Lobby"; }, 10))
        << "the joining copy follows the host's scene change";
    EXPECT_FALSE(join.Logged("ServerChangeScene", LogLevel::Warning)) << "only the host asks";
    EXPECT_TRUE(StepUntil([&] { return host.Own() && join.Own(); }, 60)) << "new player objects in the lobby";
}

}  // namespace
}  // namespace referee_test
