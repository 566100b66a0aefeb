/*
 * Runs a real balancer on a loopback port for each test and talks to it over HTTP. Most tests play
 * the relay themselves: Relay and Room build the JSON, Announce posts it with a key, and Get reads
 * back which relay a player is sent to or which rooms are listed, with the region in a header. A
 * relay that is not announced again drops out after the expiry time, one second unless a test
 * restarts the balancer with another. The later tests put a real relay server, or its announcer
 * alone, in place of the handmade JSON.
 */
#include "server/balancer/BalancerServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/Client.h"
#include "server/relay/RelayServer.h"
#include "tests/server/SlowSockets.h"
#include "tests/server/relay/RelayTestClient.h"

namespace {

constexpr const char* kBalancerKey = "test fence key";

class BalancerTest : public ::testing::Test {
protected:
    void SetUp() override { StartBalancer(1.0); }
    // May be called again inside a test to replace the balancer with one of another expiry; relays
    // announced to the old one are gone, and the port may differ.
    void StartBalancer(double expirySeconds) {
        balancer_.reset();
        log_.SetEcho(false);
        log_.StartCapture();
        balancer::BalancerOptions o;
        // Port 0 lets the system pick a free one, so requests must ask HttpPort() after Start
        // instead of assuming a number.
        o.httpPort = 0;
        o.bindAddress = "127.0.0.1";
        o.balancerKey = kBalancerKey;
        o.relayExpirySeconds = expirySeconds;
        balancer_ = std::make_unique<balancer::BalancerServer>(o, log_);
        ASSERT_TRUE(balancer_->Start());
    }

    http::Response Get(const std::string& path, const std::string& region) {
        return http::Client::Get({"127.0.0.1", balancer_->HttpPort(), path, {{"x-Region", region}}});
    }
    // The default key is the right one; tests of refusals pass another. The status is handed back
    // unchecked, so the caller decides whether 200, 400, 403 or 429 is expected.
    http::Response Announce(const nlohmann::json& body, const std::string& key = kBalancerKey) {
        return http::Client::Post(
            {"127.0.0.1", balancer_->HttpPort(), "/api/relays", {{"x-Balancer-Key", key}}},
            body.dump(), "application/json");
    }
    static nlohmann::json Relay(const std::string& address, int port, int region, int links,
                                nlohmann::json rooms = nlohmann::json::array()) {
        // The endpoint port is always one above the port, so 7002 comes with 7003, which the join
        // test checks to see that the two are not mixed up.
        return {{"relayInfo",
                 {{"port", port}, {"endpointPort", port + 1}, {"address", address},
                  {"serverRegion", region}}},
                {"links", links},
                {"rooms", rooms},
                {"closing", false}};
    }
    // The room names a relay address of its own, "spoofed.example". The balancer must put the
    // announcing relay's address in its place, and the master list test looks for exactly that.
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
        // One last try after the deadline, so a thread that was held up during its sleep does not
        // fail a condition that has meanwhile come true.
        return done();
    }

    // Declared before the balancer, which writes to it, so that it is destroyed after it.
    engine::Log log_;
    std::unique_ptr<balancer::BalancerServer> balancer_;
};

TEST_F(BalancerTest, JoinPicksTheLeastLoadedRelayOfTheRegion) {
    EXPECT_EQ(Get("/api/join/", "1").status, 503) << "no live relay yet";
    // The relay with the fewest links overall, 1, is in region 1. Region 3 must still answer with
    // the relay that has 5 links, so region comes before load, and load decides only between
    // relays of the region or when the region has none.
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
        // Exactly the address, the two ports and the region; the link count and the rooms are not
        // passed on to players.
        EXPECT_EQ(body.size(), 4u) << c.why;
    }
    const auto calm = nlohmann::json::parse(Get("/api/join/", "3").body);
    EXPECT_EQ(calm["port"], 7002);
    EXPECT_EQ(calm["endpointPort"], 7003);
    EXPECT_EQ(calm["serverRegion"], 3);
}

