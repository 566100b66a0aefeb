// Buff records given to units: what they change, their shared countdown and the effects each copy
// shows.
#include <gtest/gtest.h>

#include "UnitBaseWorld.h"

namespace unitbase_test {
namespace {

using Buffs = TwoCopies;

// The value is cut toward zero: 2.9 on 5 hit points gives 7, and -1.5 gives 4. In the third case 2
// + 5 = 7, the damage leaves 2, and taking 5 away would give -3, so the unit is kept at 1.
TEST_F(Buffs, HealthRecordsAddTheirWholePartAndLosingOneNeverKills) {
    struct Case { int hp; const char* name; float value; int afterApply; int damage; int afterRemove; const char* why; };
    const Case cases[] = {
        {5, "H", 2.9f, 7, 0, 5, "2.9 adds 2 and takes 2 away"},
        {5, "H", -1.5f, 4, 0, 5, "-1.5 adds -1"},
        {2, "H", 5, 7, 5, 1, "2 hit points left lose a record of 5: 1 is kept"},
        {5, "X", 3, 5, 0, 5, "another name changes nothing"},
    };
    float x = -3;
    for (const auto& c : cases) {
        PlainUnit& unit = Spawn(c.hp, 0, +1, {x, -3, 0});
        // Each case's unit stays on the board, so the next one is placed a cell further along.
        x += kCell;
        const auto record = Record(c.name, c.value, Buff::kPermanent);
        host.In([&] { unit.ApplyBuff(record); });
        EXPECT_TRUE(unit.HasBuff(record)) << c.why;
        EXPECT_EQ(unit.GetHealth(), c.afterApply) << c.why;
        EXPECT_EQ(unit.ogHp, c.afterApply) << c.why << ": ogHp follows";
        // Damage falls between giving and taking back, so the removal meets fewer hit points than
        // the record added.
        if (c.damage) host.In([&] { unit.OnTakeDamage(c.damage); });
        host.In([&] { unit.RemoveBuff(record); });
        EXPECT_FALSE(unit.HasBuff(record)) << c.why;
        EXPECT_EQ(unit.GetHealth(), c.afterRemove) << c.why;
        EXPECT_EQ(unit.ogHp, c.afterRemove) << c.why << ": and deals that in its next meeting";
    }
}

// Records are told apart by identity. Giving the same one twice leaves 5 + 2 = 7 and one entry,
// not 9 and two.
TEST_F(Buffs, ARecordIsGivenOnceAndTakingBackOneNotHeldChangesNothing) {
    PlainUnit& mine = Spawn(5, 1, +1, {0, -3, 0});
    PlainUnit& other = Spawn(5, 1, -1, {3, 3, 0});
    const auto health = Record("H", 2, Buff::kPermanent);
    const auto twin = Record("H", 2, Buff::kPermanent);  // equal contents, another record
    host.In([&] {
        mine.ApplyBuff(health);
        mine.ApplyBuff(health);
    });
    EXPECT_EQ(mine.GetHealth(), 7);
    EXPECT_EQ(mine.buffs.size(), 1u);
    EXPECT_FALSE(mine.HasBuff(twin)) << "the very record, not equal contents";
    host.In([&] {
        // If removal compared contents, this would take the real record away and drop the unit to
        // 5.
        mine.RemoveBuff(twin);
        other.RemoveBuff(health);  // the other side never held it
    });
    EXPECT_EQ(mine.GetHealth(), 7);
    EXPECT_EQ(other.GetHealth(), 5);
    EXPECT_FLOAT_EQ(other.currSpd, 1);
}

// The speed record lasts 0.5 s, about 30 frames, while the health record is permanent, so one
// effect has to go out while the other stays lit.
TEST_F(Buffs, SpeedRecordsSpeedUpOnlyWalkersAndEachCopyShowsTheEffects) {
    auto [walker, walkerSeen] = SpawnSeen(5, 1, +1, {0, -3, 0});
    auto [still, stillSeen] = SpawnSeen(5, 0, +1, {3, -3, 0});
    const auto speed = Record("S", 0.5f, 0.5f);
    const auto health = Record("H", 1, Buff::kPermanent);
    const auto stillSpeed = Record("S", 0.5f, Buff::kPermanent);
    host.In([&] {
        walker->ApplyBuff(speed);
        walker->ApplyBuff(health);
        still->ApplyBuff(stillSpeed);
    });
    EXPECT_FLOAT_EQ(walker->currSpd, 1.5f);
    EXPECT_FLOAT_EQ(still->currSpd, 0) << "a unit that does not walk gains no speed";
    EXPECT_TRUE(still->HasBuff(stillSpeed)) << "but holds the record";
    // Gives the change a few frames to reach the joining copy before its effects are checked.
    StepBoth(3);
    EXPECT_TRUE(walkerSeen->speedPS->activeSelf());
    EXPECT_TRUE(walkerSeen->hpPS->activeSelf());
    EXPECT_TRUE(walker->speedPS->activeSelf()) << "the host's own copy shows them too";
    EXPECT_FALSE(stillSeen->speedPS->activeSelf());
    EXPECT_FALSE(stillSeen->hpPS->activeSelf());

    // The speed record runs out: the walker slows again and only the health effect stays.
    ASSERT_TRUE(StepUntil([&] { return !walker->HasBuff(speed); }, 60));
    EXPECT_FLOAT_EQ(walker->currSpd, 1);
    StepBoth(3);
    EXPECT_FALSE(walkerSeen->speedPS->activeSelf());
    EXPECT_TRUE(walkerSeen->hpPS->activeSelf());

    host.In([&] { still->RemoveBuff(stillSpeed); });
    EXPECT_FLOAT_EQ(still->currSpd, 0);
}

// The time left belongs to the record, not to the holder, so every holder's countdown draws on the
// same 6 s. Each unit goes from 5 to 5 + 2 + 1 = 8 and is left with 6 when the shared record goes.
TEST_F(Buffs, OneRecordHeldByThreeUnitsRunsOutThreeTimesAsFastForAllOfThem) {
    PlainUnit* units[] = {&Spawn(5, 0, +1, {-3, -3, 0}), &Spawn(5, 0, +1, {0, -3, 0}),
                          &Spawn(5, 0, +1, {3, -3, 0})};
    const auto shared = Record("H", 2, 6);
    const auto lasting = Record("H", 1, Buff::kPermanent);
    host.In([&] {
        for (PlainUnit* u : units) {
            u->ApplyBuff(shared);
            u->ApplyBuff(lasting);
        }
    });
    // 60 frames a second, three holders each taking a frame time: 6 s last 120 frames.
    int frames = 0;
    // A single holder would need 360 frames, so the bound of 400 lets a wrong rate show up as a
    // wrong count instead of an endless loop.
    while (shared->timeLeft > 0 && frames < 400) {
        for (PlainUnit* u : units) EXPECT_TRUE(u->HasBuff(shared)) << "frame " << frames;
        StepBoth();
        ++frames;
    }
    // A holder whose countdown came before the one that ran the record out finds it gone at its
    // next step.
    StepBoth();
    // One frame of tolerance, since a sum of frame times of 1/60 s need not reach zero exactly.
    EXPECT_NEAR(frames, 120, 1);
    for (PlainUnit* u : units) {
        EXPECT_FALSE(u->HasBuff(shared));
        EXPECT_TRUE(u->HasBuff(lasting));
        EXPECT_EQ(u->GetHealth(), 6);
    }
    EXPECT_EQ(lasting->timeLeft, Buff::kPermanent) << "a lasting record is never counted down";
}

// With no time left, both records still count when given, 5 + 3 + 1 = 9, and last until the next
// step.
TEST_F(Buffs, RecordsThatRanOutCountForOneServerStepWhenGivenAgain) {
    PlainUnit& unit = Spawn(5, 0, +1, {0, -3, 0});
    const auto spent = Record("H", 3, 0);
    const auto alsoSpent = Record("H", 1, 0);  // moves into the first one's place when it goes
    host.In([&] {
        unit.ApplyBuff(spent);
        unit.ApplyBuff(alsoSpent);
    });
    EXPECT_EQ(unit.GetHealth(), 9);
    StepBoth();
    // Both must go in the same step. A countdown loop that moved on after removing the first would
    // skip the one that took its place and leave 6 hit points.
    EXPECT_EQ(unit.GetHealth(), 5);
    EXPECT_TRUE(unit.buffs.empty());
}

// The record refers to its giver without keeping it alive, and its effect does not depend on the
// giver once applied.
TEST_F(Buffs, AHolderKeepsARecordWhoseGiverIsGone) {
    PlainUnit& giver = Spawn(5, 0, +1, {-3, -3, 0});
    PlainUnit& holder = Spawn(5, 0, +1, {3, -3, 0});
    const auto record = Record("H", 2, Buff::kPermanent);
    record->entity = &giver;
    host.In([&] {
        holder.ApplyBuff(record);
        // 10 damage against 5 hit points is fatal; the two frames stepped afterwards let the
        // giver's removal finish.
        giver.OnTakeDamage(10);
    });
    StepBoth(2);
    EXPECT_FALSE(record->entity) << "a giver that is gone reads as none";
    // The holder still has its 5 + 2 = 7 hit points, so the giver's death took nothing back.
    EXPECT_TRUE(holder.HasBuff(record));
    EXPECT_EQ(holder.GetHealth(), 7);
}

}  // namespace
}  // namespace unitbase_test
