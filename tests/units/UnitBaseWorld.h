// A host and a joining copy in one process over MemoryTransport, both in a small match scene
// (referee, board, the two bases), with a plain unit species for the unit base's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioSfxManager.h"
#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/PlayerBase.h"
#include "match/PlayerController.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/net/Identity.h"
#include "platform/net/Manager.h"
#include "platform/net/Network.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/sound/SoundClip.h"
#include "platform/sound/SoundSource.h"
#include "platform/ui/Label.h"
#include "units/Buff.h"
#include "units/EntityBaseBehaviour.h"
#include "units/EntityTransform.h"
#include "tests/support/CopyStepper.h"
#include "tests/support/MemoryLinks.h"
#include "tests/support/TestEngine.h"

namespace unitbase_test {

// A species that changes nothing but lets the tests see and reach the base's steps.
class PlainUnit : public EntityBaseBehaviour {
public:
    bool dealsNothing = false;  // starts with ogHp 0, as a bull before its jump
    int encounters = 0;
    int finishedLaneChanges = 0;

    using EntityBaseBehaviour::UpdateServer;

protected:
    void OnStartServer() override {
        EntityBaseBehaviour::OnStartServer();
        if (dealsNothing) ogHp = 0;
    }
    void OnFinishedLaneChange() override { ++finishedLaneChanges; }
    void OnEncounterEnemy(EntityBaseBehaviour& enemy) override {
        ++encounters;
        EntityBaseBehaviour::OnEncounterEnemy(enemy);
    }
};

// The unit synchroniser with its buffer and client step in reach.
class OpenEntityTransform : public EntityTransform {
public:
    using EntityTransform::ClientStep;
    using EntityTransform::ReadPosition;
    using EntityTransform::snapshots;
};

inline constexpr uint32_t kPlayerAsset = 301;
inline constexpr uint32_t kUnitAsset = 302;
inline constexpr uint32_t kFixedStepUnitAsset = 303;
inline constexpr float kCell = 1.5f;

inline engine::SoundClipPtr Clip(const char* name) {
    return std::make_shared<engine::SoundClip>(name, 1000, std::vector<float>(1000, 0.0f));
}

// A unit: trigger box of half a cell, label, bar and the two buff effects as children.
inline void BuildUnit(engine::Node& root, bool fixedStep) {
    root.AddComponent<net::Identity>();
    auto& unit = root.AddComponent<PlainUnit>();
    root.AddComponent<OpenEntityTransform>().useFixedStep = fixedStep;
    root.AddComponent<engine::BoxTrigger>().size = {0.5f, 0.5f};
    auto& world = root.world();
    auto child = [&](const char* name) -> engine::Node& {
        return world.CreateNode(name, &root);
    };
    unit.hpText = &child("hpText").AddComponent<ui::Label>("99");
    unit.hpBar = &child("hpBar");
    unit.hpPS = &child("hpPS");
    unit.speedPS = &child("speedPS");
    unit.hpPS->SetActive(false);
    unit.speedPS->SetActive(false);
    unit.laneChangeSpeed = 2;
    unit.deploy_sfx = Clip("deploy");
    unit.fight_sfx = {Clip("fight")};
}

// One copy of the game: a fixed 1/60 s clock, a root with the network manager and the sound
// effects, and a "Game" scene with the referee, a 5 x 8 board of 1.5 cells and the two bases.
struct Copy : testsupport::TestEngine {
    engine::Ref<net::Manager> manager;

    explicit Copy(const char* name) : TestEngine(name, "UNIT_TEST_ECHO") {
        engine.RegisterTemplate({"Player", kPlayerAsset, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     auto& player = root.AddComponent<PlayerController>();
                                     player.startingHealth = 20;
                                     player.poofGO = "Poof";
                                     player.animationPoofName = "poof";
                                 }});
        engine.RegisterTemplate({"Unit", kUnitAsset, [](engine::Node& root) { BuildUnit(root, false); }});
        engine.RegisterTemplate(
            {"FixedStepUnit", kFixedStepUnitAsset, [](engine::Node& root) { BuildUnit(root, true); }});
        engine.RegisterTemplate({"Poof", 0, [](engine::Node& root) {
                                     auto data = std::make_shared<engine::SkeletonData>();
                                     data->animations = {{"poof", 0.8f}};
                                     root.AddComponent<engine::WorldSkeleton>().skeletonDataAsset = data;
                                 }});
        engine.RegisterScene("Title", [](engine::Engine&) {});
        engine.RegisterScene("Game", [](engine::Engine& e) {
            e.CreateNode("GameManager").AddComponent<GameManager>().timeBeforeLifeLost = 1e6f;
            auto& board = e.CreateNode("GridManager").AddComponent<GridManager>();
            board.Xboundary = {-3.75f, 3.75f};
            board.Yboundary = {-6, 6};
            board.gridMap = {5, 8};
            board.gridSize = kCell;
            auto base = [&](const char* name, float y, int direction) {
                engine::Node& n = e.CreateNode(name);
                n.transform.localPosition = {0, y, 0};
                n.AddComponent<engine::BoxTrigger>().size = {7.5f, 1.5f};
                n.AddComponent<PlayerBase>().direction = direction;
            };
            base("HostBase", -6.75f, +1);
            base("JoinBase", 6.75f, -1);
        });
        engine.LoadSceneNow("Title");
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        engine.KeepAcrossScenes(root);
        manager = &root.AddComponent<net::Manager>();
        manager->playerTemplate = "Player";
        manager->onlineScene = "Game";
        engine.CreateNode("Sfx").AddComponent<AudioSfxManager>();
    }

