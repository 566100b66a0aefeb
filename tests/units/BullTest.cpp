// The bull on a host and a joining copy: the zig-zag of level 1, the jump of level 2 and up, the
// held-back health buffs and the level-3 shove.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SpeciesWorld.h"

namespace species_test {
namespace {

using Bull = Species;

// Starting in column 2 and heading for higher columns, the bull turns at 4 and again at 0. Seven
// steps of about 120 frames take 840 of the 900 frames; an eighth would need 960, so the list ends
// at the second 1.
TEST_F(Bull, ALevelOneBullZigZagsOneLaneAtATimeAndTurnsBackAtTheSides) {
    HostKind(kBull).speed_animal = 0.05f;  // slow enough to stay on the board throughout
    auto& bull = Deploy<BullBehaviour>(kBull, Centre(2, 0), +1);
    // Fixes the first direction, on which the whole expected list of columns depends.
    host.In([&] { bull.laneChangeDir = +1; });

    // The two lists run in parallel: frames[i] is the frame in which the bull was first seen
    // settled in columns[i], with the start entered as frame 0.
    std::vector<int> columns{2};
    std::vector<int> frames{0};
    for (int frame = 1; frame <= 60 * 15; ++frame) {
        StepBoth();
        // A column counts only once the change is over; reading the cell on the way would record
        // the step too early and spoil the intervals.
        if (bull.isChangingLane) continue;
        if (const int c = CellOf(bull).x; c != columns.back()) {
            columns.push_back(c);
            frames.push_back(frame);
        }
    }
    EXPECT_EQ(columns, (std::vector<int>{2, 3, 4, 3, 2, 1, 0, 1}));
    // One step per interval (1.5 s) plus the length of a lane change (0.5 s).
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i] - frames[i - 1], 120, 2) << "step " << i;
    EXPECT_FALSE(bull.GetIsJumping());
    EXPECT_TRUE(bull.GetHasJumped()) << "a level-1 bull has no jump";
}

// The three sheep stand still in the bull's column and are met in turn: the first sets off the
// jump, the second is passed in the air, and the third is fought after the landing.
TEST_F(Bull, AChargingBullJumpsItsFirstMeetingIsImmuneInTheAirAndLandsWithItsKindsHitPoints) {
    // The kind is changed before any sheep is deployed, so all three start with 4 hit points and
    // no speed.
    HostKind(kSheep).speed_animal = 0;
    HostKind(kSheep).hp_animal = 4;
    auto& first = Deploy(kSheep, {-3, -3, 0}, -1);
    auto& second = Deploy(kSheep, {-3, -2, 0}, -1);  // met while the bull is in the air
    auto& third = Deploy(kSheep, {-3, 1.5f, 0}, -1);
    auto& bull = Deploy<BullBehaviour>(kChargingBull, Centre(0, 0), +1, 2);
    // The net id names the same bull in both copies; the joining copy's object is looked up by it
    // once it has appeared there.
    const uint32_t id = bull.netId();
    EXPECT_EQ(bull.GetHealth(), 0);
    EXPECT_EQ(bull.ogHp, 0);
    ASSERT_TRUE(StepUntil([&] { return Seen<BullBehaviour>(join, id) != nullptr; }));
    BullBehaviour* seen = Seen<BullBehaviour>(join, id);
    StepBoth();
    EXPECT_EQ(seen->hpText->text, "6") << "the placeholder label shows the kind's hit points";
    EXPECT_FLOAT_EQ(seen->transform().localScale.x, kCell) << "the bull keeps its template's scale";

    ASSERT_TRUE(StepUntil([&] { return bull.GetIsJumping(); }, 120))
        << "the first meeting starts the jump";
    EXPECT_EQ(first.GetHealth(), 4) << "a bull that has not jumped deals nothing";
    EXPECT_EQ(bull.GetHealth(), 0);
    EXPECT_TRUE(Listed(&bull));
    StepBoth(2);
    EXPECT_EQ(Animation(seen->skeletonAnimation), "jump");
    EXPECT_FLOAT_EQ(bull.transform().position().z, -5) << "drawn in front while in the air";

    ASSERT_TRUE(StepUntil([&] { return !bull.GetIsJumping(); }, 90));
    EXPECT_EQ(second.GetHealth(), 4) << "in the air the bull deals its 0";
    EXPECT_EQ(bull.GetHealth(), 6) << "lands with its kind's hit points";
    EXPECT_EQ(bull.ogHp, 6);
    // The jump state can end before the jump animation does, so both copies get up to 30 more
    // frames to return to the walk.
    ASSERT_TRUE(StepUntil(
        [&] {
            return Animation(seen->skeletonAnimation) == "walk" &&
                   Animation(bull.skeletonAnimation) == "walk";
        },
        30))
        << "the walk loops again after the jump animation";
    EXPECT_FLOAT_EQ(bull.transform().position().z, 0) << "back in its layer";

    // The id is read while the sheep still exists; after its death the reference must not be used,
    // so the wait asks by id.
    const uint32_t thirdId = third.netId();
    ASSERT_TRUE(StepUntil([&] { return Seen<SheepBehaviour>(host, thirdId) == nullptr; }, 240))
        << "after landing it deals 6";
    // The bull landed with 6 and lost the sheep's 4. The 5 damage that follows exceeds the 2 left,
    // and with the jump spent nothing saves it.
    EXPECT_EQ(bull.GetHealth(), 2);
    host.In([&] { bull.OnTakeDamage(5); });
    EXPECT_FALSE(Listed(&bull)) << "after landing it dies like any unit";
}

