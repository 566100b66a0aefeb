#include "server/balancer/BalancerServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/Client.h"
#include "server/relay/RelayServer.h"
#include "tests/server/relay/RelayTestClient.h"

namespace {

constexpr const char* kBalancerKey = "test fence key";

class BalancerTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_.SetEcho(false);
        log_.StartCapture();
        balancer::BalancerOptions o;
        o.httpPort = 0;
        o.bindAddress = "127.0.0.1";
        o.balancerKey = kBalancerKey;
        o.relayExpirySeconds = 1.0;
        balancer_ = std::make_unique<balancer::BalancerServer>(o, log_);
        ASSERT_TRUE(balancer_->Start());
    }

    http::Response Get(const std::string& path, const std::string& region) {
        return http::Client::Get({"127.0.0.1", balancer_->HttpPort(), path, {{"x-Region", region}}});
    }
    http::Response Announce(const nlohmann::json& body, const std::string& key = kBalancerKey) {
        return http::Client::Post(
            {"127.0.0.1", balancer_->HttpPort(), "/api/relays", {{"x-Balancer-Key", key}}},
            body.dump(), "application/json");
    }
    static nlohmann::json Relay(const std::string& address, int port, int region, int links,
                                nlohmann::json rooms = nlohmann::json::array()) {
        return {{"relayInfo",
                 {{"port", port}, {"endpointPort", port + 1}, {"address", address},
                  {"serverRegion", region}}},
                {"links", links},
                {"rooms", rooms},
                {"closing", false}};
    }
    static nlohmann::json Room(const std::string& code, int appId) {
        return {{"serverName", "n"}, {"maxPlayers", 2}, {"serverId", code}, {"serverData", ""},
                {"hostId", 1}, {"appId", appId}, {"version", "1"}, {"clients", nlohmann::json::array()},
                {"currentPlayers", 1},
                {"relayInfo", {{"port", 1}, {"endpointPort", 1}, {"address", "spoofed.example"},
                               {"serverRegion", 0}}}};
    }
    // Waits (bounded) until the balancer answers `path` with a body that satisfies `done`.
    bool Eventually(const std::function<bool()>& done, double seconds = 5) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }

    engine::Log log_;
    std::unique_ptr<balancer::BalancerServer> balancer_;
};

TEST_F(BalancerTest, JoinPicksTheLeastLoadedRelayOfTheRegion) {
    EXPECT_EQ(Get("/api/join/", "1").status, 503) << "no live relay yet";
    ASSERT_TRUE(Announce(Relay("eu-busy.example", 7000, 3, 50)).Ok());
    ASSERT_TRUE(Announce(Relay("eu-calm.example", 7002, 3, 5)).Ok());
    ASSERT_TRUE(Announce(Relay("10.0.0.9", 7004, 1, 1)).Ok());

    struct Case {
        const char* path;
        const char* region;
        const char* address;
        const char* why;
    };
    const Case cases[] = {
        {"/api/join/", "3", "eu-calm.example", "least loaded of Europe"},
        {"/api/join", "1", "10.0.0.9", "the trailing slash is optional"},
        {"/api/join/", "4", "10.0.0.9", "no relay in Asia: the least loaded anywhere"},
        {"/api/join/", "0", "10.0.0.9", "any region"},
    };
    for (const auto& c : cases) {
        const auto r = Get(c.path, c.region);
        ASSERT_TRUE(r.Ok()) << c.why << ": " << r.error;
        const auto body = nlohmann::json::parse(r.body);
        EXPECT_EQ(body["address"], c.address) << c.why;
        EXPECT_EQ(body.size(), 4u) << c.why;
    }
    const auto calm = nlohmann::json::parse(Get("/api/join/", "3").body);
    EXPECT_EQ(calm["port"], 7002);
    EXPECT_EQ(calm["endpointPort"], 7003);
    EXPECT_EQ(calm["serverRegion"], 3);
}

