// The host's checks of a joining copy's spawn commands, on their own: what a player can hold and
// what it costs, the levels, the point and its cell, and the budget the deal schedule gives.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "match/AnimalType.h"
#include "match/GridManager.h"
#include "match/SpawnCheck.h"

namespace {

using KindPtr = std::shared_ptr<AnimalType>;

// gtest builds a new fixture for each test, so base cards spent by one test never count against
// the next. Tests that call Check several times do share one budget per sender, so the order of
// their calls matters.
class SpawnChecks : public ::testing::Test {
protected:
    std::vector<KindPtr> kinds;
    GridManager board;
    SpawnCheck check;

    KindPtr Add(const char* name, int level = 1) {
        auto k = std::make_shared<AnimalType>();
        k->name_animal = name;
        // The id is read before the push, so it equals the kind's index in the list. The tests use
        // the bare numbers: 0 Sheep, 1 Capybara, 2 Flock, 3 Cotton Ball, 4 Bull, 5 Charging Bull,
        // 6 Stampede Bull, 7 Wolf. Reordering the Add calls would change what they mean.
        k->entityID = static_cast<int>(kinds.size());
        k->level = k->authoredLevel = level;
        kinds.push_back(k);
        return k;
    }
    // The recipe is stored on the target only; the partner gets no mirrored entry. The method
    // hides the struct of the same name, hence the leading colons in its body.
    static void Recipe(const KindPtr& target, const KindPtr& partner, const KindPtr& result) {
        ::Recipe r;
        r.partner_type = partner;
        r.result_type = result;
        target->recipes_animal.push_back(r);
    }

    SpawnChecks() {
        // The sizes must agree: 7.5 / 1.5 is 5 columns and 12 / 1.5 is 8 rows. The point (-3,
        // 5.25) is the centre of cell (0, 7).
        board.Xboundary = {-3.75f, 3.75f};
        board.Yboundary = {-6, 6};
        board.gridMap = {5, 8};
        board.gridSize = 1.5f;
        // The shipped shapes: one result made two ways, a three-stage line, a kind no one holds.
        const KindPtr sheep = Add("Sheep"), capybara = Add("Capybara"),
                      flock = Add("Flock of Sheep", 2);
        const KindPtr ball = Add("Cotton Ball of Sheeps"), bull = Add("Bull"),
                      charging = Add("Charging Bull", 2);
        const KindPtr stampede = Add("Stampede Bull", 3);
        Add("Wolf");
        Recipe(sheep, sheep, flock);
        Recipe(flock, flock, ball);
        Recipe(sheep, capybara, ball);
        Recipe(bull, bull, charging);
        Recipe(charging, charging, stampede);
        check.Learn(kinds, {{sheep, capybara, bull}, 1.5f, 3});
    }

    // A point of the joining player's own half, in board space.
    static Vector3 Upper(float x = 0) { return {x, 5.25f, 0}; }
};

TEST_F(SpawnChecks, AMergedKindCostsTheFewestBaseCardsOfItsRecipes) {
    // Cotton Ball costs 2 through Sheep and Capybara, not 4 through two Flocks. Stampede Bull is
    // two Charging Bulls of two Bulls each, so 4. Wolf is neither dealt nor the result of a
    // recipe, so it costs 0, as do ids outside the list.
    const int expected[] = {1, 1, 2, 2, 1, 2, 4, 0};
    for (size_t id = 0; id < kinds.size(); ++id)
        EXPECT_EQ(check.CostOf(static_cast<int>(id)), expected[id]) << kinds[id]->Name();
    EXPECT_EQ(check.CostOf(-1), 0);
    EXPECT_EQ(check.CostOf(static_cast<int>(kinds.size())), 0);
}

TEST_F(SpawnChecks, TheScheduleDealsAFirstCardAfterItsDelayThenOneAnInterval) {
    EXPECT_EQ(check.DealtBy(0), 0);
    EXPECT_EQ(check.DealtBy(1.49), 0);
    EXPECT_EQ(check.DealtBy(1.5), 1);
    EXPECT_EQ(check.DealtBy(4.49), 1);
    EXPECT_EQ(check.DealtBy(4.5), 2);
    // 118.5 seconds after the first card hold 39 whole intervals of 3, plus that first card.
    EXPECT_EQ(check.DealtBy(120), 40);
}

struct CheckCase {
    int entityID;
    Vector3 at;
    int level;
    double time;
    const char* reason;  // empty: taken
};

TEST_F(SpawnChecks, EachRefusalNamesItsReason) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    board.coveredGrids = {{0, 7}};
    const CheckCase cases[] = {
        {7, Upper(), 1, 60, "entity id 7 is not a kind a player can hold"},
        {99, Upper(), 1, 60, "entity id 99 is not a kind a player can hold"},
        {0, Upper(), 2, 60, "level 2 is not a level of Sheep"},
        {2, Upper(), 1, 60, "level 1 is not a level of Flock of Sheep"},
        {3, Upper(), 0, 60, "level 0 is not a level of Cotton Ball of Sheeps"},
        {3, Upper(), 24, 60, "level 24 is not a level of Cotton Ball of Sheeps"},
        {0, {0, 5.25f, nan}, 1, 60, "the point is not a number"},
        {0, {inf, 5.25f, 0}, 1, 60, "the point is not a number"},
        {0, {0, -5.25f, 0}, 1, 60, "the point is outside the sender's own half"},
        {0, Upper(-3), 1, 60, "cell (0, 7) is covered"},
        {6, Upper(), 3, 60, ""},
        {3, Upper(), 23, 60, ""},  // 1 + 20 cards dealt + 2 of slack
        {2, Upper(), 2, 60, ""},
    };
    // Each row passes its own copy of the point because Check may move it. The taken rows spend 4
    // + 2 + 2 = 8 base cards of sender 1, far below the 22 allowed at 60 seconds.
    for (const auto& c : cases) {
        Vector3 at = c.at;
        EXPECT_EQ(check.Check(1, c.entityID, at, c.level, c.time, board), c.reason) << c.entityID;
    }
}

TEST_F(SpawnChecks, TheBudgetFollowsTheDealsPerSenderAndATakenPointIsACellCentre) {
    // x -1.4 falls in column 1, whose centre is -1.5, and y 4.6 in row 7, centred at 5.25. The z
    // of 7 is dropped.
    Vector3 at{-1.4f, 4.6f, 7};
    EXPECT_EQ(check.Check(1, 0, at, 1, 0, board), "");
    EXPECT_EQ(at, (Vector3{-1.5f, 5.25f, 0}));
    at = Upper();
    EXPECT_EQ(check.Check(1, 0, at, 1, 0, board), "");
    at = Upper();
    EXPECT_EQ(check.Check(1, 0, at, 1, 0, board), "over the deploy budget (3 base cards, 0 dealt)");
    at = Upper();
    EXPECT_EQ(check.Check(2, 0, at, 1, 0, board), "") << "another sender has a budget of its own";
    at = Upper();
    // Two cards are spent, as the refused third was not charged, so four more make 6. At 10
    // seconds 3 are dealt and the slack of 2 allows only 5; at 13.5 seconds 5 are dealt and 7 are
    // allowed.
    EXPECT_EQ(check.Check(1, 6, at, 3, 10, board),
              "over the deploy budget (6 base cards, 3 dealt)");
    at = Upper();
    EXPECT_EQ(check.Check(1, 6, at, 3, 13.5, board), "")
        << "five cards dealt: room for the Stampede Bull's four";
}

}  // namespace