// Before its jump the bull has 0 hit points and keeps a health buff aside, while its label already
// shows 6 + 3 = 9. A buff given in the air raises the 0 to 3 at once, yet the landing sets 6, not
// 9.
TEST_F(Bull, HealthBuffsAreHeldBackUntilTheLandingAndCountOnlyWithALivingGiver) {
    struct Case {
        bool inAir, giverDies;
        int hpAfterBuff, landed;
        const char* label;
        const char* why;
    };
    const Case cases[] = {
        {false, false, 0, 9, "9", "held back, then applied on landing"},
        {false, true, 0, 6, "9", "a giver gone before the landing gives nothing"},
        {true, false, 3, 6, "3",
         "in the air it counts at once (the hit points' own label wins) and is not applied again"},
    };
    int column = 0;
    for (const auto& c : cases) {
        // Every case gets a column of its own, so the bull of one case does not run into the units
        // of another.
        auto& giver = Deploy(kCapybara, Centre(column, 4), +1);
        auto& bull = Deploy<BullBehaviour>(kChargingBull, Centre(column, 0), +1, 2);
        const uint32_t id = bull.netId();
        ASSERT_TRUE(StepUntil([&] { return Seen<BullBehaviour>(join, id) != nullptr; }));
        const auto record = Record("H", 3, 99999, &giver);
        auto fatal = [&] { host.In([&] { bull.OnTakeDamage(0); }); };  // 0 hit points: a fatal hit
        // The fatal hit starts the jump, so its place decides the case: here the buff arrives in
        // the air, while further down it comes after the buff and after the giver's death.
        if (c.inAir) fatal();
        host.In([&] { bull.ApplyBuff(record); });
        EXPECT_EQ(bull.GetHealth(), c.hpAfterBuff) << c.why;
        // Checked before the giver dies, which is why the second case shows 9 here and still lands
        // with 6.
        ASSERT_TRUE(
            StepUntil([&] { return Seen<BullBehaviour>(join, id)->hpText->text == c.label; }, 10))
            << c.why << ": the label shows the hit points to come";
        if (c.giverDies) host.In([&] { giver.OnDeath(); });
        if (!c.inAir) fatal();
        EXPECT_TRUE(bull.GetIsJumping()) << c.why;
        ASSERT_TRUE(StepUntil([&] { return !bull.GetIsJumping(); }, 90)) << c.why;
        EXPECT_EQ(bull.GetHealth(), c.landed) << c.why;
        EXPECT_EQ(bull.ogHp, c.landed) << c.why;
        ++column;
    }
}

TEST_F(Bull, BuffsOfAJumpedBullTimeOutAndLeaveItsListsEntirely) {
    struct Case {
        const char* name;
        float value;
        int hp;
        float speed;
        const char* why;
    };
    const Case cases[] = {
        {"S", 0.5f, 4, 1.3f + 1.0f, "a speed buff counts twice on a jumped bull"},
        {"H", 2, 6, 1.3f, "a timed health buff"},
    };
    int column = 0;
    for (const auto& c : cases) {
        auto& bull = Deploy<BullBehaviour>(kBull, Centre(column++, 0), +1);
        const auto record = Record(c.name, c.value, 0.5f);
        host.In([&] { bull.ApplyBuff(record); });
        EXPECT_EQ(bull.GetHealth(), c.hp) << c.why;
        EXPECT_FLOAT_EQ(bull.currSpd, c.speed) << c.why;
        // 0.6 s is 36 frames, a little more than the 30 or so that a record of 0.5 s lasts.
        StepSeconds(0.6);
        EXPECT_EQ(bull.GetHealth(), 4) << c.why << ": back when the time is gone";
        EXPECT_FLOAT_EQ(bull.currSpd, 1.3f) << c.why;
        EXPECT_TRUE(bull.buffs.empty()) << c.why;
        // Both lists have to be empty, since a record left in the held-back list would outlive its
        // time.
        EXPECT_TRUE(bull.supposedToApplyBuff.empty()) << c.why;
    }

    // Records the bull never held change nothing when taken back, jumped or not.
    auto& young = Deploy<BullBehaviour>(kChargingBull, Centre(3, 0), +1, 2);
    auto& old = Deploy<BullBehaviour>(kBull, Centre(4, 0), +1);
    host.In([&] {
        for (auto* b : {&young, &old}) {
            // Each call builds a new record, so neither bull can have held it. The young bull must
            // stay at 0 hit points and not fall below.
            b->RemoveBuff(Record("H", 3, 99999));
            b->RemoveBuff(Record("S", 1, 99999));
        }
    });
    EXPECT_EQ(young.GetHealth(), 0);
    EXPECT_EQ(old.GetHealth(), 4);
    EXPECT_FLOAT_EQ(young.currSpd, 1.5f);
    EXPECT_FLOAT_EQ(old.currSpd, 1.3f);
}

