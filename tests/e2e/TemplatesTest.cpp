// The authored templates as both copies build them: every kind's unit carries its kind and its
// species on the host and on the joining copy, chicks hatch on both, and milk lies beside its cow
// in both views.
#include <gtest/gtest.h>

#include <typeinfo>

#include "GameCopies.h"
#include "platform/net/Network.h"
#include "platform/net/Server.h"
#include "units/BullBehaviour.h"
#include "units/CapybaraBehaviour.h"
#include "units/ChickenBehaviour.h"
#include "units/Consumeable.h"
#include "units/CowBehaviour.h"
#include "units/DragonBehaviour.h"
#include "units/SheepBehaviour.h"

namespace e2e {
namespace {

// Spawns units straight through the host's referee, without cards, and checks what the joining
// copy makes of them. SetUp brings both copies into a match with dealing stopped, and each test
// then spawns on the host and steps both copies until the result shows on the joining one. Units
// are matched across the copies by their net id, kinds by name, and positions by mirroring y.
class Templates : public MemoryMatch {
protected:
    void SetUp() override {
        Start();
        // Start can fail inside its own body, and then there is no match whose dealing could be
        // stopped.
        if (HasFatalFailure()) return;
        host->StopDealing();
        join->StopDealing();
    }
    // Spawns as the server does, inside the host's scope, at the centre of a board cell. A dir of
    // 1 sends the unit towards higher rows, away from the host's own base.
    engine::Ref<engine::Node> SpawnOnHost(int entityID, Vector2Int cell, int dir, int level) {
        auto s = host->Enter();
        return host->Referee()->SpawnEntity(entityID, host->Board()->GetCellCentre(cell), dir,
                                            level);
    }
    // Checks the class of the unit object and not its data, so a template built with the wrong
    // behaviour is caught even if its kind is right. Each cast turns into true when it succeeds.
    static bool IsSpecies(const EntityBaseBehaviour& unit, UnitTuning::Species species) {
        switch (species) {
            case UnitTuning::Species::Sheep:
                return dynamic_cast<const SheepBehaviour*>(&unit);
            case UnitTuning::Species::Bull:
                return dynamic_cast<const BullBehaviour*>(&unit);
            case UnitTuning::Species::Chicken:
                return dynamic_cast<const ChickenBehaviour*>(&unit);
            case UnitTuning::Species::Cow:
                return dynamic_cast<const CowBehaviour*>(&unit);
            case UnitTuning::Species::Dragon:
                return dynamic_cast<const DragonBehaviour*>(&unit);
            case UnitTuning::Species::Capybara:
                return dynamic_cast<const CapybaraBehaviour*>(&unit);
        }
        // Reached by a value that has no case above; such a unit counts as a mismatch.
        return false;
    }
};

// Takes the kinds one after another through spawn, comparison and removal, so a failure names its
// kind through the trace.
TEST_F(Templates, EveryKindSpawnsWithItsSpeciesOnBothCopies) {
    if (HasFatalFailure()) return;
    const auto& kinds = host->assets.data->animalTypes;
    const UnitTuning& units = host->assets.data->units;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind->Name());
        // The expected species comes from the authored template that the kind names, not from the
        // unit under test.
        const UnitTuning::Template* authored = units.FindTemplate(kind->prefabToSpawn);
        ASSERT_NE(authored, nullptr);
        // One at a time, so no rule of one species (a dragon's hatching, a bull's shove) meets
        // another's.
        engine::Ref<engine::Node> node = SpawnOnHost(kind->EntityID(), {2, 1}, 1, kind->Level());
        ASSERT_TRUE(node);
        auto* unit = node->Get<EntityBaseBehaviour>();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetData(), kind);
        EXPECT_TRUE(IsSpecies(*unit, authored->species));
        // Copied now, because the id is still needed after the unit has been destroyed.
        const uint32_t id = unit->netId();
        ASSERT_TRUE(StepUntil([&] { return join->UnitWithNetId(id) != nullptr; }, 10));
        EntityBaseBehaviour* shown = join->UnitWithNetId(id);
        ASSERT_NE(shown->GetData(), nullptr);
        // Compared by name: each copy loads its own kind objects, so the pointers differ even for
        // the same kind.
        EXPECT_EQ(shown->GetData()->Name(), kind->Name());
        EXPECT_TRUE(IsSpecies(*shown, authored->species));
        EXPECT_NE(shown->GetData(), kind) << "the joining copy holds its own kinds";
        {
            auto s = host->Enter();
            // The referee's list is emptied first, so that it holds no entry for a unit that is
            // about to go.
            host->Referee()->entities.clear();
            net::Network::Current().server().Destroy(*node);
        }
        // The removal has to reach the joining copy before the next kind spawns in the same cell.
        ASSERT_TRUE(StepUntil([&] { return join->UnitWithNetId(id) == nullptr; }, 10));
    }
}

TEST_F(Templates, AnEggHatchesChicksThatWalkOnBothCopies) {
    if (HasFatalFailure()) return;
    SpawnOnHost(host->Kind("Egg")->EntityID(), {1, 1}, 1, 1);
    // An egg is a ChickenBehaviour too, so the cast alone would count it; startEgg tells it from
    // the chicks. Two chicks are due about 3 + 0.4 = 3.4 s after the spawn.
    auto chicksOn = [](GameCopy& copy) {
        std::vector<ChickenBehaviour*> chicks;
        for (auto* unit : copy.Units())
            if (auto* chicken = dynamic_cast<ChickenBehaviour*>(unit);
                chicken && !chicken->startEgg)
                chicks.push_back(chicken);
        return chicks;
    };
    // timeToHatch 3 s, then two chicks 0.4 s apart.
    ASSERT_TRUE(
        StepUntil([&] { return chicksOn(*host).size() == 2 && chicksOn(*join).size() == 2; }, 300));
    ChickenBehaviour* chick = chicksOn(*host).front();
    // Units walk along y, so 0.3 gained in 0.5 s asks for a speed above 0.6 units per second.
    const float from = chick->transform().position().y;
    StepSeconds(0.5);
    EXPECT_GT(chick->transform().position().y, from + 0.3f) << "a chick walks towards the enemy";
}

TEST_F(Templates, MilkLiesBesideItsCowInBothViews) {
    if (HasFatalFailure()) return;
    SpawnOnHost(host->Kind("Cow")->EntityID(), {2, 1}, 1, 1);
    // Milk is found by its component among the copy's objects, as it is not looked for in the list
    // of units.
    auto milkOn = [](GameCopy& copy) { return copy.engine.FindAll<Consumeable>(); };
    ASSERT_TRUE(StepUntil([&] { return !milkOn(*host).empty() && !milkOn(*join).empty(); }, 600));
    const Vector3 onHost = milkOn(*host).front()->transform().position();
    // Towards the enemy: the row above the cow's, in a column beside or at the cow's.
    const Vector2Int cell = host->Board()->GetGridCoordinate(onHost);
    // The cow stands in column 2 of row 1, so the milk belongs in row 2 and in column 1, 2 or 3.
    EXPECT_EQ(cell.y, 2);
    EXPECT_LE(std::abs(cell.x - 2), 1);
    StepBoth(10);
    const Vector3 onJoin = milkOn(*join).front()->transform().position();
    // The joining copy mirrors the board in y and leaves x alone, so x must match directly and y
    // after FlippedY.
    EXPECT_NEAR(onJoin.x, onHost.x, 1e-3f);
    EXPECT_NEAR(onJoin.y, join->Board()->FlippedY(onHost.y), 1e-3f) << "flipped like the units";
}

}  // namespace
}  // namespace e2e