    // This copy's object of the unit with the host's net id, or null.
    PlainUnit* Unit(uint32_t netId) {
        for (PlainUnit* u : engine.FindAll<PlainUnit>())
            if (u->netId() == netId && !u->node().IsDestroying()) return u;
        return nullptr;
    }
    std::vector<engine::Node*> Poofs() {
        std::vector<engine::Node*> found;
        for (engine::WorldSkeleton* s : engine.FindAll<engine::WorldSkeleton>())
            if (s->node().name == "Poof") found.push_back(&s->node());
        return found;
    }
    // Sources of the sound-effect pool now playing the named clip.
    int Playing(const std::string& clip) {
        int n = 0;
        for (const auto& source : In([] { return AudioSfxManager::m_instance.Get(); })->audio_sources)
            if (source && source->isPlaying() && source->clip() && source->clip()->name() == clip) ++n;
        return n;
    }
};

class TwoCopies : public ::testing::Test, public testsupport::CopyStepper {
protected:
    testsupport::MemoryLinks links;
    net::MemoryTransport& hostTransport = links.Add();
    net::MemoryTransport& joinTransport = links.Add();
    Copy host{"host"};
    Copy join{"join"};

    std::vector<engine::Engine*> Engines() override { return {&host.engine, &join.engine}; }

    void SetUp() override {
        host.manager->transport = &hostTransport;
        join.manager->transport = &joinTransport;
        host.In([&] { host.manager->StartHost(); });
        StepBoth(2);
        join.In([&] { join.manager->StartClient(); });
        ASSERT_TRUE(StepUntil([&] {
            return host.In([] { return static_cast<bool>(PlayerController::localPlayer); }) &&
                   join.In([] { return static_cast<bool>(PlayerController::localPlayer); }) &&
                   host.engine.FindAll<PlayerController>().size() == 2 &&
                   join.engine.FindAll<PlayerController>().size() == 2;
        })) << "both copies should reach the match scene with both player objects";
    }

    // Both copies run frames of `seconds` from now on.
    void SetFrameTime(double seconds) {
        host.clock().SetStep(seconds);
        join.clock().SetStep(seconds);
    }

    // The host's spawn of a deployed unit, as the referee makes it: template, kind, Setup, listed,
    // spawned on the network. `before` runs between Setup and the spawn.
    PlainUnit& Spawn(int hp, float speed, int direction, Vector3 position,
                     const std::function<void(PlainUnit&)>& before = {}, const char* templateName = "Unit") {
        return *host.In([&] {
            auto kind = std::make_shared<AnimalType>();
            kind->hp_animal = hp;
            kind->speed_animal = speed;
            engine::Node& node = host.engine.Create(*host.engine.FindTemplate(templateName), position);
            auto* unit = node.Get<PlainUnit>();
            unit->ChangeData(kind);
            unit->Setup(direction, 1);
            if (before) before(*unit);
            GameManager::instance->entities.emplace_back(unit);
            net::Network::Current().server().Spawn(node);
            return unit;
        });
    }
    // Spawns and waits until the joining copy shows the unit.
    std::pair<PlainUnit*, PlainUnit*> SpawnSeen(int hp, float speed, int direction, Vector3 position,
                                                const std::function<void(PlainUnit&)>& before = {},
                                                const char* templateName = "Unit") {
        PlainUnit& unit = Spawn(hp, speed, direction, position, before, templateName);
        const uint32_t id = unit.netId();
        EXPECT_TRUE(StepUntil([&] { return join.Unit(id) != nullptr; })) << "the joining copy shows the unit";
        return {&unit, join.Unit(id)};
    }
    bool Listed(const PlainUnit* unit) {
        return host.In([&] {
            for (const auto& e : GameManager::instance->entities)
                if (e.get() == unit) return true;
            return false;
        });
    }
    static std::shared_ptr<Buff> Record(const char* name, float value, float timeLeft) {
        auto b = std::make_shared<Buff>();
        b->buffName = name;
        b->buffValue = value;
        b->timeLeft = timeLeft;
        return b;
    }
};

}  // namespace unitbase_test
