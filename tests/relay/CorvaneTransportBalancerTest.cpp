// The relay transport with a load balancer: a relay picked by region, the master room list, and
// a join that moves the link to the relay that holds the room; two relays and one balancer on
// loopback. A scripted balancer shows the requests themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameCopy.h"
#include "RelayOnLoopback.h"
#include "ScriptedBalancer.h"
#include "StepUntil.h"
#include "platform/http/Client.h"
#include "server/balancer/BalancerServer.h"

namespace {

constexpr const char* kBalancerKey = "balancer test key";

std::vector<std::byte> B(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(v));
    return out;
}

// The port of the relay the balancer names for a region, or 0.
int PickedPort(int balancerPort, int region) {
    http::Request request;
    request.host = "127.0.0.1";
    request.port = balancerPort;
    request.path = "/api/join/";
    request.headers = {{"x-Region", std::to_string(region)}};
    const auto response = http::Client::Get(request);
    if (!response.Ok()) return 0;
    return nlohmann::json::parse(response.body).value("port", 0);
}

class BalancedRelays : public ::testing::TestWithParam<std::string> {
protected:
    BalancedRelays() {
        balancerLog.SetEcho(false);
        balancer::BalancerOptions options;
        options.httpPort = 0;
        options.bindAddress = "127.0.0.1";
        options.balancerKey = kBalancerKey;
        balancerServer = std::make_unique<balancer::BalancerServer>(options, balancerLog);
        EXPECT_TRUE(balancerServer->Start());
        america = MakeRelay(1);
        europe = MakeRelay(3);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((PickedPort(balancerServer->HttpPort(), 1) != america->Port() ||
                PickedPort(balancerServer->HttpPort(), 3) != europe->Port()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Whether the balancer's master list holds a room of this code.
    bool Listed(const std::string& code) const {
        http::Request request;
        request.host = "127.0.0.1";
        request.port = balancerServer->HttpPort();
        request.path = "/api/masterlist/-1";
        request.headers = {{"x-Region", "0"}};
        const auto response = http::Client::Get(request);
        return response.Ok() && response.body.find("\"" + code + "\"") != std::string::npos;
    }

    std::unique_ptr<RelayOnLoopback> MakeRelay(int region) {
        const std::string url = "http://127.0.0.1:" + std::to_string(balancerServer->HttpPort());
        return std::make_unique<RelayOnLoopback>(GetParam(), 10, [&](relay::RelayOptions& o) {
            o.region = region;
            o.balancerUrl = url;
            o.balancerKey = kBalancerKey;
            o.announceIntervalSeconds = 0.2;
        });
    }

    std::unique_ptr<GameCopy> MakeCopy(const std::string& name, CRVRegions region) {
        return std::make_unique<GameCopy>(
            [&](CorvaneTransport& t) {
                t.linkTransport = GetParam();
                t.useLoadBalancer = true;
                t.loadBalancerAddress = "127.0.0.1";
                t.loadBalancerPort = static_cast<uint16_t>(balancerServer->HttpPort());
                t.region = region;
                t.authenticationKey = RelayOnLoopback::kKey;
            },
            name);
    }

    engine::Log balancerLog;
    std::unique_ptr<balancer::BalancerServer> balancerServer;
    std::unique_ptr<RelayOnLoopback> america;
    std::unique_ptr<RelayOnLoopback> europe;
};

TEST_P(BalancedRelays, JoinMovesTheClientToTheRelayOfTheRoom) {
    auto host = MakeCopy("host", CRVRegions::Europe);
    auto joiner = MakeCopy("join", CRVRegions::NorthAmerica);
    EXPECT_EQ(host->transport().serverStatus, "Waiting for CLB...");
    ASSERT_TRUE(StepUntil([&] { return host->transport().IsAuthenticated() && joiner->transport().IsAuthenticated(); },
                          *host, *joiner));
    // Each went to the relay of its region, and takes the room list from there.
    EXPECT_EQ(host->transport().endpointServerPort, europe->HttpPort());
    EXPECT_EQ(joiner->transport().endpointServerPort, america->HttpPort());

    {
        auto scope = host->Enter();
        host->transport().ServerStart();
    }
    ASSERT_TRUE(StepUntil([&] { return host->transport().serverId.size() == 5; }, *host, *joiner));
    // The relay announces the room a moment later; a join looks for it in the master list.
    const std::string code = host->transport().serverId;
    ASSERT_TRUE(StepUntil([&] { return Listed(code); }, *host, *joiner));
    {
        auto scope = joiner->Enter();
        joiner->transport().ClientConnect(code);
    }
    // The joiner's list did not hold the code: it fetched the master list, moved its link to the
    // room's relay, authenticated there and joined.
    ASSERT_TRUE(StepUntil([&] { return joiner->events.clientConnected == 1 || joiner->events.clientDisconnected > 0; },
                          *host, *joiner));
    ASSERT_EQ(joiner->events.clientConnected, 1);
    ASSERT_TRUE(StepUntil([&] { return host->events.serverConnected.size() == 1; }, *host, *joiner));
    EXPECT_EQ(joiner->transport().endpointServerPort, europe->HttpPort());
    EXPECT_TRUE(joiner->transport().ClientConnected());

    {
        auto scope = joiner->Enter();
        joiner->transport().ClientSend(B({1, 2}), 0);
    }
    {
        auto scope = host->Enter();
        host->transport().ServerSend(1, B({3}), 1);
    }
    ASSERT_TRUE(StepUntil([&] { return !host->events.data.empty() && !joiner->events.data.empty(); }, *host, *joiner));
    EXPECT_EQ(host->events.data[0].bytes, B({1, 2}));
    EXPECT_EQ(joiner->events.data[0].bytes, B({3}));
    EXPECT_EQ(joiner->events.data[0].channel, 1);
}

TEST_P(BalancedRelays, JoinOfACodeNoRelayHoldsEndsWithADisconnect) {
    auto joiner = MakeCopy("join", CRVRegions::NorthAmerica);
    ASSERT_TRUE(StepUntil([&] { return joiner->transport().IsAuthenticated(); }, *joiner));
    {
        auto scope = joiner->Enter();
        joiner->transport().ClientConnect("ZZZZZ");
    }
    ASSERT_TRUE(StepUntil([&] { return joiner->events.clientDisconnected == 1; }, *joiner));
    EXPECT_TRUE(joiner->log().Contains("CRV | Client tried to join a server that does not exist!",
                                       engine::LogLevel::Warning));
    EXPECT_FALSE(joiner->transport().ClientConnected());
    EXPECT_TRUE(joiner->transport().Available());  // the link stays where it was
    EXPECT_EQ(joiner->transport().endpointServerPort, america->HttpPort());
}

INSTANTIATE_TEST_SUITE_P(Links, BalancedRelays, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

TEST(ScriptedBalancer, OneQuestionAtATimeWhileTheGameAsksEveryFrameAndNoUnusableRelayTried) {
    RelayOnLoopback relay("tcp");
    ASSERT_TRUE(relay.started());
    auto answer = [&](const std::string& address, const std::string& port) {
        return R"({"address":")" + address + R"(","port":)" + port + R"(,"endpointPort":)" +
               std::to_string(relay.HttpPort()) + R"(,"serverRegion":1})";
    };
    const std::string port = std::to_string(relay.Port());
    // First relays that must not be used; 0.0.0.0 would reach this machine's relay if it were
    // tried, and the link events show that none was.
    const std::vector<std::string> bad = {
        answer("relay.example/evil", port), answer("0.0.0.0", port),     answer("255.255.255.255", port),
        answer("127.0.0.2", "0"),           answer("127.0.0.2", "70000"), answer("127.0.0.2", "1e10"),
        answer("127.0.0.2", "-1"),          R"({"address":"127.0.0.2","endpointPort":1,"serverRegion":1})",
    };
    ScriptedBalancer balancer(bad[0]);
    int linkUps = 0;
    int linkDowns = 0;
    GameCopy copy([&](CorvaneTransport& t) {
        t.linkTransport = "tcp";
        t.connectOnAwake = false;
        t.useLoadBalancer = true;
        t.loadBalancerAddress = "127.0.0.1";
        t.loadBalancerPort = static_cast<uint16_t>(balancer.Port());
        t.authenticationKey = RelayOnLoopback::kKey;
        t.connectedToRelay.push_back([&] { ++linkUps; });
        t.disconnectedFromRelay.push_back([&] { ++linkDowns; });
    });
    auto askEveryFrame = [&] {
        auto scope = copy.Enter();
        if (!copy.transport().Available()) copy.transport().ConnectToRelay();
    };
    struct Asker {
        std::function<void()> ask;
        void Step() { ask(); }
    } asker{askEveryFrame};

    for (const auto& b : bad) {
        balancer.Answer(b);
        ASSERT_TRUE(StepUntil([&] { return balancer.Served(b) > 0; }, asker, copy)) << b;
    }
    ASSERT_TRUE(StepUntil([&] { return copy.log().Contains("'port'", engine::LogLevel::Error); }, asker, copy));
    EXPECT_TRUE(copy.log().Contains("'address'", engine::LogLevel::Error));
    EXPECT_EQ(copy.transport().serverStatus, "Waiting for CLB...");
    EXPECT_EQ(copy.transport().serverIP, "127.0.0.1");  // never took a bad host

    const std::string good = answer("127.0.0.1", port);
    balancer.Answer(good);
    ASSERT_TRUE(StepUntil([&] { return copy.transport().IsAuthenticated(); }, asker, copy));
    // A refused answer frees the next question; a usable one is the last until the link is up,
    // although the game asked in every frame of the connect. One question at a time, so every bad
    // answer had been refused before this one was taken.
    EXPECT_EQ(balancer.Served(good), 1);
    EXPECT_EQ(linkUps, 1);
    EXPECT_EQ(linkDowns, 0);
    EXPECT_EQ(copy.transport().endpointServerPort, relay.HttpPort());

    const auto join = balancer.Headers("join");
    EXPECT_EQ(join.at("x-Region"), "1");  // the default region
    EXPECT_EQ(join.at("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(join.at("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    // Authentication fetched the master list for any region, without the access-control headers.
    ASSERT_TRUE(StepUntil([&] { return balancer.Count("masterlist -1") == 1; }, copy));
    const auto list = balancer.Headers("masterlist -1");
    EXPECT_EQ(list.at("x-Region"), "0");
    EXPECT_EQ(list.count("Access-Control-Allow-Origin"), 0u);
}

TEST(ScriptedBalancer, AJoinTakesTheListItAskedForNotAnOlderOneThatLandsLate) {
    RelayOnLoopback relay("tcp");
    ASSERT_TRUE(relay.started());
    ScriptedBalancer balancer(R"({"address":"127.0.0.1","port":)" + std::to_string(relay.Port()) +
                              R"(,"endpointPort":)" + std::to_string(relay.HttpPort()) +
                              R"(,"serverRegion":1})");
    balancer.HoldMasterLists();
    GameCopy host([&](CorvaneTransport& t) {
        t.linkTransport = "tcp";
        t.serverPort = relay.Port();
        t.authenticationKey = RelayOnLoopback::kKey;
    });
    GameCopy joiner([&](CorvaneTransport& t) {
        t.linkTransport = "tcp";
        t.useLoadBalancer = true;
        t.loadBalancerAddress = "127.0.0.1";
        t.loadBalancerPort = static_cast<uint16_t>(balancer.Port());
        t.authenticationKey = RelayOnLoopback::kKey;
    });
    // The joiner's authentication asked for the master list before the room was made; that
    // answer is held back.
    ASSERT_TRUE(StepUntil(
        [&] {
            return host.transport().IsAuthenticated() && joiner.transport().IsAuthenticated() &&
                   balancer.Count("masterlist -1") == 1;
        },
        host, joiner));
    {
        auto scope = host.Enter();
        host.transport().ServerStart();
    }
    ASSERT_TRUE(StepUntil([&] { return host.transport().serverId.size() == 5; }, host, joiner));
    const std::string code = host.transport().serverId;
    balancer.MasterList(
        R"([{"serverName":"Barn","maxPlayers":2,"serverId":")" + code +
        R"(","serverData":"","hostId":1,"appId":-1,"version":"0.1","clients":[],"currentPlayers":1,)"
        R"("relayInfo":{"port":)" +
        std::to_string(relay.Port()) + R"(,"endpointPort":)" + std::to_string(relay.HttpPort()) +
        R"(,"address":"127.0.0.1","serverRegion":1}}])");
    {
        auto scope = joiner.Enter();
        joiner.transport().ClientConnect(code);
    }
    // The old answer (no rooms) lands first, then the one the join asked for.
    balancer.ReleaseMasterLists();
    ASSERT_TRUE(StepUntil(
        [&] { return joiner.events.clientConnected == 1 || joiner.events.clientDisconnected > 0; },
        host, joiner));
    EXPECT_EQ(joiner.events.clientConnected, 1);
    EXPECT_FALSE(joiner.log().Contains("CRV | Client tried to join a server that does not exist!"));
    ASSERT_TRUE(StepUntil([&] { return host.events.serverConnected.size() == 1; }, host, joiner));
}

TEST(UnreachableBalancer, LinkIsMarkedLostAndTheNextAskTriesAgain) {
    int losses = 0;
    GameCopy copy([&](CorvaneTransport& t) {
        t.useLoadBalancer = true;
        t.loadBalancerAddress = "127.0.0.1";
        t.loadBalancerPort = 1;  // nothing listens there
        t.disconnectedFromRelay.push_back([&] { ++losses; });
    });
    EXPECT_EQ(copy.transport().serverStatus, "Waiting for CLB...");
    ASSERT_TRUE(StepUntil([&] { return losses == 1; }, copy));
    EXPECT_TRUE(copy.log().Contains("CRV | Network Error while getting a relay to join from Load Balancer.",
                                    engine::LogLevel::Warning));
    EXPECT_EQ(copy.transport().serverStatus, "Disconnected from relay.");
    {
        auto scope = copy.Enter();
        copy.transport().ConnectToRelay();
    }
    EXPECT_EQ(copy.transport().serverStatus, "Waiting for CLB...");
    ASSERT_TRUE(StepUntil([&] { return losses == 2; }, copy));
}

}  // namespace
