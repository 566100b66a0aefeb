// Two copies of the whole networking stack meeting through a real relay: the host's room manager
// runs over the relay transport, the joining copy starts its client with the room code, and a
// spawn, a command and a client call make the round trip, over reliable UDP and over TCP.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RelayOnLoopback.h"
#include "StepUntil.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomManager.h"
#include "platform/net/RoomPlayer.h"
#include "relay/CorvaneTransport.h"

namespace relaytest {

// The player object's game part: a command to the host and a call back to every client.
class Greeter : public net::Behaviour {
public:
    std::vector<int> heard;   // commands the host ran
    std::vector<int> echoes;  // client calls this copy ran
    void CmdHello(int value) { heard.push_back(value); SendClientCall<&Greeter::RpcEcho>(value + 1); }
    void RpcEcho(int value) { echoes.push_back(value); }
};

NET_COMMAND(Greeter, CmdHello);
NET_CLIENT_CALL(Greeter, RpcEcho);

constexpr uint32_t kPlayerAsset = 21;

// One copy: the root object carries the relay transport and the room manager, as the game's does.
struct NetCopy {
    engine::Engine engine{std::make_unique<engine::FixedClock>()};
    CorvaneTransport* transport = nullptr;
    engine::Ref<net::RoomManager> manager;

    NetCopy(const char* name, const std::string& link, const RelayOnLoopback& relay) {
        engine.log().SetEcho(false);
        engine.log().SetPrefix(name);
        engine.log().StartCapture();
        engine.RegisterTemplate({"Player", kPlayerAsset, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<net::RoomPlayer>();
                                     root.AddComponent<Greeter>();
                                 }});
        engine.RegisterScene("Title", [](engine::Engine&) {});
        engine.RegisterScene("Lobby", [](engine::Engine&) {});
        engine.LoadSceneNow("Title");
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        root.SetActive(false);
        transport = &root.AddComponent<CorvaneTransport>();
        transport->linkTransport = link;
        transport->serverPort = relay.Port();
        transport->endpointServerPort = relay.HttpPort();
        transport->authenticationKey = RelayOnLoopback::kKey;
        manager = &root.AddComponent<net::RoomManager>();
        manager->roomPlayerTemplate = "Player";
        manager->minPlayers = 2;
        root.SetActive(true);
        engine.KeepAcrossScenes(root);
        manager->transport = transport;
    }

    void Step() { engine.Step(); }
    Greeter* LocalPlayer() {
        engine::Engine::Scope scope(engine);
        auto* id = net::Network::Current().client().localPlayer.get();
        return id ? id->node().Get<Greeter>() : nullptr;
    }
    std::vector<Greeter*> Players() { return engine.FindAll<Greeter>(); }
};

class NetworkThroughRelay : public ::testing::TestWithParam<std::string> {
protected:
    RelayOnLoopback relay{GetParam()};
    NetCopy host{"host", GetParam(), relay};
    NetCopy join{"join", GetParam(), relay};

    bool Until(const std::function<bool()>& done) { return StepUntil(done, host, join); }
};

TEST_P(NetworkThroughRelay, SpawnCommandAndClientCallMakeTheRoundTrip) {
    ASSERT_TRUE(relay.started());
    ASSERT_TRUE(Until([&] { return host.transport->IsAuthenticated() && join.transport->IsAuthenticated(); }));
    {
        engine::Engine::Scope scope(host.engine);
        host.manager->StartHost();
    }
    ASSERT_TRUE(Until([&] { return host.transport->serverId.size() == 5; }));
    {
        engine::Engine::Scope scope(join.engine);
        join.manager->networkAddress = host.transport->serverId;
        join.manager->StartClient();
    }
    ASSERT_TRUE(Until([&] {
        return host.Players().size() == 2 && join.Players().size() == 2 && join.LocalPlayer() &&
               host.LocalPlayer();
    })) << "both copies see both player objects";
    EXPECT_EQ(join.engine.ActiveSceneName(), "Lobby");

    {
        engine::Engine::Scope scope(join.engine);
        join.LocalPlayer()->SendCommand<&Greeter::CmdHello>(5);
    }
    Greeter* joinerOnHost = nullptr;
    for (Greeter* g : host.Players())
        if (g != host.LocalPlayer()) joinerOnHost = g;
    ASSERT_NE(joinerOnHost, nullptr);
    ASSERT_TRUE(Until([&] { return !joinerOnHost->heard.empty(); }));
    EXPECT_EQ(joinerOnHost->heard, std::vector<int>{5});
    // The client call reaches the joining copy's object and the host's own copy of it.
    ASSERT_TRUE(Until([&] { return !join.LocalPlayer()->echoes.empty() && !joinerOnHost->echoes.empty(); }));
    EXPECT_EQ(join.LocalPlayer()->echoes, std::vector<int>{6});
    EXPECT_EQ(joinerOnHost->echoes, std::vector<int>{6});
}

INSTANTIATE_TEST_SUITE_P(Links, NetworkThroughRelay, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace relaytest
