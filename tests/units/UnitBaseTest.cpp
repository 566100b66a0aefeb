// The unit base on a host and a joining copy: the server step, meetings, death, base contact and
// the synchronised hit points.
#include <gtest/gtest.h>

#include <vector>

#include "UnitBaseWorld.h"
#include "platform/net/Reader.h"
#include "platform/net/Writer.h"
#include "screens/HpToggle.h"

namespace unitbase_test {
namespace {

using UnitBase = TwoCopies;

// One 0.125 s frame moves a unit by speed * 0.125 along its direction, so speed 2 gives 0.25 and
// speed 1 gives 0.125. With laneChangeSpeed 2 a lane change advances a quarter of the 1.5 cell per
// frame, which is 0.375. These steps are exact in binary, so the positions can be checked frame by
// frame.
TEST_F(UnitBase, ServerStepWalksTheLaneAndChangesLanesWhileWalking) {
    SetFrameTime(0.125);
    // Each in its own lane and far apart, so none meets another.
    PlainUnit& down = Spawn(3, 2, -1, {3, 3, 0});              // joining side: towards -y
    PlainUnit& changer = Spawn(3, 1, +1, {-1.5f, -3, 0});      // one lane to the right
    PlainUnit& still = Spawn(3, 0, +1, {-3, -1, 0});           // never walks, never changes lane
    PlainUnit& twice = Spawn(3, 1, +1, {1.5f, -4.5f, 0});      // a second change halfway
    // ChangeLane has to run inside the host's copy, because only the host steps units as the
    // server.
    host.In([&] {
        changer.ChangeLane(+1);
        still.ChangeLane(+1);
        twice.ChangeLane(+1);
    });
    EXPECT_FALSE(still.isChangingLane);

    // x of the lane change after each frame: unchanged, a quarter, a half, exactly on the target.
    const float expectedX[] = {-1.5f, -1.5f + 0.375f, -1.5f + 0.75f, 0.0f};
    // The first frame still shows the starting x and the fourth lands on the target, so x goes 0,
    // 0.375, 0.75, 1.5 from the start and three quarters never appears.
    for (int frame = 0; frame < 4; ++frame) {
        StepBoth();
        EXPECT_FLOAT_EQ(down.transform().position().y, 3 - 0.25f * (frame + 1)) << "frame " << frame;
        EXPECT_FLOAT_EQ(changer.transform().position().x, expectedX[frame]) << "frame " << frame;
        EXPECT_FLOAT_EQ(changer.transform().position().y, -3 + 0.125f * (frame + 1)) << "walks on";
        EXPECT_EQ(changer.finishedLaneChanges, frame == 3 ? 1 : 0) << "frame " << frame;
        // After two frames the unit has moved one quarter, to 1.875. Restarting there makes the
        // new target 1.875 + 1.5 = 3.375, not the 3.0 of the first change.
        if (frame == 1) host.In([&] { twice.ChangeLane(+1); });  // from x = 1.5 + 0.375
    }
    EXPECT_FALSE(changer.isChangingLane);
    EXPECT_EQ(changer.transform().position().x, 0.0f) << "the change ends exactly on the target";
    EXPECT_EQ(still.transform().position(), (Vector3{-3, -1, 0}));
    // The restarted change needs four frames: two ran in the loop and these are the other two. The
    // abandoned first change must not count as finished.
    StepBoth(2);
    EXPECT_FLOAT_EQ(twice.transform().position().x, 1.5f + 0.375f + kCell)
        << "a change during a change ends one cell from where the unit was";
    EXPECT_EQ(twice.finishedLaneChanges, 1);
}

TEST_F(UnitBase, MeetingsExchangeDamageAtOnceAndTheDeadGoWithSmoke) {
    struct Case { int hostHp, enemyHp; bool hostLives, enemyLives; int left; const char* why; };
    const Case cases[] = {
        {5, 3, true, false, 2, "the enemy dies; 2 left"},
        {3, 3, false, false, 0, "equal hit points: both die"},
        {2, 5, false, true, 3, "the host-side unit dies and still deals its whole 2"},
    };
    float x = -3;
    uint32_t firstSurvivor = 0;
    for (const auto& c : cases) {
        // Stationary units that overlap from the start, one lane per case.
        PlainUnit& mine = Spawn(c.hostHp, 0, +1, {x, -0.3f, 0});
        // The box is half a cell, 0.75 high once the unit is scaled, and the centres are 0.6
        // apart, so the two overlap without walking.
        PlainUnit& enemy = Spawn(c.enemyHp, 0, -1, {x, 0.3f, 0});
        // Ids are kept because a unit that dies is destroyed, after which it can only be looked
        // up, not referred to.
        const uint32_t mineId = mine.netId(), enemyId = enemy.netId();
        if (firstSurvivor == 0) firstSurvivor = mineId;
        // Smoke from earlier cases may still be in the scene, so only the growth in the count
        // belongs to this case.
        const size_t poofsBefore = join.Poofs().size();
        StepBoth(6);
        EXPECT_EQ(host.Unit(mineId) != nullptr, c.hostLives) << c.why;
        EXPECT_EQ(host.Unit(enemyId) != nullptr, c.enemyLives) << c.why;
        EXPECT_EQ(join.Unit(mineId) != nullptr, c.hostLives) << c.why << " (joining copy)";
        EXPECT_EQ(join.Unit(enemyId) != nullptr, c.enemyLives) << c.why << " (joining copy)";
        // When both die, this looks up the enemy's id, finds null and skips the survivor checks.
        if (PlainUnit* survivor = host.Unit(c.hostLives ? mineId : enemyId)) {
            EXPECT_EQ(survivor->GetHealth(), c.left) << c.why;
            EXPECT_EQ(survivor->ogHp, c.left) << c.why << ": deals what it has left";
            EXPECT_TRUE(Listed(survivor)) << c.why;
        }
        // Every death shows smoke on the joining copy, flipped into its view; the host-side
        // unit's comes first.
        const auto poofs = join.Poofs();
        const size_t dead = (c.hostLives ? 0 : 1) + (c.enemyLives ? 0 : 1);
        ASSERT_EQ(poofs.size() - poofsBefore, dead) << c.why;
        if (!c.hostLives) {
            EXPECT_NEAR(poofs[poofsBefore]->transform.position().y, 0.3f, 1e-5) << c.why;
        }
        if (!c.enemyLives) {
            EXPECT_NEAR(poofs.back()->transform.position().y, -0.3f, 1e-5) << c.why;
        }
        x += kCell;
    }

    // The survivor of the first case deals 2 in its next meeting.
    ASSERT_NE(host.Unit(firstSurvivor), nullptr);
    // The survivor still stands at (-3, -0.3) with 2 left, so a unit of 10 placed on it drops to
    // 8. Had it kept dealing its original 5, the result would be 5.
    PlainUnit& next = Spawn(10, 0, -1, {-3, 0.2f, 0});
    StepBoth(3);
    EXPECT_EQ(next.GetHealth(), 8);
}

TEST_F(UnitBase, ANoDamageMeetingIsFoughtOnceWithTwoFightCallsAndSameSidesNeverMeet) {
    // The flag must be set before the network spawn, because OnStartServer reads it to zero ogHp.
    // The meeting then takes 3 from this unit's 4 and nothing from the enemy.
    PlainUnit& mine = Spawn(4, 0, +1, {0, -0.3f, 0}, [](PlainUnit& u) { u.dealsNothing = true; });
    PlainUnit& enemy = Spawn(3, 0, -1, {0, 0.3f, 0});
    PlainUnit& friendA = Spawn(4, 0, +1, {3, -3, 0});
    PlainUnit& friendB = Spawn(4, 0, +1, {3, -2.7f, 0});
    int heard = 0;
    for (int i = 0; i < 10; ++i) {
        StepBoth();
        // The clips are short, so the peak over the frames is kept; a single look at the end could
        // miss them.
        heard = std::max(heard, join.Playing("fight"));
    }
    EXPECT_EQ(mine.GetHealth(), 1);
    EXPECT_EQ(enemy.GetHealth(), 3) << "a unit with ogHp 0 deals nothing";
    EXPECT_EQ(mine.ogHp, 1);
    EXPECT_EQ(enemy.ogHp, 3);
    EXPECT_EQ(heard, 2) << "each unit of the meeting sends its fight call";
    // Nobody has moved, as every speed is 0, so both pairs still overlap during these frames. The
    // friendly pair is only 0.3 apart and has the same direction, which is why it never fights.
    StepBoth(30);
    EXPECT_EQ(mine.encounters, 1) << "overlapping survivors do not fight again";
    EXPECT_EQ(enemy.encounters, 1);
    EXPECT_EQ(friendA.encounters + friendB.encounters, 0);
    EXPECT_EQ(friendA.GetHealth(), 4);
}

TEST_F(UnitBase, AUnitKilledTwiceInOneStepDiesOnce) {
    PlainUnit& unit = Spawn(3, 0, +1, {0, -3, 0});
    const uint32_t id = unit.netId();
    // The joining copy must show the unit first; otherwise its absence later would prove nothing.
    ASSERT_TRUE(StepUntil([&] { return join.Unit(id) != nullptr; }));
    const size_t poofsBefore = join.Poofs().size();
    host.In([&] {
        unit.OnTakeDamage(5);
        unit.OnTakeDamage(5);
    });
    // The unit leaves the referee's list within the damage call itself, before any further frame
    // runs.
    EXPECT_FALSE(Listed(&unit));
    StepBoth(3);
    EXPECT_EQ(join.Unit(id), nullptr);
    EXPECT_EQ(join.Poofs().size() - poofsBefore, 1u);
}

TEST_F(UnitBase, AtTheEnemyBaseTheRefereeTakesTheUnitAndItsOwnBaseIgnoresIt) {
    // The base's health must have reached its starting 20 first, so that the runner's 3 hit points
    // leave exactly 17.
    ASSERT_TRUE(StepUntil([&] { return host.In([] { return GameManager::instance->playerTwoHealth; }) == 20; }));
    // The enemy base begins at y = 6 and the unit's box reaches 0.375 ahead, so contact comes near
    // y = 5.625, about 17 frames away at speed 4.
    PlainUnit& runner = Spawn(3, 4, +1, {0, 4.5f, 0});
    PlainUnit& home = Spawn(3, 0, +1, {1.5f, -5.9f, 0});  // overlaps its own base
    const uint32_t id = runner.netId();
    ASSERT_TRUE(StepUntil([&] { return host.Unit(id) == nullptr; }, 120)) << "the base takes the unit";
    EXPECT_EQ(host.In([] { return GameManager::instance->playerTwoHealth; }), 17);
    EXPECT_TRUE(StepUntil([&] { return join.Unit(id) == nullptr; }));
    EXPECT_EQ(runner.encounters, 0) << "a base is no enemy unit";
    EXPECT_TRUE(Listed(&home));
    EXPECT_EQ(home.GetHealth(), 3);
}

// Follows one unit's hit points from 5 to 3 to 0, comparing the host's object with the joining
// copy's object of the same net id.
TEST_F(UnitBase, HitPointsReachTheJoiningCopyInTheSpawnAndInDeltas) {
    auto [mine, seen] = SpawnSeen(5, 0, +1, {0, -3, 0});
    EXPECT_EQ(seen->GetHealth(), 5) << "full state at the spawn";
    EXPECT_EQ(seen->hpText->text, "5") << "its hook ran on the joining copy";
    EXPECT_EQ(mine->hpText->text, "5") << "and at once on the host";
    StepBoth();
    EXPECT_FLOAT_EQ(seen->transform().localScale.x, kCell) << "the creation step scales to the cell";
    EXPECT_GE(join.Playing("deploy"), 1);

    host.In([&] { mine->OnTakeDamage(2); });
    ASSERT_TRUE(StepUntil([&] { return seen->GetHealth() == 3; }, 30)) << "a delta";
    EXPECT_EQ(seen->hpText->text, "3");

    // The hit-point bar follows the switch on each copy.
    join.In([] { HpToggle::showHp = true; });
    // The bar is checked after a step because the switch is only a flag, which each copy's units
    // pick up while running a frame.
    StepBoth();
    EXPECT_TRUE(seen->hpBar->activeSelf());
    EXPECT_FALSE(mine->hpBar->activeSelf()) << "the switch is this copy's own";
    join.In([] { HpToggle::showHp = false; });
    StepBoth();
    EXPECT_FALSE(seen->hpBar->activeSelf());

    // At 0 the label keeps its last positive number until the unit is gone.
    host.In([&] { mine->OnTakeDamage(3); });
    // Both values are read before another step, while the dead unit's object can still be
    // inspected.
    EXPECT_EQ(mine->GetHealth(), 0);
    EXPECT_EQ(mine->hpText->text, "3");
}

TEST_F(UnitBase, StateIsTheHitPointsAsAVarIntAndADeltaIsTheMaskThenTheValue) {
    PlainUnit& unit = Spawn(5, 0, +1, {0, -3, 0});
    StepBoth(2);  // the spawn's state is sent and the dirty mask cleared
    auto bytes = [&](bool full) {
        net::Writer w;
        unit.OnSerialize(w, full);
        return std::vector<std::byte>(w.Data().begin(), w.Data().end());
    };
    // Expected bytes come from the same Writer, so the test pins the order and kind of the fields,
    // not how a variable-length number is encoded.
    auto expected = [](auto write) {
        net::Writer w;
        write(w);
        return std::vector<std::byte>(w.Data().begin(), w.Data().end());
    };
    EXPECT_EQ(bytes(true), expected([](net::Writer& w) { w.WriteVarInt(5); }));
    EXPECT_EQ(bytes(false), expected([](net::Writer& w) { w.WriteVarULong(0); })) << "nothing changed";
    // Assigning the field marks it dirty, giving mask 1. No frame may run before the bytes are
    // taken, since sending the state would clear the mask; the negative value also covers the
    // sign.
    host.In([&] { unit.currHp = -2; });
    EXPECT_EQ(bytes(false), expected([](net::Writer& w) {
                  w.WriteVarULong(1);
                  w.WriteVarInt(-2);
              }));

    // A joining copy reads what the host writes, hook and all.
    auto [other, seen] = SpawnSeen(9, 0, +1, {1.5f, -3, 0});
    join.In([&] {
        const auto delta = expected([](net::Writer& w) {
            w.WriteVarULong(1);
            w.WriteVarInt(4);
        });
        net::Reader r(delta);
        // Passing false selects the delta form, mask first. The host's unit still has 9, so the 4
        // can only come from these bytes.
        seen->OnDeserialize(r, false);
    });
    EXPECT_EQ(seen->GetHealth(), 4);
    EXPECT_EQ(seen->hpText->text, "4");
    (void)other;
}

}  // namespace
}  // namespace unitbase_test
