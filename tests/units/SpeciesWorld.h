// The host and joining copies of the unit base's fixture, with a small kind list whose templates
// carry the six species, the chick and the milk, deployed through the referee's own spawn.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "UnitBaseWorld.h"
#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Skeleton.h"
#include "platform/engine/SkeletonData.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/Server.h"
#include "platform/ui/Label.h"
#include "units/Buff.h"
#include "units/BullBehaviour.h"
#include "units/CapybaraBehaviour.h"
#include "units/ChickenBehaviour.h"
#include "units/Consumeable.h"
#include "units/CowBehaviour.h"
#include "units/DragonBehaviour.h"
#include "units/EntityTransform.h"
#include "units/SheepBehaviour.h"

namespace species_test {

using unitbase_test::Copy;
using unitbase_test::kCell;
using unitbase_test::PlainUnit;

// Entity ids of the test's kind list.
enum KindId : int {
    // These values index both kind lists and the rows table in RegisterContent, so a new kind
    // needs a row at the same place there, before kKindCount.
    kSheep,
    kBall,  // the sheep ball: lists the dragon as its special enemy
    kBull,
    kChargingBull,
    kStampedeBull,
    kEgg,
    kBucket,
    kCow,
    kCapybara,
    kDragon,
    kKindCount
};

// Template values the tests may change before a deploy (both copies build from them).
struct Tuning {
    // Times are in seconds. A unit takes its values when its template builds it, so a later change
    // leaves units already on the board as they are.
    float laneChangeInterval = 1.5f;
    float jumpTime = 1.0f;
    float timeToHatch = 3;
    float nextChickenDelay = 0.4f;
    float chickenSpawnerInterval = 4;
    int bucketHealth = 12;
    // Given to the egg and the bucket templates alike; the chick's template gets 0.
    int eggChicks = 2;
    float MilkGeneratorTimer = 6;
    std::vector<Vector2Int> MilkSpawnCoordinate{{0, 1}, {-1, 1}, {1, 1}};
    // Here the time comes before the value, while the fixture's function of the same name takes
    // the value first.
    struct Record {
        const char* name;
        float timeLeft, value;
    };
    // With these defaults the speed buff runs out after 8 seconds; tests that need it to last
    // raise the time.
    std::vector<Record> cowBuffs{{"H", 99999, 2}, {"S", 8, 0.5f}};
};

// Base of the species tests. Tests change tuning or a host kind, call Deploy, step both copies,
// then look at the host through Live, Milk and Listed and at the joining copy through Seen and
// Covered. Checks on the joining copy usually need a few more steps, since changes on the host
// reach it later.
class Species : public unitbase_test::TwoCopies {
protected:
    Tuning tuning;
    // The copies hold separate objects, so a change made through HostKind does not touch the
    // joining copy's kinds.
    std::vector<std::shared_ptr<AnimalType>> kinds[2];  // per copy: host, join
    // Animation lengths in seconds. The tests' frame limits rest on them: 0.6 s of hatch is 36
    // frames, 0.8 s of milk is 48.
    std::shared_ptr<engine::SkeletonData> skeletonData =
        std::make_shared<engine::SkeletonData>(engine::SkeletonData{
            "unit",
            {{"idle", 1.0f}, {"walk", 0.5f}, {"jump", 1.0f}, {"hatch", 0.6f}, {"milk", 0.8f}}});

    void SetUp() override {
        // Both copies number their templates from the same asset id in the same order, so an id
        // names the same template on each.
        RegisterContent(host, 0, 400);
        RegisterContent(join, 1, 400);
        TwoCopies::SetUp();
        // Done after the base's set-up, because it goes through each copy's own GameManager.
        host.In([&] { GameManager::instance->animalTypes = kinds[0]; });
        join.In([&] { GameManager::instance->animalTypes = kinds[1]; });
    }

