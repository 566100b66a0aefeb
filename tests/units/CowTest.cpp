// The cow on a host and a joining copy: where its milk is laid, who takes it, and the level-3
// cow's blessing of its whole side with its removal at the cow's death.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SpeciesWorld.h"

namespace species_test {
namespace {

// Checks milk from two sides: the host's list of milk cells, and the milk objects that each copy
// shows, turned back into board cells. Cows are deployed with a short milking timer, the copies
// are stepped past the countdown and the animation, and the two views are compared after sorting.
// Other units are then dropped or walked onto the milk to see who gains its buffs. Tests of the
// level-3 blessing set the timer to 0, so that buffs can come from the cow's presence alone.
class Cow : public Species {
protected:
    void SetUp() override {
        // Half a second in place of the default 6 keeps the tests short; a test may still change
        // it before a deploy.
        tuning.MilkGeneratorTimer = 0.5f;
        Species::SetUp();
    }
    // Orders by column and then by row, so comparisons do not depend on the order in which milk
    // was laid or found.
    static std::vector<Vector2Int> Sorted(std::vector<Vector2Int> cells) {
        std::sort(cells.begin(), cells.end(),
                  [](Vector2Int a, Vector2Int b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        return cells;
    }
    // The cells of the milk objects this copy shows, in board space.
    std::vector<Vector2Int> MilkObjects(Copy& copy) {
        std::vector<Vector2Int> cells;
        for (Consumeable* m : Live<Consumeable>(copy)) {
            Vector2Int c = CellOf(*m);
            // Milk shown in row 5 lies in board row 2. Milk laid in row 8 shows in row -1 and
            // comes back as 7 + 1 = 8, which works because CellOf rounds down.
            if (&copy == &join) c.y = 7 - c.y;  // the joining copy shows the board flipped
            cells.push_back(c);
        }
        return Sorted(cells);
    }
};

TEST_F(Cow, MilkIsLaidOnFreeCellsAtTheOffsetsTowardsTheEnemy) {
    struct Case {
        Vector2Int cow;
        int direction;
        std::vector<Vector2Int> offsets;
        float timer;
        std::vector<Vector2Int> milk;
        const char* why;
    };
    // An offset's row counts in the cow's direction: {0, 1} from {2, 1} with +1 gives {2, 2}, and
    // from {1, 6} with -1 gives {1, 5}. All cases share one board, so their cells are chosen not
    // to collide.
    const Case cases[] = {
        {{2, 1},
         +1,
         {{0, 1}, {-1, 1}, {1, 1}},
         0.5f,
         {{1, 2}, {2, 2}, {3, 2}},
         "host side: rows towards +y"},
        {{1, 6},
         -1,
         {{0, 1}, {-1, 1}, {1, 1}},
         0.5f,
         {{0, 5}, {1, 5}, {2, 5}},
         "joining side: rows towards -y"},
        {{0, 3}, +1, {{-1, 1}, {0, 1}}, 0.5f, {{0, 4}}, "a column off the board is skipped"},
        {{4, 3}, +1, {{0, 0}, {1, 0}}, 0.5f, {}, "the cow's own cell is covered"},
        {{2, 7}, +1, {{0, 1}}, 0.5f, {{2, 8}}, "a row off the board is not tested"},
        {{0, 0}, +1, {{1, 1}, {1, 1}}, 0.5f, {{1, 1}}, "two offsets naming one cell lay one milk"},
        {{3, 4},
         +1,
         {{0, 1}, {0, 2}},
         0.5f,
         {{3, 6}},
         "a cell covered by a stationary unit is skipped"},
        {{4, 0}, +1, {{0, 1}}, 0, {}, "a timer of 0 never milks"},
    };
    Deploy(kCapybara, Centre(3, 5), +1);  // the stationary unit of the last but one case
    std::vector<Vector2Int> all;
    for (const auto& c : cases) {
        tuning.MilkSpawnCoordinate = c.offsets;
        tuning.MilkGeneratorTimer = c.timer;
        const auto before = Milk();
        auto& cow = Deploy<CowBehaviour>(kCow, Centre(c.cow.x, c.cow.y), c.direction);
        // 1.4 s is 84 frames: 30 for the countdown, 48 for the animation and 6 to spare.
        StepSeconds(0.5 + 0.8 + 0.1);  // the countdown, then the milking animation
        const auto now = Milk();
        // New milk is taken from the tail of the list. That holds because nothing is picked up
        // here, and because earlier cows, which still milk, find their cells already filled.
        const std::vector<Vector2Int> laid(now.begin() + static_cast<long>(before.size()),
                                           now.end());
        EXPECT_EQ(Sorted(laid), Sorted(c.milk)) << c.why;
        EXPECT_FALSE(cow.isDoingAnim) << c.why;
        all.insert(all.end(), c.milk.begin(), c.milk.end());
    }
    // Each milk stands at the centre of its cell; the joining copy shows each beside its cow.
    EXPECT_EQ(MilkObjects(host), Sorted(all));
    EXPECT_TRUE(StepUntil([&] { return MilkObjects(join) == Sorted(all); }, 10));

    // More milkings lay nothing where milk already lies.
    StepSeconds(2.5);
    EXPECT_EQ(Sorted(Milk()), Sorted(all));
}

TEST_F(Cow, AUnitOfTheCowsSideTakesTheMilkOnceAndTheOtherSideWalksThrough) {
    tuning.cowBuffs = {{"H", 99999, 2}, {"S", 99999, 0.5f}};  // none runs out during the test
    auto& cow = Deploy<CowBehaviour>(kCow, Centre(2, 1), +1);
    StepSeconds(1.4);
    // These three cells are used up in turn: column 3 by the taker, column 2 by the holder and
    // column 1 by the last pair.
    ASSERT_EQ(Sorted(Milk()), (std::vector<Vector2Int>{{1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(Animation(cow.skeletonAnimation), "idle") << "idle again after the milking";
    // Both numbers are raised: the running countdown and the interval it restarts from. Otherwise
    // new milk would fill the cells as they are emptied.
    host.In([&] { cow.currentMilkGenerator = cow.MilkGeneratorTimer = 1000; });  // no more milk

    // Dropped on a cell with milk, a unit takes it at once.
    auto& taker = Deploy(kSheep, Centre(3, 2), +1);
    StepBoth(3);
    EXPECT_EQ(taker.GetHealth(), 3 + 2);
    EXPECT_FLOAT_EQ(taker.currSpd, 1.0f + 0.5f);
    EXPECT_EQ(Sorted(Milk()), (std::vector<Vector2Int>{{1, 2}, {2, 2}}));
    EXPECT_TRUE(StepUntil([&] { return MilkObjects(join).size() == 2; }, 10))
        << "gone from every copy";

    // One that already holds every buff still takes it, and gains nothing.
    auto& holder = Deploy(kSheep, Centre(2, 0), +1);
    // Hands over the cow's own records, the same ones its milk gives, so the milk has nothing new
    // for this unit.
    host.In([&] {
        for (const auto& b : cow.applyBuffs) holder.ApplyBuff(b);
    });
    ASSERT_TRUE(StepUntil([&] { return Milk().size() == 1; }, 150)) << "walks into the milk ahead";
    // 3 + 2 = 5; taking the milk's health record a second time would make it 7.
    EXPECT_EQ(holder.GetHealth(), 5);
    EXPECT_EQ(holder.buffs.size(), 2u);

    // An enemy walks through the last milk without effect.
    auto& enemy = Deploy(kSheep, Centre(1, 4), -1);
    // Once below the centre of row 1 the enemy has crossed the milk in row 2.
    ASSERT_TRUE(StepUntil([&] { return enemy.transform().position().y < Centre(1, 1).y; }, 400));
    EXPECT_EQ(Milk(), (std::vector<Vector2Int>{{1, 2}}));
    EXPECT_EQ(enemy.GetHealth(), 3);
    EXPECT_TRUE(enemy.buffs.empty());

    // Two units touching it in one step: the first takes all.
    HostKind(kSheep).speed_animal = 0;
    auto& one = Deploy(kSheep, Centre(1, 2), +1);
    auto& two = Deploy(kSheep, Centre(1, 2), +1);
    StepBoth(3);
    EXPECT_TRUE(Milk().empty());
    // The cow has two records. Either sheep may be the one that gets them, so the sum is checked,
    // and then that they were not shared out.
    EXPECT_EQ(one.buffs.size() + two.buffs.size(), 2u) << "one unit's worth of buffs";
    EXPECT_TRUE(one.buffs.empty() || two.buffs.empty());
}

TEST_F(Cow, MilkOfADeadCowStaysInertAndTheCowFreesItsCell) {
    auto& cow = Deploy<CowBehaviour>(kCow, Centre(0, 2), +1);
    StepSeconds(1.4);
    // The cow stands in column 0, so its offset to the left is off the board and only two milks
    // are laid.
    ASSERT_EQ(Sorted(Milk()), (std::vector<Vector2Int>{{0, 3}, {1, 3}}));
    // Waits for the cover on both copies, so that the empty lists after the death mean the cell
    // was freed.
    ASSERT_TRUE(
        StepUntil([&] { return Covered(host).size() == 1 && Covered(join).size() == 1; }, 5));
    host.In([&] { cow.OnTakeDamage(100); });
    EXPECT_TRUE(StepUntil([&] { return Covered(host).empty() && Covered(join).empty(); }, 5))
        << "the cow's death frees its cell on every copy";

    auto& unit = Deploy(kSheep, Centre(1, 3), +1);
    StepBoth(3);
    EXPECT_EQ(unit.GetHealth(), 3) << "nothing reaches a cow that is gone";
    EXPECT_TRUE(unit.buffs.empty());
    EXPECT_EQ(MilkObjects(host).size(), 2u) << "the milk stays on the board";
    EXPECT_EQ(Milk().size(), 2u);
}

TEST_F(Cow, ALevelThreeCowBlessesItsWholeSideWhileItLives) {
    tuning.MilkGeneratorTimer = 0;
    tuning.cowBuffs = {{"H", 99999, 2}, {"S", 99999, 0.5f}};
    // Deployed before any level-3 cow, so its buffs can only come from a cow set up later.
    auto& early = Deploy(kSheep, Centre(0, 0), +1);
    auto& enemy = Deploy(kSheep, Centre(4, 7), -1);
    auto& plainCow = Deploy<CowBehaviour>(kCow, Centre(1, 1), +1, 2);
    EXPECT_EQ(early.GetHealth(), 3) << "a level-2 cow gives buffs only through milk";

    auto& sacred = Deploy<CowBehaviour>(kCow, Centre(2, 1), +1, 3);
    EXPECT_EQ(early.GetHealth(), 5) << "units on the board get the buffs at the set-up";
    EXPECT_FLOAT_EQ(early.currSpd, 1.5f);
    EXPECT_EQ(sacred.GetHealth(), 5 + 2) << "the cow holds its own buffs through its own spawn";
    EXPECT_FLOAT_EQ(sacred.currSpd, 0) << "a speed buff leaves a speed of 0";
    EXPECT_EQ(plainCow.GetHealth(), 5 + 2);
    EXPECT_EQ(enemy.GetHealth(), 3) << "the other side gets nothing";

    auto& late = Deploy(kSheep, Centre(3, 0), +1);
    auto& lateEnemy = Deploy(kSheep, Centre(3, 7), -1);
    EXPECT_EQ(late.GetHealth(), 5) << "units deployed later get them";
    EXPECT_EQ(lateEnemy.GetHealth(), 3);

    auto& second = Deploy<CowBehaviour>(kCow, Centre(4, 1), +1, 3);
    EXPECT_EQ(early.GetHealth(), 7) << "a second cow gives its own records";
    // 1.0 + 0.5 + 0.5: the two cows hold separate records, so the same buff names add up.
    EXPECT_FLOAT_EQ(early.currSpd, 2.0f);
    EXPECT_EQ(early.buffs.size(), 4u);
    const uint32_t earlyId = early.netId();
    ASSERT_TRUE(StepUntil(
        [&] {
            auto* seen = Seen<SheepBehaviour>(join, earlyId);
            return seen && seen->hpPS->activeSelf() && seen->speedPS->activeSelf();
        },
        10));

    // The three living cows; the walking sheep cover no cell.
    ASSERT_TRUE(StepUntil([&] { return Covered(host).size() == 3; }, 5));
    host.In([&] { sacred.OnTakeDamage(100); });
    // 7 - 2 = 5: only the dead cow's records go, and the second cow's two stay.
    EXPECT_EQ(early.GetHealth(), 5) << "its death takes its records back from the board";
    EXPECT_FLOAT_EQ(early.currSpd, 1.5f);
    EXPECT_EQ(early.buffs.size(), 2u);
    EXPECT_EQ(enemy.GetHealth(), 3) << "units that never held them keep their numbers";
    // Its own 5, plus 2 from the first cow at its spawn, plus 2 from itself, minus the 2 that went
    // with the first cow.
    EXPECT_EQ(second.GetHealth(), 5 + 2 + 2 - 2);
    auto& after = Deploy(kSheep, Centre(0, 3), +1);
    // 3 + 2; the level-2 cow is alive too but adds nothing.
    EXPECT_EQ(after.GetHealth(), 5) << "only the living cow still blesses new units";
    EXPECT_TRUE(
        StepUntil([&] { return Covered(host).size() == 2 && Covered(join).size() == 2; }, 5));
}

}  // namespace
}  // namespace species_test