TEST_F(BalancerTest, RefusesBadAnnouncements) {
    EXPECT_EQ(Announce(Relay("ok.example", 7000, 1, 0), "wrong").status, 403);
    EXPECT_EQ(Announce(Relay("evil.example/path", 7000, 1, 0)).status, 400);
    EXPECT_EQ(Announce(Relay("host:99", 7000, 1, 0)).status, 400);
    EXPECT_EQ(Announce({{"rooms", 3}}).status, 400);
    EXPECT_EQ(Get("/api/join/", "0").status, 503) << "nothing was registered";
    EXPECT_FALSE(log_.Contains(kBalancerKey));
}

TEST_F(BalancerTest, MasterListFiltersByApplicationAndRegionAndRelaysExpire) {
    ASSERT_TRUE(Announce(Relay("na.example", 7000, 1, 0,
                               {Room("AAAAA", -1), Room("BBBBB", 3)}))
                    .Ok());
    ASSERT_TRUE(Announce(Relay("eu.example", 7000, 3, 0, {Room("CCCCC", 3)})).Ok());
    struct Case {
        const char* path;
        const char* region;
        size_t rooms;
    };
    const Case cases[] = {
        {"/api/masterlist/-1", "0", 3},
        {"/api/masterlist/3", "0", 2},
        {"/api/masterlist/3", "3", 1},
        {"/api/masterlist/-1/", "1", 2},
        {"/api/masterlist/9", "0", 0},
    };
    for (const auto& c : cases) {
        const auto r = Get(c.path, c.region);
        ASSERT_TRUE(r.Ok()) << c.path;
        EXPECT_EQ(r.body.front(), '[') << "a plain JSON array";
        EXPECT_EQ(nlohmann::json::parse(r.body).size(), c.rooms) << c.path << " " << c.region;
    }
    const auto eu = nlohmann::json::parse(Get("/api/masterlist/3", "3").body);
    EXPECT_EQ(eu[0]["relayInfo"]["address"], "eu.example") << "a relay lists only its own rooms";
    EXPECT_EQ(Get("/api/masterlist/x", "0").status, 400);

    // Silent relays leave the list.
    EXPECT_TRUE(Eventually([&] { return Get("/api/join/", "0").status == 503; }));
    EXPECT_EQ(Get("/api/masterlist/-1", "0").body, "[]");
}

TEST_F(BalancerTest, ARealRelayRegistersItsRoomsAndLeavesOnStop) {
    relay::RelayOptions o;
    o.port = 0;
    o.httpPort = 0;
    o.bindAddress = "127.0.0.1";
    o.authenticationKey = "relay key";
    o.balancerUrl = "http://127.0.0.1:" + std::to_string(balancer_->HttpPort());
    o.balancerKey = kBalancerKey;
    o.region = 3;
    o.announceIntervalSeconds = 0.2;
    engine::Log relayLog;
    relayLog.SetEcho(false);
    relay::RelayServer server(o, relayLog);
    ASSERT_TRUE(server.Start());

    nlohmann::json joined;
    ASSERT_TRUE(Eventually([&] {
        const auto r = Get("/api/join/", "3");
        if (!r.Ok()) return false;
        joined = nlohmann::json::parse(r.body);
        return true;
    }));
    EXPECT_EQ(joined["port"], server.Port());
    EXPECT_EQ(joined["endpointPort"], server.HttpPort());
    EXPECT_EQ(joined["address"], "127.0.0.1");

    relaytest::RelayTestClient host("enet", server.Port());
    ASSERT_TRUE(relaytest::PumpUntil({&host}, [&] { return host.Has(OpCodes::AuthenticationRequest); }));
    host.Authenticate("relay key");
    host.CreateRoom("listed", true, 5);
    std::optional<relaytest::Received> created;
    ASSERT_TRUE(relaytest::PumpUntil({&host}, [&] {
        return (created = host.Take(OpCodes::RoomCreated)).has_value();
    }));
    std::int32_t p = 1;
    const auto code = CRVTools::ReadString(created->bytes, p).value_or("");
    nlohmann::json rooms;
    EXPECT_TRUE(Eventually([&] {
        rooms = nlohmann::json::parse(Get("/api/masterlist/5", "3").body);
        return rooms.size() == 1 && rooms[0]["serverId"] == code;
    })) << rooms.dump();
    server.Stop();
    EXPECT_EQ(Get("/api/join/", "3").status, 503) << "a stopping relay says so at once";
}

}  // namespace