TEST_F(BalancerTest, RefusesForgedAnnouncementsFieldByField) {
    // Each case changes one field of a good announcement; none may be listed or handed out.
    using Patch = std::function<void(nlohmann::json&)>;
    const std::string big(200 * 1024, 'n');
    struct Case {
        const char* what;
        Patch patch;
    };
    // Values such as 1e10 do not fit a 32-bit integer and must be refused, not cut down to
    // something that looks valid. The room cases change the first room, so the good body has to
    // contain one.
    const Case cases[] = {
        {"links -2^31", [](auto& b) { b["links"] = -2147483648LL; }},
        {"links absurd", [](auto& b) { b["links"] = 2000000000; }},
        {"links not an integer", [](auto& b) { b["links"] = 1.5; }},
        {"address 0.0.0.0", [](auto& b) { b["relayInfo"]["address"] = "0.0.0.0"; }},
        {"address broadcast", [](auto& b) { b["relayInfo"]["address"] = "255.255.255.255"; }},
        {"address multicast", [](auto& b) { b["relayInfo"]["address"] = "224.0.0.1"; }},
        {"address with a path", [](auto& b) { b["relayInfo"]["address"] = "evil.example/path"; }},
        {"address with a port", [](auto& b) { b["relayInfo"]["address"] = "host:99"; }},
        {"port 70000", [](auto& b) { b["relayInfo"]["port"] = 70000; }},
        {"port 1e10", [](auto& b) { b["relayInfo"]["port"] = 1e10; }},
        {"port 0", [](auto& b) { b["relayInfo"]["port"] = 0; }},
        {"endpoint port -1", [](auto& b) { b["relayInfo"]["endpointPort"] = -1; }},
        {"region 7", [](auto& b) { b["relayInfo"]["serverRegion"] = 7; }},
        {"room name 200 KB", [&](auto& b) { b["rooms"][0]["serverName"] = big; }},
        {"room data 257 bytes", [](auto& b) { b["rooms"][0]["serverData"] = std::string(257, 'd'); }},
        {"room code 17 bytes", [](auto& b) { b["rooms"][0]["serverId"] = std::string(17, 'C'); }},
        {"room capacity -1", [](auto& b) { b["rooms"][0]["maxPlayers"] = -1; }},
        {"room players 1e10", [](auto& b) { b["rooms"][0]["currentPlayers"] = 1e10; }},
        {"room clients 2000", [](auto& b) { b["rooms"][0]["clients"] = std::vector<int>(2000, 1); }},
        {"room client -5", [](auto& b) { b["rooms"][0]["clients"] = nlohmann::json::array({-5}); }},
        {"room host a text", [](auto& b) { b["rooms"][0]["hostId"] = "1"; }},
        {"rooms not a list", [](auto& b) { b["rooms"] = 3; }},
        {"no relayInfo", [](auto& b) { b.erase("relayInfo"); }},
        {"closing a text", [](auto& b) { b["closing"] = "yes"; }},
        {"not an object", [](auto& b) { b = nlohmann::json::array(); }},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so one patch never carries over into the next and a 400 can be
        // put down to a single field.
        auto body = Relay("forged.example", 7000, 1, 0, {Room("AAAAA", 1)});
        c.patch(body);
        EXPECT_EQ(Announce(body).status, 400) << c.what;
    }
    // Checks the effect as well as the status: a refused announcement must not leave a relay or a
    // room behind.
    EXPECT_EQ(Get("/api/join/", "0").status, 503) << "nothing was registered";
    EXPECT_EQ(Get("/api/masterlist/-1", "0").body, "[]");
    // Without this, a mistake in Relay or Room would make each case above pass for the wrong
    // reason.
    EXPECT_TRUE(Announce(Relay("forged.example", 7000, 1, 0, {Room("AAAAA", 1)})).Ok())
        << "the unpatched announcement is good";
}

TEST_F(BalancerTest, WrongKeysAreThrottledPerAddressAndLoggedInSummary) {
    EXPECT_EQ(Announce(Relay("ok.example", 7000, 1, 0), "wrong").status, 403);
    // Until the delay has passed, that address's posts are not judged: the right key waits too.
    EXPECT_EQ(Announce(Relay("ok.example", 7000, 1, 0)).status, 429);
    for (int i = 0; i < 200; ++i) Announce(Relay("ok.example", 7000, 1, 0), "wrong");
    // Neither the wrong keys nor the right one sent during the delay may have registered the
    // relay.
    EXPECT_EQ(Get("/api/join/", "0").status, 503);
    int warnings = 0;
    for (const auto& line : log_.Lines()) warnings += line.level == engine::LogLevel::Warning;
    // Over 200 refusals were made; two lines are allowed because the posts can run from one window
    // into the next.
    EXPECT_LE(warnings, 2) << "one summary line per window, not one per refusal";
    EXPECT_TRUE(log_.Contains("wrong key"));
    EXPECT_FALSE(log_.Contains(kBalancerKey));
}