    // The centre of a board cell, in board space.
    static Vector3 Centre(int column, int row) {
        // The board's left edge is at x = -3.75 and its bottom at y = -6; the half cell moves from
        // a corner to the centre. Cells outside the board are computed the same way.
        return {-3.75f + kCell * (static_cast<float>(column) + 0.5f),
                -6 + kCell * (static_cast<float>(row) + 0.5f), 0};
    }
    // The inverse of Centre. Rounding down instead of truncating gives a place just left of the
    // board column -1 and not 0. On the joining copy the result is the cell as shown there, with
    // its row flipped.
    static Vector2Int CellOf(const engine::Component& c) {
        const Vector3 p = c.transform().position();
        return {static_cast<int>(std::floor((p.x + 3.75f) / kCell)),
                static_cast<int>(std::floor((p.y + 6) / kCell))};
    }

    AnimalType& HostKind(int id) { return *kinds[0][id]; }

    using TwoCopies::Record;
    // A buff record with a giver.
    static std::shared_ptr<Buff> Record(const char* name, float value, float timeLeft,
                                        EntityBaseBehaviour* giver) {
        // Calls the base's three-argument function, which the using-declaration keeps visible
        // beside this overload.
        auto b = Record(name, value, timeLeft);
        b->entity = giver;
        return b;
    }

