// Small networked classes and a two-copy fixture for the library's tests: a host and a joining
// copy in one process, each its own engine::Engine, stepped frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomManager.h"
#include "platform/net/RoomPlayer.h"
#include "platform/net/TransformSync.h"
#include "platform/net/transports/MemoryTransport.h"
#include "tests/support/CopyStepper.h"
#include "tests/support/MemoryLinks.h"
#include "tests/support/TestEngine.h"

namespace nettest {

// The player object's game part: one synchronised score, two commands, one client call.
class TestPlayer : public net::Behaviour {
public:
    net::Synced<int> score{this, 0, &TestPlayer::OnScoreChanged};
    std::vector<std::pair<int, int>> scoreHooks;
    std::vector<std::string> notes;
    std::vector<Vector3> shown;
    int anyoneCalls = 0;
    int startClient = 0, startLocalPlayer = 0, startServer = 0;
    bool localPlayerAtStart = false;

    void OnScoreChanged(int oldValue, int newValue) { scoreHooks.emplace_back(oldValue, newValue); }
    void CmdAdd(int amount, std::string note) {
        score = score + amount;
        notes.push_back(std::move(note));
    }
    void CmdAnyone(int) { ++anyoneCalls; }
    void RpcShow(Vector3 where, bool) { shown.push_back(where); }

    void OnStartServer() override {
        ++startServer;
        score = 7;  // a write before the spawn state is captured travels in it
    }
    void OnStartClient() override { ++startClient; }
    void OnStart() override { localPlayerAtStart = isLocalPlayer(); }
    void OnStartLocalPlayer() override { ++startLocalPlayer; }
};

// A unit: synchronised hit points and a position synchroniser.
class TestUnit : public net::Behaviour {
public:
    net::Synced<int> hp{this, 0, &TestUnit::OnHpChange};
    std::vector<std::pair<int, int>> hooks;
    int pings = 0;
    void OnHpChange(int oldValue, int newValue) { hooks.emplace_back(oldValue, newValue); }
    void RpcPing() { ++pings; }
};

// A transform synchroniser whose buffer and steps a test can reach.
class OpenTransformSync : public net::TransformSync {
public:
    using net::TransformSync::Interpolate;
    using net::TransformSync::snapshots;
    using net::TransformSync::StepInterpolation;
};

inline constexpr uint32_t kPlayerAsset = 11;
inline constexpr uint32_t kUnitAsset = 12;

// One copy: an engine on a fixed clock with the test scenes and templates, and a room manager
// kept across scenes as the game's root object keeps it.
struct Copy : testsupport::TestEngine {
    engine::Ref<net::RoomManager> manager;

    explicit Copy(const char* name) : TestEngine(name, "NET_TEST_ECHO") {
        engine.RegisterTemplate({"Player", kPlayerAsset, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<net::RoomPlayer>();
                                     root.AddComponent<TestPlayer>();
                                 }});
        engine.RegisterTemplate({"Unit", kUnitAsset, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<TestUnit>();
                                     root.AddComponent<OpenTransformSync>();
                                 }});
        engine.RegisterScene("Title", [](engine::Engine&) {});
        auto sceneWithObject = [](const char* objectName) {
            return [objectName](engine::Engine& e) {
                engine::Node& n = e.CreateNode(objectName);
                n.AddComponent<net::Identity>();
                n.AddComponent<TestUnit>();
            };
        };
        engine.RegisterScene("Lobby", sceneWithObject("LobbyBoard"));
        engine.RegisterScene("Game", sceneWithObject("GameBoard"));
        engine.LoadSceneNow("Title");
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        engine.KeepAcrossScenes(root);
        manager = &root.AddComponent<net::RoomManager>();
        manager->roomPlayerTemplate = "Player";
        manager->minPlayers = 2;
    }

    net::Network& network() {
        engine::Engine::Scope scope(engine);
        return net::Network::Current();
    }
    // The player object of this copy's own player, or null.
    TestPlayer* LocalPlayer() {
        auto* id = network().client().localPlayer.get();
        return id ? id->node().Get<TestPlayer>() : nullptr;
    }
    template <typename T>
    std::vector<T*> All() {
        return engine.FindAll<T>();
    }
};

// Host and joining copy over MemoryTransport. The transports outlive the engines, whose managers
// stop them when they go.
class TwoCopies : public ::testing::Test, public testsupport::CopyStepper {
protected:
    testsupport::MemoryLinks links;
    net::MemoryTransport& hostTransport = links.Add();
    net::MemoryTransport& joinTransport = links.Add();
    Copy host{"host"};
    Copy join{"join"};

    std::vector<engine::Engine*> Engines() override { return {&host.engine, &join.engine}; }

    void In(Copy& copy, const std::function<void()>& f) {
        engine::Engine::Scope scope(copy.engine);
        f();
    }

    // Host starts, the joining copy connects, both reach the lobby with their player objects.
    void Connect() {
        host.manager->transport = &hostTransport;
        join.manager->transport = &joinTransport;
        if (!host.network().server().active()) {
            In(host, [&] { host.manager->StartHost(); });
            StepBoth(2);  // the host is in its room scene before anyone arrives
        }
        In(join, [&] { join.manager->StartClient(); });
        ASSERT_TRUE(StepUntil([&] {
            return host.All<TestPlayer>().size() == 2 && join.All<TestPlayer>().size() == 2 &&
                   join.LocalPlayer() && host.LocalPlayer() && join.LocalPlayer()->startLocalPlayer == 1;
        })) << "both copies should see both player objects";
    }

    // The host's object for the joining player and the other way round.
    TestPlayer* HostCopyOfJoiner() {
        for (TestPlayer* p : host.All<TestPlayer>())
            if (p != host.LocalPlayer()) return p;
        return nullptr;
    }
    TestPlayer* JoinCopyOfHostPlayer() {
        for (TestPlayer* p : join.All<TestPlayer>())
            if (p != join.LocalPlayer()) return p;
        return nullptr;
    }
};

}  // namespace nettest