TEST_F(BalancerTest, KeepsWhatARelayMayCarryBounded) {
    // The default second would be too short: the first relays would expire while the rest are
    // still being announced, and the limit would never be reached.
    StartBalancer(60);
    // Rooms past a relay's share are left out and the relay stays listed.
    nlohmann::json many = nlohmann::json::array();
    // Each code is different, so the rooms cannot be taken for one another and merged.
    for (int i = 0; i < 2100; ++i) many.push_back(Room("R" + std::to_string(i), 1));
    ASSERT_TRUE(Announce(Relay("full-1.example", 7000, 1, 0, many)).Ok());
    ASSERT_TRUE(Announce(Relay("full-2.example", 7000, 1, 0, many)).Ok());
    ASSERT_TRUE(Announce(Relay("full-3.example", 7000, 1, 0, many)).Ok());
    const auto list = Get("/api/masterlist/-1", "0");
    ASSERT_TRUE(list.Ok());
    // The three relays offer 6,300 rooms in all, enough to fill one answer to its limit even after
    // each relay's own share is cut.
    EXPECT_EQ(nlohmann::json::parse(list.body).size(),
              balancer::RelayRegistry::kMaxListedRooms) << "one answer is bounded";
    // No more relays than the limit are kept.
    for (std::size_t i = 3; i < balancer::RelayRegistry::kMaxRelays; ++i)
        ASSERT_TRUE(Announce(Relay("r" + std::to_string(i) + ".example", 7000, 1, 0)).Ok()) << i;
    // The loop began at 3 because the three full relays already count, so the registry now holds
    // exactly kMaxRelays.
    EXPECT_EQ(Announce(Relay("one-too-many.example", 7000, 1, 0)).status, 400);
    // The same address and port as before, so this renews an entry and needs no free place.
    EXPECT_TRUE(Announce(Relay("full-1.example", 7000, 1, 3)).Ok()) << "a known relay may go on";
}

TEST_F(BalancerTest, SilentRelaysExpireOnATimerWithoutAnyRead) {
    for (std::size_t i = 0; i < balancer::RelayRegistry::kMaxRelays; ++i)
        ASSERT_TRUE(Announce(Relay("r" + std::to_string(i) + ".example", 7000, 1, 0)).Ok()) << i;
    // No GET in between: only the timer can make room for a new relay once the others expire.
    EXPECT_TRUE(Eventually([&] { return Announce(Relay("late.example", 7000, 1, 0)).Ok(); }));
}

TEST_F(BalancerTest, MasterListFiltersByApplicationAndRegionAndRelaysExpire) {
    // Announced once and never renewed, so the reads that follow have to finish within the
    // one-second expiry. Anything slow added between them would find the list empty.
    ASSERT_TRUE(Announce(Relay("na.example", 7000, 1, 0,
                               {Room("AAAAA", -1), Room("BBBBB", 3)}))
                    .Ok());
    ASSERT_TRUE(Announce(Relay("eu.example", 7000, 3, 0, {Room("CCCCC", 3)})).Ok());
    struct Case {
        const char* path;
        const char* region;
        size_t rooms;
    };
    // In the path, -1 asks for all applications, which gives 3 rooms. It is not a wildcard on a
    // room: AAAAA has application -1 and is left out when 3 is asked for, so that gives 2, and
    // region 3 narrows it to CCCCC alone.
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
    // Five announcements fit into the one-second expiry, so a late one does not drop the relay.
    o.announceIntervalSeconds = 0.2;
    engine::Log relayLog;
    relayLog.SetEcho(false);
    relay::RelayServer server(o, relayLog);
    ASSERT_TRUE(server.Start());

    nlohmann::json joined;
    // The first announcement comes from the relay in its own time, so the test polls and keeps the
    // answer that succeeded.
    ASSERT_TRUE(Eventually([&] {
        const auto r = Get("/api/join/", "3");
        if (!r.Ok()) return false;
        joined = nlohmann::json::parse(r.body);
        return true;
    }));
    // The options asked for port 0, so these must be the ports really opened, not the configured
    // zeros.
    EXPECT_EQ(joined["port"], server.Port());
    EXPECT_EQ(joined["endpointPort"], server.HttpPort());
    EXPECT_EQ(joined["address"], "127.0.0.1");

    relaytest::RelayTestClient host("enet", server.Port());
    // The relay speaks first: the client waits for its request before it sends the key, and
    // creates a room only after that.
    ASSERT_TRUE(relaytest::PumpUntil({&host}, [&] { return host.Has(OpCodes::AuthenticationRequest); }));
    host.Authenticate("relay key");
    // The 5 is the application number, the same one the master list is asked for below.
    host.CreateRoom("listed", true, 5);
    std::optional<relaytest::Received> created;
    ASSERT_TRUE(relaytest::PumpUntil({&host}, [&] {
        return (created = host.Take(OpCodes::RoomCreated)).has_value();
    }));
    // Reading starts at index 1, passing over the first byte of the message, to reach the room
    // code.
    std::int32_t p = 1;
    const auto code = CRVTools::ReadString(created->bytes, p).value_or("");
    nlohmann::json rooms;
    // The room was created after the relay had registered, so it shows up with a later
    // announcement.
    EXPECT_TRUE(Eventually([&] {
        rooms = nlohmann::json::parse(Get("/api/masterlist/5", "3").body);
        return rooms.size() == 1 && rooms[0]["serverId"] == code;
    })) << rooms.dump();
    server.Stop();
    // Asked once, without waiting: Stop must have told the balancer before it returns. Polling
    // would also pass if the relay had simply expired.
    EXPECT_EQ(Get("/api/join/", "3").status, 503) << "a stopping relay says so at once";
}