    // A deploy as the host's spawn makes it.
    template <typename T = EntityBaseBehaviour>
    T& Deploy(int kind, Vector3 at, int direction, int level = 1) {
        T* unit = host.In([&]() -> T* {
            // The unit's set-up has run by the time this returns, so tests check hit points or a
            // cow's blessing right after a deploy, without a step.
            engine::Ref<engine::Node> node =
                GameManager::instance->SpawnEntity(kind, at, direction, level);
            return node ? node->Get<T>() : nullptr;
        });
        EXPECT_NE(unit, nullptr) << "kind " << kind << " deploys";
        return *unit;
    }
    // This copy's live object of the host's net id, or null.
    template <typename T>
    static T* Seen(Copy& copy, uint32_t netId) {
        // A unit already marked for destruction counts as gone, although its node can still be
        // found. Null also means that the unit has not reached this copy yet.
        for (T* u : copy.engine.template FindAll<T>())
            if (u->netId() == netId && !u->node().IsDestroying()) return u;
        return nullptr;
    }
    template <typename T>
    static std::vector<T*> Live(Copy& copy) {
        std::vector<T*> found;
        for (T* u : copy.engine.template FindAll<T>())
            if (!u->node().IsDestroying()) found.push_back(u);
        return found;
    }
    static std::vector<Vector2Int> Covered(Copy& copy) {
        // Returned by value, so the result does not change when the copies step on. The cells are
        // in the copy's own view: row 1 on the host is row 6 on the joining copy.
        return copy.In([] { return GridManager::instance->coveredGrids; });
    }
    std::vector<Vector2Int> Milk() {
        // In the order in which it was laid; cells drop out when their milk is taken.
        return host.In([] { return GridManager::instance->spawnedMilk; });
    }
    bool Listed(const EntityBaseBehaviour* unit) {
        return host.In([&] {
            for (const auto& e : GameManager::instance->entities)
                if (e.get() == unit) return true;
            return false;
        });
    }
    // What plays on track 0 of a skeleton ("" for nothing).
    static std::string Animation(const engine::Ref<engine::Skeleton>& skeleton) {
        auto entry = skeleton ? skeleton->animationState().GetCurrent(0) : nullptr;
        return entry ? entry->animation : "";
    }
    // Takes every listed unit off the board (no deaths, no smoke) for the next case of a table.
    void ClearBoard() {
        host.In([&] {
            // Iterates over a copy of the list, so the loop does not depend on what a destruction
            // does to the original.
            const auto listed = GameManager::instance->entities;
            for (const auto& unit : listed)
                if (unit) net::Network::Current().server().Destroy(unit->node());
            GameManager::instance->entities.clear();
            // Cleared by hand, because units removed this way do not die and so do not free their
            // cells.
            GridManager::instance->coveredGrids.clear();
        });
        // Gives the joining copy time to drop the units as well.
        StepBoth(2);
    }
    // Steps both copies for about `seconds` of 1/60 s frames.
    void StepSeconds(double seconds) { StepBoth(static_cast<int>(std::lround(seconds * 60))); }

private:
    void RegisterContent(Copy& copy, int index, uint32_t firstAsset) {
        struct KindRow {
            const char* name;
            int hp;
            float speed;
        };
        // In the order of KindId, since the row number becomes the entity id.
        const KindRow rows[kKindCount] = {
            {"Sheep", 3, 1.0f},         {"Ball", 8, 0.8f},
            {"Bull", 4, 1.3f},          {"ChargingBull", 6, 1.5f},
            {"StampedeBull", 10, 1.6f}, {"Egg", 2, 1.6f},
            {"Bucket", 3, 1.6f},        {"Cow", 5, 0},
            {"Capybara", 8, 0},         {"Dragon", 6, 1.2f},
        };
        auto& list = kinds[index];
        for (int id = 0; id < kKindCount; ++id) {
            auto kind = std::make_shared<AnimalType>();
            kind->name_animal = rows[id].name;
            kind->hp_animal = rows[id].hp;
            kind->speed_animal = rows[id].speed;
            // Set once from the row: the cow and the capybara are stationary. Setting a speed to 0
            // later through HostKind does not change this flag.
            kind->stationary = rows[id].speed <= 0;
            kind->entityID = id;
            kind->prefabToSpawn = std::string(rows[id].name) + "Unit";
            list.push_back(kind);
        }
        uint32_t asset = firstAsset;
        // Registers one template under the next asset id. An id of -1 stands for the chick, which
        // has no entity id of its own and borrows the egg's kind. The build function runs for each
        // unit made, which is why it sees the tuning of that moment.
        auto add = [&](int id, auto build) {
            const std::string name = id < 0 ? "ChickUnit" : list[id]->prefabToSpawn;
            const std::shared_ptr<AnimalType> kind = list[id < 0 ? kEgg : id];
            copy.engine.RegisterTemplate(
                {name, asset++, [kind, build](engine::Node& root) { build(root, kind); }});
        };
        add(kSheep, [this](engine::Node& r, auto k) { Unit<SheepBehaviour>(r, k); });
        add(kBall, [this, index](engine::Node& r, auto k) {
            // Takes the dragon from this copy's own list. The lookup happens when a ball is built,
            // by which time the list is complete.
            Unit<SheepBehaviour>(r, k).dragonTypes = {kinds[index][kDragon]};
        });
        for (int id : {kBull, kChargingBull, kStampedeBull})
            add(id, [this](engine::Node& r, auto k) {
                auto& bull = Unit<BullBehaviour>(r, k);
                r.transform.localScale = {kCell, kCell, 1};  // a bull keeps its template scale
                bull.laneChangeInterval = tuning.laneChangeInterval;
                bull.jumpTime = tuning.jumpTime;
                bull.jumpAnimationName = "jump";
                bull.attackAnimationName = "walk";
                bull.skeletonAnimation = SkeletonChild(r);
            });
        // Shared by the egg, the bucket and the chick. The egg flag decides whether a unit starts
        // as an egg and whether it has chicks to make.
        auto chicken = [this](engine::Node& r, const std::shared_ptr<AnimalType>& k, bool egg) {
            auto& c = Unit<ChickenBehaviour>(r, k);
            c.timeToHatch = tuning.timeToHatch;
            c.startEgg = egg;
            c.chickenNoHatchTimerPrefab = "ChickUnit";
            c.attackAnimationName = "walk";
            c.hatchAnimationName = "hatch";
            c.nextChickenDelay = tuning.nextChickenDelay;
            c.NumChickenSpawn = egg ? tuning.eggChicks : 0;
            c.chickenSpawnerInterval = tuning.chickenSpawnerInterval;
            c.bucketHealth = tuning.bucketHealth;
            c.idleAnimationName = "idle";
            c.skeletonAnimation = SkeletonChild(r);
        };
        add(kEgg, [chicken](engine::Node& r, auto k) { chicken(r, k, true); });
        // Built like the egg and different only in its kind; the tests deploy it at level 3.
        add(kBucket, [chicken](engine::Node& r, auto k) { chicken(r, k, true); });
        add(-1, [chicken](engine::Node& r, auto k) { chicken(r, k, false); });
        add(kCow, [this](engine::Node& r, auto k) {
            auto& cow = Unit<CowBehaviour>(r, k);
            cow.MilkGeneratorTimer = tuning.MilkGeneratorTimer;
            cow.milkPrefab = "Milk";
            for (const auto& b : tuning.cowBuffs) {
                // Every cow gets buff records of its own, so two cows of a side add up and the
                // death of one takes back only its own.
                cow.applyBuffs.push_back(std::make_shared<Buff>());
                cow.applyBuffs.back()->buffName = b.name;
                cow.applyBuffs.back()->timeLeft = b.timeLeft;
                cow.applyBuffs.back()->buffValue = b.value;
            }
            cow.MilkSpawnCoordinate = tuning.MilkSpawnCoordinate;
            cow.milkSpawnAnimationName = "milk";
            cow.idleAnimationName = "idle";
            cow.skeletonAnimation = SkeletonChild(r);
        });
        add(kCapybara, [this](engine::Node& r, auto k) { Unit<CapybaraBehaviour>(r, k); });
        add(kDragon, [this, index](engine::Node& r, auto k) {
            // The dragon knows the ball by this kind object, so it has to come from the same
            // copy's list.
            Unit<DragonBehaviour>(r, k).cottonBallOfSheeps = kinds[index][kBall];
        });
        // Registered after the kinds and without one: milk is no unit and never goes through
        // Deploy.
        copy.engine.RegisterTemplate(
            {"Milk", asset++, [](engine::Node& root) {
                 root.AddComponent<net::Identity>();
                 root.AddComponent<Consumeable>();
                 root.AddComponent<EntityTransform>();
                 root.AddComponent<engine::BoxTrigger>().size = {0.5f, 0.5f};
             }});
    }

