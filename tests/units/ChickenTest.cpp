// The chicken on a host and a joining copy: the egg that hatches its chicks and dies, the bucket
// that sends chicks out until it is killed, and chicks that start with a level-3 cow's buffs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SpeciesWorld.h"

namespace species_test {
namespace {

// Runs eggs, buckets and chicks through the shared two-copy fixture: a test sets tuning values,
// deploys units through the referee, steps both copies and counts the chicks in a column on the
// host. Eggs and chicks share one component type and differ by isEgg, so the column is what ties a
// chick to its maker, and units under comparison stand in columns of their own. Tuning must be set
// before a deploy, because a template reads it while it builds a unit. The joining copy is checked
// by looking up the same net id there.
class Chicken : public Species {
protected:
    // The host's chicks that walk in a column.
    std::vector<ChickenBehaviour*> Chicks(int column) {
        std::vector<ChickenBehaviour*> found;
        for (ChickenBehaviour* c : Live<ChickenBehaviour>(host))
            if (!c->isEgg && CellOf(*c).x == column) found.push_back(c);
        return found;
    }
};

TEST_F(Chicken, AnEggCoversItsCellHatchesItsChicksOneAfterAnotherAndDiesAfterTheLast) {
    // Default tuning applies: 3 seconds to hatch, two chicks, 0.4 seconds between them.
    auto& egg = Deploy<ChickenBehaviour>(kEgg, Centre(1, 1), +1);
    const uint32_t id = egg.netId();

    EXPECT_EQ(egg.GetHealth(), 1) << "an egg has 1 hit point whatever its kind's";
    EXPECT_EQ(egg.currSpd, 0);
    // The cover has to show on both copies first, or the empty lists checked after the death would
    // prove nothing.
    ASSERT_TRUE(StepUntil([&] { return !Covered(host).empty() && !Covered(join).empty(); }, 10));
    EXPECT_EQ(Covered(host), (std::vector<Vector2Int>{{1, 1}}))
        << "the egg covers its own cell, once";
    EXPECT_EQ(Covered(join), (std::vector<Vector2Int>{{1, 6}})) << "flipped on the joining copy";

    int frames = 0;
    // The predicate counts its own calls through the comma operator, so frames is the number of
    // polls: 3 s * 60 = 180.
    ASSERT_TRUE(StepUntil(
        [&] { return ++frames, egg.currTimeToHatch == ChickenBehaviour::kHatched; }, 200));
    EXPECT_NEAR(frames, 180, 2) << "hatches after timeToHatch";
    EXPECT_TRUE(Chicks(1).empty()) << "the first chick comes the frame after the hatching";
    StepBoth();
    ASSERT_EQ(Chicks(1).size(), 1u);
    ChickenBehaviour& chick = *Chicks(1).front();
    EXPECT_EQ(chick.GetDirection(), +1);
    // The chick's template is built with the Egg row, whose 2 hit points and speed of 1.6 show up
    // here; only the egg itself is cut to 1.
    EXPECT_EQ(chick.GetHealth(), 2) << "the chicken kind's hit points";
    EXPECT_FLOAT_EQ(chick.currSpd, 1.6f);
    EXPECT_FALSE(chick.isEgg);
    EXPECT_TRUE(Listed(&chick));
    EXPECT_EQ(Animation(Seen<ChickenBehaviour>(join, id)->skeletonAnimation), "hatch");

    frames = 0;
    ASSERT_TRUE(StepUntil([&] { return ++frames, Chicks(1).size() == 2; }, 40));
    // 0.4 s * 60 frames = 24.
    EXPECT_NEAR(frames, 24, 1) << "nextChickenDelay after the first";
    // Only the address is compared, so asking about an egg that has already died is fine.
    EXPECT_FALSE(Listed(&egg)) << "dies with its last chick";
    ASSERT_TRUE(StepUntil([&] { return Seen<ChickenBehaviour>(join, id) == nullptr; }, 10));
    EXPECT_TRUE(StepUntil([&] { return Covered(host).empty() && Covered(join).empty(); }, 5))
        << "its death frees the cell on every copy";
    EXPECT_EQ(chick.GetHealth(), 2) << "chicks never meet their own egg";

    const uint32_t chickId = chick.netId();
    ASSERT_TRUE(StepUntil(
        [&] {
            // Null until the joining copy has the chick, hence the check before its skeleton is
            // read.
            auto* seen = Seen<ChickenBehaviour>(join, chickId);
            return seen && Animation(seen->skeletonAnimation) == "walk";
        },
        70))
        << "a chick walks on every copy";
}

TEST_F(Chicken, EggsHatchOnTimeAndDieOnlyAtTheirLastChick) {
    // made is the number of chicks after one more second, and dies tells whether the egg has left
    // the referee's list by then.
    struct Case {
        float timeToHatch;
        int chicks;
        bool killAfterFirst;
        size_t made;
        bool dies;
        const char* why;
    };
    const Case cases[] = {
        {0, 2, false, 2, true, "timeToHatch 0 hatches in the first host step"},
        {0.5f, 0, false, 0, false, "no chicks: hatches, stays on its cell until killed"},
        {0.5f, 2, true, 1, true, "killed before its last chick: the rest never come"},
    };
    // One column per case, since the board is not cleared and the egg without chicks keeps
    // standing in column 1.
    int column = 0;
    for (const auto& c : cases) {
        tuning.timeToHatch = c.timeToHatch;
        tuning.eggChicks = c.chicks;
        auto& egg = Deploy<ChickenBehaviour>(kEgg, Centre(column, 0), +1);
        int frames = 0;
        ASSERT_TRUE(StepUntil(
            [&] { return ++frames, egg.currTimeToHatch == ChickenBehaviour::kHatched; }, 60))
            << c.why;
        // The counter is already 1 at the first poll, so a timer of 0 is expected at 1 and not at
        // 0; 0.5 s gives 30.
        EXPECT_NEAR(frames, std::max(1.0f, c.timeToHatch * 60), 2) << c.why;
        if (c.killAfterFirst) {
            // The kill must fall between the two chicks, which are 24 frames apart.
            ASSERT_TRUE(StepUntil([&] { return !Chicks(column).empty(); }, 5)) << c.why;
            host.In([&] { egg.OnTakeDamage(1); });
        }
        // Longer than the 0.4 s between chicks, so a second chick that was still due would be out
        // by now.
        StepSeconds(1);
        EXPECT_EQ(Chicks(column).size(), c.made) << c.why;
        EXPECT_EQ(Listed(&egg), !c.dies) << c.why;
        const auto covered = Covered(host);
        // Counts this case's cell instead of comparing the whole list, which may still hold the
        // cell of an earlier egg.
        EXPECT_EQ(std::count(covered.begin(), covered.end(), Vector2Int{column, 0}), c.dies ? 0 : 1)
            << c.why;
        ++column;
    }
}

TEST_F(Chicken, ABucketSendsOutAChickEveryIntervalAndNeverDiesOnItsOwn) {
    tuning.chickenSpawnerInterval = 1;
    auto& bucket = Deploy<ChickenBehaviour>(kBucket, Centre(2, 0), +1, 3);
    const uint32_t id = bucket.netId();
    EXPECT_EQ(bucket.GetHealth(), 12) << "bucketHealth";
    EXPECT_EQ(bucket.currSpd, 0);

    int frames = 0;
    ASSERT_TRUE(StepUntil([&] { return ++frames, Chicks(2).size() == 1; }, 70));
    EXPECT_NEAR(frames, 61, 2) << "the first chick one interval (and a frame) after the set-up";
    // The Bucket row's 3 hit points, not the 2 of the Egg row that the chick's template is built
    // with.
    EXPECT_EQ(Chicks(2).front()->GetHealth(), 3);
    ChickenBehaviour* seen = Seen<ChickenBehaviour>(join, id);
    ASSERT_TRUE(StepUntil([&] { return Animation(seen->skeletonAnimation) == "hatch"; }, 5));
    // The hatch animation lasts 0.6 s, or 36 frames, so 40 are enough.
    ASSERT_TRUE(StepUntil([&] { return Animation(seen->skeletonAnimation) == "idle"; }, 40))
        << "back to idle at the end of the spawn animation";
    EXPECT_EQ(seen->skeletonAnimation->animationState().EndHandlerCount(), 0u)
        << "the handler removed itself";

    frames = 0;
    ASSERT_TRUE(StepUntil([&] { return ++frames, Chicks(2).size() == 3; }, 200));
    // Half an interval after the third chick the fourth is not due yet, so any extra chick would
    // be a surplus one.
    StepSeconds(0.5);
    EXPECT_EQ(Chicks(2).size(), 3u) << "one chick per interval";
    EXPECT_TRUE(Listed(&bucket));
    EXPECT_EQ(bucket.GetHealth(), 12);
    EXPECT_EQ(Covered(host), (std::vector<Vector2Int>{{2, 0}}));
}

TEST_F(Chicken, AChickOfALevelThreeCowsSideStartsWithItsBuffsAndLosesOnlyWhatTheyGave) {
    // Without milk, the cow's blessing is the only source of buffs.
    tuning.MilkGeneratorTimer = 0;
    // The speed record lasts 2 seconds so that it runs out within the test, while the health
    // record outlives it.
    tuning.cowBuffs = {{"H", 99999, 2}, {"S", 2, 0.5f}};
    tuning.timeToHatch = 0.1f;
    tuning.eggChicks = 1;
    // The cow comes first, so the chicks hatch into a side that is already blessed.
    Deploy(kCow, Centre(4, 3), +1, 3);
    Deploy(kEgg, Centre(0, 0), +1);
    Deploy(kEgg, Centre(2, 7), -1);
    ASSERT_TRUE(StepUntil([&] { return Chicks(0).size() == 1 && Chicks(2).size() == 1; }, 30));
    ChickenBehaviour& mine = *Chicks(0).front();
    ChickenBehaviour& theirs = *Chicks(2).front();
    EXPECT_EQ(mine.GetHealth(), 2 + 2) << "the kind's hit points plus the cow's health buff";
    EXPECT_EQ(mine.ogHp, 4);
    EXPECT_FLOAT_EQ(mine.currSpd, 1.6f + 0.5f) << "and the speed buff it holds";
    EXPECT_EQ(theirs.GetHealth(), 2) << "the other side's chick gets nothing";
    EXPECT_TRUE(theirs.buffs.empty());

    const uint32_t mineId = mine.netId(), theirsId = theirs.netId();
    ASSERT_TRUE(StepUntil(
        [&] {
            auto* seen = Seen<ChickenBehaviour>(join, mineId);
            return seen && seen->hpPS->activeSelf() && seen->speedPS->activeSelf();
        },
        10))
        << "a buffed chick re-sends its effects once spawned";
    EXPECT_FALSE(Seen<ChickenBehaviour>(join, theirsId)->hpPS->activeSelf());

    // The speed record runs out: the chick walks at its kind's speed again, not below it.
    ASSERT_TRUE(StepUntil([&] { return mine.buffs.size() == 1; }, 150));
    // 2.1 - 0.5 = 1.6: what the record added is taken off once.
    EXPECT_FLOAT_EQ(mine.currSpd, 1.6f);
    EXPECT_EQ(mine.GetHealth(), 4);
    ASSERT_TRUE(StepUntil(
        [&] { return !Seen<ChickenBehaviour>(join, mineId)->speedPS->activeSelf(); }, 10));
    EXPECT_TRUE(Seen<ChickenBehaviour>(join, mineId)->hpPS->activeSelf());
}

}  // namespace
}  // namespace species_test