// The bull starts near the far end of the board and arrives with its jump unused and 0 hit points
// of its own, so the base loses 6 for the kind plus 3 for the buff: 20 - 9 = 11.
TEST_F(Bull, ABullThatReachesTheBaseBeforeItsJumpDealsItsKindsHitPointsAndHeldBackBuffs) {
    // The final check counts down from 20, so the base must have its full health before anything
    // is deployed.
    ASSERT_TRUE(StepUntil(
        [&] { return host.In([] { return GameManager::instance->playerTwoHealth; }) == 20; }));
    auto& giver = Deploy(kCapybara, Centre(0, 0), +1);
    auto& bull = Deploy<BullBehaviour>(kChargingBull, Centre(4, 6), +1, 2);
    host.In([&] { bull.ApplyBuff(Record("H", 3, 99999, &giver)); });
    const uint32_t id = bull.netId();
    // Reaching the base removes the bull, so its absence on the host marks the moment to read the
    // base's health.
    ASSERT_TRUE(StepUntil([&] { return Seen<BullBehaviour>(host, id) == nullptr; }, 120));
    EXPECT_EQ(host.In([] { return GameManager::instance->playerTwoHealth; }), 20 - 9);
}

// Walkers are pushed away from the bull's column: with the bull in 2, column 1 goes to 0 and 3 to
// 4. A unit at the edge can only step inward, 0 to 1 and 4 to 3, and one in the bull's own column
// may go either way, so its entry in `to` lists both.
TEST_F(Bull, ALevelThreeBullShovesEveryListedUnitOneLaneSideways) {
    struct Case {
        int bullColumn;
        std::vector<int> from;
        std::vector<std::vector<int>> to;
        const char* why;
    };
    const Case cases[] = {
        {2, {0, 1, 2, 3, 4}, {{1}, {0}, {1, 3}, {4}, {3}}, "bull in the middle column"},
        {0, {0, 1, 4}, {{1}, {2}, {3}}, "bull in the first column"},
    };
    for (const auto& c : cases) {
        std::vector<EntityBaseBehaviour*> walkers;
        for (size_t i = 0; i < c.from.size(); ++i) {
            // Both sides, far from the bull's row, so that nobody meets during the change.
            const bool hostSide = i % 2 == 0;
            walkers.push_back(
                &Deploy(kSheep, Centre(c.from[i], hostSide ? 0 : 7), hostSide ? +1 : -1));
        }
        // Placed in a column next to the bull or at the edge, where a walker would have been
        // shoved.
        auto& still = Deploy(kCapybara, Centre(c.bullColumn == 0 ? 1 : 0, 5), -1);
        // Deployed last, because the shove reaches the units that are already listed at that time.
        Deploy<BullBehaviour>(kStampedeBull, Centre(c.bullColumn, 3), +1, 3);
        // A lane change takes 0.5 s, so after 0.6 s every walker should have settled in its new
        // column.
        StepSeconds(0.6);
        for (size_t i = 0; i < walkers.size(); ++i) {
            const int now = CellOf(*walkers[i]).x;
            EXPECT_NE(std::find(c.to[i].begin(), c.to[i].end(), now), c.to[i].end())
                << c.why << ": unit from column " << c.from[i] << " is in column " << now;
            EXPECT_FALSE(walkers[i]->isChangingLane) << c.why;
        }
        EXPECT_EQ(CellOf(still).x, c.bullColumn == 0 ? 1 : 0)
            << c.why << ": units that do not walk stay";

        // Units left over from this case would be shoved by the next bull as well and could meet
        // the new walkers.
        ClearBoard();
    }
}

}  // namespace
}  // namespace species_test