    // The parts common to all species templates; the caller sets the species' own fields on the
    // reference it gets back.
    template <typename T>
    T& Unit(engine::Node& root, const std::shared_ptr<AnimalType>& kind) {
        root.AddComponent<net::Identity>();
        auto& unit = root.AddComponent<T>();
        root.AddComponent<EntityTransform>();
        root.AddComponent<engine::BoxTrigger>().size = {0.5f, 0.5f};
        auto& world = root.world();
        unit.hpText = &world.CreateNode("hpText", &root).AddComponent<ui::Label>("99");
        unit.hpBar = &world.CreateNode("hpBar", &root);
        unit.hpPS = &world.CreateNode("hpPS", &root);
        unit.speedPS = &world.CreateNode("speedPS", &root);
        // Effects start hidden, so one that is active in a test was switched on by a buff.
        unit.hpPS->SetActive(false);
        unit.speedPS->SetActive(false);
        unit.laneChangeSpeed = 2;
        unit.deploy_sfx = unitbase_test::Clip("deploy");
        unit.fight_sfx = {unitbase_test::Clip("fight")};
        unit.animalData = kind;
        return unit;
    }
    // Puts the skeleton on a child node, playing idle from the start. Both copies use the same
    // animation data.
    engine::Ref<engine::Skeleton> SkeletonChild(engine::Node& root) {
        auto& skeleton =
            root.world().CreateNode("skeleton", &root).AddComponent<engine::WorldSkeleton>();
        skeleton.skeletonDataAsset = skeletonData;
        skeleton.startingAnimation = "idle";
        return engine::Ref<engine::Skeleton>(&skeleton);
    }
};

}  // namespace species_test
