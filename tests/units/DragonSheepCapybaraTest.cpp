// The dragon, the sheep and the capybara on a host and a joining copy: the two special exchanges,
// the sheep's level bonus, the dragon's forced hatching and the capybara's cell.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "SpeciesWorld.h"

namespace species_test {
namespace {

using DragonSheepCapybara = Species;

// A dragon of 6 meeting a ball of 8 loses 8 / 2 = 4 and keeps 2, while the ball takes 6 * 2 = 12
// and dies. An ordinary fight subtracts each from the other, so 8 against 6 leaves 2 as well. As
// both can end on the same number, ogHp and the fight sound are what tell them apart.
TEST_F(DragonSheepCapybara, DragonAndBallExchangeHalfAgainstDoubleWhicheverSideResolves) {
    // Who stands on the host's side; `plain` puts the kind on a unit without a species of its own.
    struct Side {
        int kind;
        int hp;
        bool plain;
    };
    struct Case {
        Side host, join;
        int hostLeft, joinLeft;  // 0: dead
        // 6 after a special exchange, the dragon's untouched value; 2 after an ordinary fight,
        // where ogHp falls to what is left.
        int survivorOgHp;
        // The most fight sounds heard at one time on the joining copy: one for an ordinary fight,
        // none for a special exchange.
        int fightCalls;
        const char* why;
    };
    // Halves round down: a ball of 1 costs the dragon 1 / 2 = 0.
    const Case cases[] = {
        {{kDragon, 6, false},
         {kBall, 8, false},
         2,
         0,
         6,
         0,
         "host dragon: loses half the ball's, deals double"},
        {{kBall, 8, false},
         {kDragon, 6, false},
         0,
         2,
         6,
         0,
         "host ball: the sheep's rule gives the same"},
        {{kDragon, 6, false},
         {kBall, 8, true},
         2,
         0,
         6,
         0,
         "the dragon knows the ball by its kind alone"},
        {{kBall, 8, true},
         {kDragon, 6, false},
         2,
         0,
         2,
         1,
         "a ball kind without the sheep fights ordinarily"},
        {{kSheep, 8, false},
         {kDragon, 6, false},
         2,
         0,
         2,
         1,
         "a sheep that lists no dragon fights ordinarily"},
        {{kBall, 1, false},
         {kDragon, 6, false},
         0,
         6,
         6,
         0,
         "a ball of 1 takes nothing off the dragon"},
        {{kDragon, 6, false}, {kBall, 1, false}, 6, 0, 6, 0, "the same, resolved by the dragon"},
    };
    for (int id : {kDragon, kBall, kSheep})
        HostKind(id).speed_animal = 0;  // they stand where they meet
    for (const auto& c : cases) {
        auto place = [&](const Side& s, int direction, float y) -> EntityBaseBehaviour& {
            // Written to the shared kind before the unit is made. The value outlives the case, so
            // every case sets the hit points of both its kinds.
            HostKind(s.kind).hp_animal = s.hp;
            if (!s.plain) return Deploy(s.kind, {0, y, 0}, direction);
            // A plain unit gets the ball's kind but has no list of dragon types, so it cannot
            // start the special exchange itself.
            const auto kind = kinds[0][s.kind];
            return Spawn(0, 0, direction, {0, y, 0}, [&](PlainUnit& u) { u.ChangeData(kind); });
        };
        EntityBaseBehaviour& mine = place(c.host, +1, -0.3f);
        EntityBaseBehaviour& theirs = place(c.join, -1, 0.3f);
        // One of the two dies in the fight, so the ids are kept and both units are looked up again
        // afterwards.
        const uint32_t mineId = mine.netId(), theirsId = theirs.netId();
        int heard = 0;
        for (int i = 0; i < 10; ++i) {
            StepBoth();
            // Keeps the peak over the ten frames, since the frame in which the sound starts on the
            // joining copy is not fixed.
            heard = std::max(heard, join.Playing("fight"));
        }
        auto* mineNow = Seen<EntityBaseBehaviour>(host, mineId);
        auto* theirsNow = Seen<EntityBaseBehaviour>(host, theirsId);
        // A dead unit is no longer found and counts as 0.
        EXPECT_EQ(mineNow ? mineNow->GetHealth() : 0, c.hostLeft) << c.why;
        EXPECT_EQ(theirsNow ? theirsNow->GetHealth() : 0, c.joinLeft) << c.why;
        if (auto* survivor = mineNow ? mineNow : theirsNow) {
            EXPECT_EQ(survivor->ogHp, c.survivorOgHp)
                << c.why << ": a special exchange leaves ogHp as it was";
        }
        EXPECT_EQ(heard, c.fightCalls) << c.why;
        ClearBoard();
        StepSeconds(1.1);  // the fight sounds end
    }
}

TEST_F(DragonSheepCapybara, SheepGainTwoHitPointsALevelFromLevelThree) {
    HostKind(kSheep).speed_animal = 0;
    // From level 3 the bonus is 2 * (level - 2) on top of 3: level 5 gives 3 + 6 = 9.
    const int expected[] = {3, 3, 5, 7, 9};
    std::vector<uint32_t> ids;
    for (int level = 1; level <= 5; ++level) {
        auto& sheep = Deploy(kSheep, Centre(level - 1, 0), +1, level);
        EXPECT_EQ(sheep.GetHealth(), expected[level - 1]) << "level " << level;
        EXPECT_EQ(sheep.ogHp, expected[level - 1]) << "level " << level;
        ids.push_back(sheep.netId());
    }
    ASSERT_TRUE(StepUntil([&] { return Seen<SheepBehaviour>(join, ids.back()) != nullptr; }));
    for (int level = 1; level <= 5; ++level)
        EXPECT_EQ(Seen<SheepBehaviour>(join, ids[level - 1])->GetHealth(), expected[level - 1])
            << "the spawn carries the bonus, level " << level;

    // However large the level, the hit points stay a number an int holds.
    auto& huge = Deploy(kSheep, Centre(0, 1), +1, std::numeric_limits<int>::max());
    EXPECT_EQ(huge.GetHealth(), std::numeric_limits<int>::max());
}

class DragonHatching : public Species {
protected:
    size_t ChicksIn(int column) {
        size_t n = 0;
        for (ChickenBehaviour* c : Live<ChickenBehaviour>(host))
            n += !c->isEgg && CellOf(*c).x == column;
        return n;
    }
};

TEST_F(DragonHatching, ADragonForcesTheEggsOfItsOwnSideOnly) {
    tuning.timeToHatch = 3;
    auto& waiting = Deploy<ChickenBehaviour>(kEgg, Centre(0, 0), +1);
    auto& otherSide = Deploy<ChickenBehaviour>(kEgg, Centre(4, 7), -1);
    // Units already deployed keep the 3 seconds they were built with; the egg made next gets 0.1.
    tuning.timeToHatch = 0.1f;
    auto& pending = Deploy<ChickenBehaviour>(kEgg, Centre(1, 0), +1);
    auto& bucket = Deploy<ChickenBehaviour>(kBucket, Centre(3, 0), +1, 3);
    auto& dueBucket = Deploy<ChickenBehaviour>(kBucket, Centre(3, 1), +1, 3);
    // Stops in the 0.4 s gap between its two chicks, so the dragon arrives while a routine is
    // still pending.
    ASSERT_TRUE(StepUntil([&] { return pending.numChickenSpawn == 1; }, 30))
        << "one chick out, one to come";

    float bucketBefore = 0;
    host.In([&] {
        // Read with no step before the dragon's deploy, so the difference checked below is the
        // dragon's doing alone.
        bucketBefore = bucket.currChickenSpawnerInterval;
        dueBucket.currChickenSpawnerInterval = 0.001f;  // one frame time ends it
    });
    Deploy(kDragon, Centre(2, 0), +1);
    EXPECT_EQ(waiting.currTimeToHatch, ChickenBehaviour::kHatched)
        << "an unhatched egg hatches at once";
    // At most 30 frames, half a second, have gone from its 3 seconds.
    EXPECT_GT(otherSide.currTimeToHatch, 2.5f) << "the other side's egg is left alone";
    EXPECT_NEAR(bucket.currChickenSpawnerInterval, bucketBefore - 1.0f / 60, 1e-4)
        << "a bucket loses a frame time";
    // The countdown has restarted from the full interval of 4.
    EXPECT_FLOAT_EQ(dueBucket.currChickenSpawnerInterval, 4)
        << "and sends a chick when that ends its countdown";

    StepBoth(2);
    // One chick from before plus one from the forced set makes two, the egg's full number.
    EXPECT_EQ(ChicksIn(1), 2u) << "a second set began; the egg's count still ends it";
    EXPECT_FALSE(Listed(&pending));
    EXPECT_EQ(ChicksIn(3), 1u) << "only the due bucket sent one";
    // Longer than the 0.4 s between chicks, so a routine that outlived its egg would show up as a
    // third chick.
    StepSeconds(0.5);
    EXPECT_EQ(ChicksIn(1), 2u) << "the pending routines ended with the egg";
    EXPECT_EQ(ChicksIn(0), 2u);
    EXPECT_FALSE(Listed(&waiting));
    EXPECT_TRUE(Listed(&otherSide));
    EXPECT_NE(otherSide.currTimeToHatch, ChickenBehaviour::kHatched);
}

TEST_F(DragonSheepCapybara, ACapybaraFreesItsCellAtDeathAndOtherStationaryUnitsDoNot) {
    // Only the speed changes; the kind's stationary flag stays false, and the sheep covers its
    // cell all the same.
    HostKind(kSheep).speed_animal = 0;
    struct Case {
        int kind;
        bool frees;
        const char* why;
    };
    const Case cases[] = {{kCapybara, true, "capybara"},
                          {kSheep, false, "a sheep that stands still"}};
    int column = 0;
    for (const auto& c : cases) {
        auto& unit = Deploy(c.kind, Centre(column, 2), +1);
        ASSERT_TRUE(
            StepUntil([&] { return Covered(host).size() == 1 && Covered(join).size() == 1; }, 5))
            << c.why;
        // Row 2 shows as 7 - 2 = 5.
        EXPECT_EQ(Covered(join), (std::vector<Vector2Int>{{column, 5}})) << c.why;
        host.In([&] { unit.OnTakeDamage(100); });
        StepBoth(3);
        EXPECT_EQ(Covered(host).empty(), c.frees) << c.why;
        EXPECT_EQ(Covered(join).empty(), c.frees) << c.why;
        // Empties the host's list of covered cells too, so the next case starts counting from 0.
        ClearBoard();
        ++column;
    }
}

}  // namespace
}  // namespace species_test