TEST_F(BalancerTest, SlowAndIdleSocketsDoNotBlockTheMasterList) {
    // The sockets stay open until the end of the test, so the requests below compete with 20
    // unfinished request heads and 100 silent connections. Both groups use source addresses other
    // than the good client's 127.0.0.1.
    attack::SlowSockets slow(balancer_->HttpPort(), "127.0.0.2", 0, 20);
    attack::SlowSockets idle(balancer_->HttpPort(), "127.0.0.3", 100, 0);
    for (int i = 0; i < 3; ++i) {
        // The two-second limit is as long as the pause between two bytes of a slow socket, so a
        // balancer that waited for those heads would miss it.
        const auto r = http::Client::Get({"127.0.0.1", balancer_->HttpPort(), "/api/masterlist/-1",
                                          {{"x-Region", "0"}}, std::chrono::milliseconds(2000)});
        EXPECT_TRUE(r.Ok()) << "try " << i << ": " << r.error;
    }
}

TEST_F(BalancerTest, AnOversizeRelayIsAnnouncedWithTheRoomsThatFitAndStaysListed) {
    // 1,300 rooms whose texts are 256 quotes each would make a body of about 2 MB.
    auto snapshot = std::make_shared<relay::RelaySnapshot>();
    snapshot->relayInfo = {7777, 8080, "big.example", 1};
    // A quote takes two bytes in JSON, so 256 of them become 512; three such texts make 1,536
    // bytes a room, and 1,300 rooms about 2 million.
    const std::string quotes(relay::kMaxListedText, '"');
    for (int i = 0; i < 1300; ++i) {
        relay::RoomRecord r;
        r.serverName = r.serverData = r.version = quotes;
        r.serverId = "R" + std::to_string(i);
        r.maxPlayers = 2;
        r.currentPlayers = 1;
        r.hostId = i + 1;
        r.relayInfo = snapshot->relayInfo;
        snapshot->rooms.push_back(r);
    }
    std::size_t left = 0;
    EXPECT_LE(relay::BalancerAnnouncer::Body(*snapshot, false, &left).size(),
              relay::kMaxAnnouncementBytes);
    // Makes sure the size limit was really met; if all rooms fitted, the rest of the test would
    // show nothing.
    EXPECT_GT(left, 0u);

    engine::Log relayLog;
    relayLog.SetEcho(false);
    relayLog.StartCapture();
    relay::BalancerAnnouncer announcer("http://127.0.0.1:" + std::to_string(balancer_->HttpPort()),
                                       kBalancerKey, 0.2, relayLog);
    // Published once; from here the announcer repeats the snapshot on its own every 0.2 seconds,
    // which is what keeps the relay listed.
    announcer.Publish(snapshot, true);
    ASSERT_TRUE(Eventually([&] { return Get("/api/join/", "1").Ok(); }));
    const auto rooms = nlohmann::json::parse(Get("/api/masterlist/-1", "0").body);
    // The balancer lists as many rooms as the body built above could hold, so none were lost on
    // the way or refused.
    EXPECT_EQ(rooms.size(), 1300 - left);
    // Three expiry times on, it is still there.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        // Asked every 100 ms instead of once at the end, so a relay that drops out and comes back
        // is noticed as well.
        ASSERT_TRUE(Get("/api/join/", "1").Ok()) << "a relay that announces is never dropped";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Leaving rooms out is reported in the relay's log, while the announcement itself counts as a
    // success.
    EXPECT_TRUE(relayLog.Contains("leaves out"));
    EXPECT_FALSE(relayLog.Contains("announcement failed"));
}

}  // namespace
