// The client reads room lists with the servers' field checks: a crafted list served over real
// HTTP on loopback (by the relay's list endpoint and by a balancer) keeps its good rooms and leaves
// out each bad one, with one warning line. (Join answers: CorvaneTransportBalancerTest.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameCopy.h"
#include "RelayOnLoopback.h"
#include "ScriptedBalancer.h"
#include "StepUntil.h"
#include "platform/http/Base64.h"
#include "platform/http/Gzip.h"
#include "platform/http/Server.h"

namespace {

using nlohmann::json;

// The baseline every case starts from: since this record is accepted as it stands, a room that
// differs in one field can only be dropped for that field.
json GoodRoom(const std::string& code) {
    return {{"serverName", "Barn"},
            {"maxPlayers", 2},
            {"serverId", code},
            {"serverData", "Map 1"},
            {"hostId", 7},
            {"appId", -1},
            {"version", "0.1"},
            {"clients", json::array({8})},
            {"currentPlayers", 2},
            {"relayInfo", {{"port", 7777}, {"endpointPort", 8080}, {"address", "127.0.0.1"}, {"serverRegion", 3}}}};
}

// One field of a good room changed (or, given a discarded value, taken away).
struct BadField {
    // A JSON pointer into the room, such as /relayInfo/port for a nested field.
    const char* pointer;
    json value;
    const char* why;
};

const std::vector<BadField>& BadFields() {
    // The json values keep their own types, which is part of some cases: 1e10 is stored as a float
    // and nullptr as null. Sizes and numbers sit just past a limit where there is one: 257 bytes
    // against 256, 1025 clients against 1024, and 4294967296, which is 2^32 and one more than 32
    // bits can hold.
    static const std::vector<BadField> cases = {
        {"/relayInfo/address", "0.0.0.0", "this network"},
        {"/relayInfo/address", "255.255.255.255", "broadcast"},
        {"/relayInfo/address", "relay.example/evil", "not a host name"},
        {"/relayInfo/port", 0, "no link port"},
        {"/relayInfo/port", 70000, "link port over 65535"},
        {"/relayInfo/port", 1e10, "link port as a float"},
        {"/relayInfo/endpointPort", -1, "negative HTTP port"},
        {"/relayInfo/serverRegion", 7, "no such region"},
        {"/relayInfo", "relay.example", "relay not an object"},
        {"/relayInfo", json(json::value_t::discarded), "relay missing"},
        {"/serverName", std::string(257, 'x'), "name over 256 bytes"},
        {"/serverId", std::string(17, 'A'), "code over 16 bytes"},
        {"/version", nullptr, "null text"},
        {"/maxPlayers", 1025, "capacity over the room limit"},
        {"/currentPlayers", -1, "negative player count"},
        {"/hostId", 4294967296LL, "id beyond 32 bits"},
        {"/clients", json::array({1, -2}), "negative client id"},
        {"/clients", std::vector<int>(1025, 1), "more clients than the room limit"},
    };
    return cases;
}

// GOOD1, every bad room, a number where a room belongs, GOOD2.
std::string CraftedList() {
    json list = json::array({GoodRoom("GOOD1")});
    int n = 0;
    for (const auto& c : BadFields()) {
        // Bad rooms are coded BAD1, BAD2 and so on, so one that slips through shows up by name in
        // the list of codes, unless its case replaces the code itself.
        json room = GoodRoom("BAD" + std::to_string(++n));
        const json::json_pointer at(c.pointer);
        // A discarded value marks removal, not an assignment. For /relayInfo the parent is the
        // room itself and the key erased is relayInfo.
        if (c.value.is_discarded())
            room[at.parent_pointer()].erase(at.back());
        else
            room[at] = c.value;
        list.push_back(room);
    }
    // This entry is not an object at all, so reading a field from it has to be refused as well,
    // without giving up on the list.
    list.push_back(5);
    // Placed last to show that reading goes on past every bad entry.
    list.push_back(GoodRoom("GOOD2"));
    return list.dump();
}

// The extra one is the bare number in the list: 18 field cases and that entry make 19.
std::size_t BadRecords() { return BadFields().size() + 1; }

// The relay's body: Base64 of [int32 LE length][gzip of the text].
std::string Compressed(const std::string& text) {
    std::vector<std::byte> block(4);
    // Lowest byte first: a text of 300 bytes (0x12C) gives 2C 01 00 00. The length is that of the
    // text before compression.
    for (int i = 0; i < 4; ++i) block[i] = std::byte(static_cast<uint32_t>(text.size()) >> (8 * i));
    const auto stream = http::Gzip::Compress({reinterpret_cast<const std::byte*>(text.data()), text.size()});
    block.insert(block.end(), stream.begin(), stream.end());
    return http::Base64::Encode(block);
}

// Codes come back in list order, so comparing them checks the order of the kept rooms too.
std::vector<std::string> Codes(const CorvaneTransport& t) {
    std::vector<std::string> codes;
    for (const auto& room : *t.relayServerList()) codes.push_back(room.serverId);
    return codes;
}

// Counts lines of exactly this level that contain the text; each match adds one because the bool
// converts to 1.
int LinesWith(GameCopy& copy, const std::string& text, engine::LogLevel level) {
    int n = 0;
    for (const auto& line : copy.log().Lines())
        n += line.level == level && line.text.find(text) != std::string::npos;
    return n;
}

class CraftedRoomList : public ::testing::TestWithParam<std::string> {};

// Both parameters serve the same crafted text, once compressed from the relay's endpoint and once
// as plain JSON from the balancer, and the expectations are the same apart from the balancer's
// request count.
TEST_P(CraftedRoomList, BadRoomsAreLeftOutWithOneWarningAndGoodOnesKept) {
    const bool fromBalancer = GetParam() == "balancer";
    RelayOnLoopback relay("tcp");
    ASSERT_TRUE(relay.started());
    // Declared before the server below, whose handler captures it by reference, so it is still
    // alive while requests are answered.
    const std::string list = CraftedList();
    // The relay's own list endpoint, played by a server of the test's.
    http::Server relayLists;
    relayLists.Get("/api/compressed/servers/-1",
                   [&](const http::ServerRequest&) { return http::ServerReply{200, Compressed(list), "text/plain"}; });
    const int listPort = relayLists.Start("127.0.0.1", 0);
    ASSERT_GT(listPort, 0);
    // The join answer pairs the real relay's link port with the HTTP port of the test's list
    // server, so a copy sent here by the balancer still links to a working relay.
    ScriptedBalancer balancer(R"({"address":"127.0.0.1","port":)" + std::to_string(relay.Port()) +
                              R"(,"endpointPort":)" + std::to_string(listPort) + R"(,"serverRegion":1})");
    balancer.MasterList(list);

    int updates = 0;
    GameCopy copy([&](CorvaneTransport& t) {
        t.linkTransport = "tcp";
        t.serverPort = relay.Port();
        t.endpointServerPort = static_cast<uint16_t>(listPort);
        t.useLoadBalancer = fromBalancer;
        t.loadBalancerAddress = "127.0.0.1";
        t.loadBalancerPort = static_cast<uint16_t>(balancer.Port());
        t.authenticationKey = RelayOnLoopback::kKey;
        // Counts finished list updates; the wait below ends on the first, and the checks read the
        // list that update left.
        t.serverListUpdated.push_back([&] { ++updates; });
    });
    ASSERT_TRUE(StepUntil([&] { return updates == 1; }, copy));
    // Shows which path the list took: one master-list request through the balancer, none when the
    // relay's endpoint is asked.
    EXPECT_EQ(balancer.Count("masterlist -1"), fromBalancer ? 1 : 0);
    EXPECT_EQ(Codes(copy.transport()), (std::vector<std::string>{"GOOD1", "GOOD2"}));
    // Index 1 is GOOD2, the room after all the bad ones, so its fields show that nothing from a
    // rejected record leaked into it.
    const auto& kept = copy.transport().relayServerList()->at(1);
    EXPECT_EQ(kept.relayInfo.address, "127.0.0.1");
    EXPECT_EQ(kept.relayInfo.port, 7777);
    EXPECT_EQ(kept.clients, std::vector<int32_t>{8});
    // The first check allows a single warning of this kind whatever its number; the second
    // requires that line to say 19 rooms.
    EXPECT_EQ(LinesWith(copy, "CRV | Left out", engine::LogLevel::Warning), 1);
    EXPECT_EQ(LinesWith(copy, "CRV | Left out " + std::to_string(BadRecords()) + " rooms", engine::LogLevel::Warning), 1);
    // A bad record must not be treated as a failed request.
    EXPECT_EQ(LinesWith(copy, "CRV | Network Error", engine::LogLevel::Warning), 0);
}

INSTANTIATE_TEST_SUITE_P(From, CraftedRoomList, ::testing::Values("relay", "balancer"),
                         [](const auto& info) { return info.param; });

}  // namespace
