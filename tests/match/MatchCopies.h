// Host and joining copy of the match over MemoryTransport, each with the match scene of
// HandFixture.h and a network manager kept across scenes; stepping both frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "HandFixture.h"
#include "match/PlayerController.h"
#include "platform/net/Identity.h"
#include "platform/net/Manager.h"
#include "platform/net/transports/MemoryTransport.h"
#include "tests/support/CopyStepper.h"
#include "tests/support/MemoryLinks.h"
#include "tests/support/TestEngine.h"

namespace handtest {

inline constexpr uint32_t kPlayerAsset = 41;

struct MatchCopy {
    Kinds kinds;
    MatchScene scene;
    testsupport::TestEngine copy;
    engine::Engine& engine = copy.engine;
    engine::Ref<net::Manager> manager;

    MatchCopy(const char* name, net::Transport& transport, const SceneOptions& options = {}) : copy(name) {
        engine::Engine::Scope scope(engine);
        engine.RegisterTemplate({"Player", kPlayerAsset, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<PlayerController>().startingHealth = 20;
                                 }});
        engine.RegisterScene("Title", [](engine::Engine&) {});
        scene.Register(engine, kinds, options);
        engine.LoadSceneNow("Title");
        engine::Node& root = engine.CreateNode("Network");
        engine.KeepAcrossScenes(root);
        manager = &root.AddComponent<net::Manager>();
        manager->transport = &transport;
        manager->playerTemplate = "Player";
        manager->onlineScene = "Game";
    }

    engine::Engine::Scope Enter() { return copy.Enter(); }
    bool HasOwnPlayer() {
        auto s = Enter();
        const engine::Ref<PlayerController>& own = PlayerController::localPlayer;
        return static_cast<bool>(own);
    }
    // The spawn line the host's referee writes for every spawn command it takes.
    bool Spawned(const std::string& line) { return engine.log().Contains(line, engine::LogLevel::Info); }

    // Pointer gestures on this copy's hand, with this copy current.
    void DragToBoard(int slot, Vector3 world, const std::function<void()>& stepOthers) {
        auto s = Enter();
        auto screen = [&](Vector3 p) {
            const Vector3 v = engine.MainCamera()->WorldToScreenPoint(p);
            return Vector2{v.x, v.y};
        };
        const Vector2 from = screen(scene.slots[static_cast<size_t>(slot)]->transform().position());
        const Vector2 to = screen(world);
        auto& events = ui::EventSystem::Current();
        events.PointerDown(from);
        engine.Step();
        for (int i = 1; i <= 4; ++i) {
            events.PointerMove(Vector2::Lerp(from, to, static_cast<float>(i) / 4));
            engine.Step();
            if (stepOthers) stepOthers();
        }
        events.PointerUp(to);
        engine.Step();
    }
};

class MatchCopies : public ::testing::Test, public testsupport::CopyStepper {
protected:
    testsupport::MemoryLinks links;
    net::MemoryTransport& hostTransport = links.Add();
    net::MemoryTransport& joinTransport = links.Add();
    std::unique_ptr<MatchCopy> host;
    std::unique_ptr<MatchCopy> join;

    std::vector<engine::Engine*> Engines() override {
        std::vector<engine::Engine*> engines;
        for (MatchCopy* c : {host.get(), join.get()})
            if (c) engines.push_back(&c->engine);
        return engines;
    }

    // The host starts alone; with `withJoiner` the other copy joins. Both end in the match scene
    // with their own player objects; neither deals, so each test puts its cards by hand.
    void Start(bool withJoiner, const SceneOptions& options = {}) {
        host = std::make_unique<MatchCopy>("host", hostTransport, options);
        {
            auto s = host->Enter();
            host->manager->StartHost();
        }
        ASSERT_TRUE(StepUntil([&] { return host->HasOwnPlayer(); })) << "host player object";
        if (withJoiner) {
            join = std::make_unique<MatchCopy>("join", joinTransport, options);
            {
                auto s = join->Enter();
                join->manager->StartClient();
            }
            ASSERT_TRUE(StepUntil([&] { return join->HasOwnPlayer(); })) << "joining player object";
        }
        for (MatchCopy* copy : {host.get(), join.get()})
            if (copy) {
                auto s = copy->Enter();
                copy->scene.hand->CancelCalls("TrySpawnNewAnimal");
                copy->scene.hand->EmptyAllSlots();
            }
    }
};

}  // namespace handtest
