// The unit synchroniser: the joining copy shows board space flipped top to bottom.
#include <gtest/gtest.h>

#include <algorithm>

#include "UnitBaseWorld.h"
#include "platform/net/Clock.h"

namespace unitbase_test {
namespace {

// Spawns a unit on the host and compares its position with that of its counterpart on the joining
// copy. With bounds of -4 and 6 the shown y is -4 + 6 - y, or 2 - y, so a mere change of sign
// would not pass. The set-up puts the same bounds on both copies, after the base has prepared
// them. Sync gives access to the synchroniser's inner steps, so a test can read a position back or
// feed in its own snapshots.
class FlippedView : public TwoCopies {
protected:
    void SetUp() override {
        TwoCopies::SetUp();
        // An asymmetric board shows the flip's two bounds at work.
        for (Copy* c : {&host, &join})
            c->In([] { GridManager::instance->Yboundary = {-4, 6}; });
    }
    OpenEntityTransform& Sync(PlainUnit* unit) { return *unit->node().Get<OpenEntityTransform>(); }
};

TEST_F(FlippedView, TheJoiningCopyShowsYFlippedBetweenTheBoardsBounds) {
    struct Case { Vector3 board; float shownY; const char* why; };
    // With the sum of the bounds at 2: 2 - (-3) = 5, 2 - 1 = 1 and 2 - 5.5 = -3.5. The x value
    // passes through unchanged.
    const Case cases[] = {
        {{-1.5f, -3, 0}, 5, "low on the board: high in the joining view"},
        {{1.5f, 1, 0}, 1, "the middle stays"},
        {{3, 5.5f, 0}, -3.5f, "high on the board: low in the joining view"},
    };
    for (const auto& c : cases) {
        auto [unit, seen] = SpawnSeen(3, 0, +1, c.board);
        StepBoth(3);
        EXPECT_EQ(unit->transform().position(), c.board) << c.why << ": the host shows board space";
        EXPECT_FLOAT_EQ(seen->transform().position().y, c.shownY) << c.why;
        EXPECT_FLOAT_EQ(seen->transform().position().x, c.board.x) << c.why;
        // The structured binding is captured through a new name, because C++17 lambdas cannot
        // capture one directly.
        join.In([&, s = seen] {
            EXPECT_FLOAT_EQ(Sync(s).ReadPosition().y, c.board.y) << c.why << ": read back in board space";
        });
    }
}

TEST_F(FlippedView, EachPlayerSeesTheirOwnUnitsWalkUp) {
    auto [mine, mineSeen] = SpawnSeen(3, 1, +1, {-3, -3, 0});
    auto [theirs, theirsSeen] = SpawnSeen(3, 1, -1, {3, 5, 0});
    // Lets both units get moving on the joining copy before the first reading.
    StepBoth(10);
    const float mineBefore = mineSeen->transform().position().y;
    const float theirsBefore = theirsSeen->transform().position().y;
    StepBoth(30);
    EXPECT_GT(mine->transform().position().y, -3) << "a host unit walks up on the host";
    EXPECT_LT(mineSeen->transform().position().y, mineBefore) << "and down on the joining copy";
    EXPECT_LT(theirs->transform().position().y, 5) << "a joining-player unit walks down in board space";
    EXPECT_GT(theirsSeen->transform().position().y, theirsBefore) << "and up in its player's view";
}

TEST_F(FlippedView, BlendingTwoFlippedSnapshotsIsFlippingTheBlend) {
    auto [unit, seen] = SpawnSeen(3, 0, +1, {0, -2, 0});
    join.In([&, s = seen] {
        auto& sync = Sync(s);
        // The joining copy shows the past, bufferTime behind the clock. Snapshots half a second to
        // either side of that moment make the blend factor 0.5.
        const double shown = net::Clock::Now() - sync.bufferTime();
        sync.snapshots() = {{shown - 0.5, {0, 0, 0}, 0, {1, 1, 1}}, {shown + 0.5, {0, 2, 0}, 0, {1, 1, 1}}};
        sync.ClientStep();
        EXPECT_NEAR(s->transform().position().y, 1, 1e-4) << "halfway between 0 and 2, flipped";
    });
    (void)unit;
}

TEST_F(FlippedView, AfterAPauseTheCorrectionStaysOnTheFlippedPath) {
    auto [unit, seen] = SpawnSeen(3, 0, +1, {0, -3, 0});
    StepBoth(30);  // standing still: the host sends nothing
    ASSERT_FLOAT_EQ(seen->transform().position().y, 5);
    host.In([&, u = unit] { u->transform().SetPosition({0, -2, 0}); });
    // The board moves from -3 to -2, so the view must go from 5 to 4 and stay between them. A
    // frame that mixed in an unflipped value, such as -2, would fall below 4.
    for (int i = 0; i < 30; ++i) {
        StepBoth();
        const float y = seen->transform().position().y;
        EXPECT_GE(y, 4 - 1e-4) << "frame " << i << ": no slide from the wrong side";
        EXPECT_LE(y, 5 + 1e-4) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(seen->transform().position().y, 4);
}

TEST_F(FlippedView, OutsideAMatchAndOnTheFixedStepPathPositionsShowUnflipped) {
    // This template moves its unit in the fixed step, so the two units differ in their path and x
    // but start at the same y.
    auto [fixed, fixedSeen] = SpawnSeen(3, 0, +1, {-3, -3, 0}, {}, "FixedStepUnit");
    auto [plain, plainSeen] = SpawnSeen(3, 0, +1, {3, -3, 0});
    StepBoth(5);
    EXPECT_FLOAT_EQ(fixedSeen->transform().position().y, -3) << "the fixed-step path is the base's";
    EXPECT_FLOAT_EQ(plainSeen->transform().position().y, 5);

    // Removes the referee on the joining copy only; the host goes on sending.
    join.In([&] { join.engine.Destroy(GameManager::instance->node()); });
    // A new position has to be sent for the change to show: -2.5 arrives as it is, where a flip
    // would give 4.5.
    host.In([&, u = plain] { u->transform().SetPosition({3, -2.5f, 0}); });
    StepBoth(20);
    EXPECT_FLOAT_EQ(plainSeen->transform().position().y, -2.5f) << "no referee: no flip";
    (void)fixed;
}

}  // namespace
}  // namespace unitbase_test
