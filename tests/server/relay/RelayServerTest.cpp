/*
 * Drives a relay through client links and checks which messages reach which side, with the whole
 * set run once over enet and once over tcp. Host() supplies a linked host and its room code,
 * Linked() an authenticated client, and Join() puts a client into a room and returns the id the
 * host knows it by. Tests that need other limits call StartRelay() before making any client. Since
 * links are asynchronous, a test waits for an answer with Expect() or Until(), and claims silence
 * after a round trip through the relay. The room list is read over HTTP and decoded by
 * FetchRooms().
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "platform/http/Base64.h"
#include "platform/http/Client.h"
#include "platform/http/Gzip.h"
#include "server/relay/RoomCodeGenerator.h"
#include "tests/server/relay/RelayFixture.h"
#include "tests/support/RawUdp.h"

namespace {

using relaytest::kKey;
using relaytest::Payload;
using relaytest::PumpUntil;
using relaytest::ReadGetData;
using relaytest::Received;
using relaytest::RelayTest;
using relaytest::RelayTestClient;

TEST_P(RelayTest, AuthenticatesAndCreatesARoomWithAFiveCharacterCode) {
    auto [host, code] = Host();
    ASSERT_EQ(code.size(), relay::RoomCodeGenerator::kLength);
    for (char c : code)
        EXPECT_NE(std::string_view(relay::RoomCodeGenerator::kAlphabet).find(c),
                  std::string_view::npos)
            << code;
    // The first room is still open here, so the two codes have to differ.
    auto [other, code2] = Host();
    EXPECT_NE(code, code2);
}

TEST_P(RelayTest, WrongKeyClosesTheLinkAndDropsWhatItSent) {
    auto& c = NewClient();
    Expect(c, OpCodes::AuthenticationRequest);
    // Sent before the key on purpose: the request has to wait for the verdict, and a wrong key
    // must discard it, so no RoomCreated may follow.
    c.CreateRoom();
    c.Authenticate("wrong hay key");
    EXPECT_TRUE(Until([&] { return c.disconnected; }));
    EXPECT_FALSE(c.Has(OpCodes::Authenticated));
    EXPECT_FALSE(c.Has(OpCodes::RoomCreated));
    EXPECT_TRUE(log_.Contains("wrong key"));
    EXPECT_FALSE(log_.Contains("wrong hay key")) << "a key is never logged";
    EXPECT_FALSE(log_.Contains(kKey));

    // The next attempt from the same address waits its turn, then is judged as usual.
    auto& again = NewClient();
    Expect(again, OpCodes::AuthenticationRequest);
    again.Authenticate(kKey);
    Expect(again, OpCodes::Authenticated);
}

// The join and the data are sent ahead of the key. The data can reach the host only if the relay
// keeps their order: handled before the join, it would belong to no room.
TEST_P(RelayTest, MessagesBeforeAuthenticationAreHandledAfterIt) {
    auto [host, code] = Host();
    auto& c = NewClient();
    EXPECT_TRUE(Until([&] { return c.connected; }));
    c.Join(code);
    c.SendData(Payload({4, 2}), 0, 0);
    c.Authenticate(kKey);
    Expect(c, OpCodes::Authenticated);
    Expect(c, OpCodes::ServerJoined);
    Expect(*host, OpCodes::ServerJoined);
    auto [payload, sender] = ReadGetData(Expect(*host, OpCodes::GetData));
    EXPECT_EQ(payload, Payload({4, 2}));
}

TEST_P(RelayTest, DataTravelsBothWaysOnItsOwnChannel) {
    auto [host, code] = Host();
    auto& client = Linked();
    const auto id = Join(*host, client, code);
    // The channel number is also part of the payload, so a message delivered on the wrong channel
    // or mixed up with the previous round would show.
    for (int channel : {0, 1}) {
        // A client addresses its host with target 0; the host addresses a client by the id that
        // Join() returned.
        client.SendData(Payload({1, 2, 3, channel}), 0, channel);
        const auto atHost = Expect(*host, OpCodes::GetData);
        EXPECT_EQ(atHost.channel, channel);
        auto [payload, sender] = ReadGetData(atHost);
        EXPECT_EQ(payload, Payload({1, 2, 3, channel}));
        EXPECT_EQ(sender, id);

        host->SendData(Payload({9, channel}), id, channel);
        const auto atClient = Expect(client, OpCodes::GetData);
        EXPECT_EQ(atClient.channel, channel);
        EXPECT_EQ(ReadGetData(atClient).first, Payload({9, channel}));
    }
    // Largest payload a client's link may carry still fits the relayed GetData.
    std::vector<std::byte> big(net::kMaxReliableMessage - kDataFrameOverhead, std::byte{7});
    client.SendData(big, 0, 0);
    EXPECT_EQ(ReadGetData(Expect(*host, OpCodes::GetData)).first.size(), big.size());
}

// The ids used are those of real, linked clients, apart from the 0 sent by the host. So it is the
// sender's role and room that must stop the data, not an id the relay has never heard of.
TEST_P(RelayTest, DataOutsideTheRoomOrBetweenClientsIsDropped) {
    auto [host, code] = Host();
    auto& a = Linked();
    auto& b = Linked();
    const auto idA = Join(*host, a, code);
    const auto idB = Join(*host, b, code);
    auto [otherHost, otherCode] = Host();
    auto& stranger = Linked();
    const auto idStranger = Join(*otherHost, stranger, otherCode);

    a.SendData(Payload({1}), idB, 0);          // client to client
    host->SendData(Payload({2}), idStranger, 0);  // host to another room's client
    host->SendData(Payload({3}), 0, 0);           // host to nobody
    stranger.SendData(Payload({4}), idA, 0);
    // The senders' round trips first, so the relay has handled every send before b looks.
    ExpectNone(a, OpCodes::GetData, code);
    ExpectNone(*host, OpCodes::GetData, code);
    ExpectNone(stranger, OpCodes::GetData, otherCode);
    ExpectNone(b, OpCodes::GetData, code);
}

TEST_P(RelayTest, WrongCodeOrFullRoomAnswersServerLeftAndFailuresAreLimited) {
    StartRelay([](relay::RelayOptions& o) { o.failedJoinsPerWindow = 3; });
    auto& host = Linked();
    // The last argument, 2, is the room size with the host counted in, so one client fills the
    // room.
    host.CreateRoom("Duel", true, -1, 2);
    const std::string code = RoomCode(Expect(host, OpCodes::RoomCreated));
    auto& first = Linked();
    Join(host, first, code);

    auto& late = Linked();
    late.Join(code);
    Expect(late, OpCodes::ServerLeft);  // full: a host and one client
    // Neither code belongs to a room. With the full room above, these make the three failures that
    // failedJoinsPerWindow allows.
    late.Join("ZZZZZ");
    Expect(late, OpCodes::ServerLeft);
    late.Join("YYYYY");
    Expect(late, OpCodes::ServerLeft);

    // Frees a place, so the next join has a valid code and room to spare, and its refusal can come
    // only from the failure limit.
    first.Leave();
    Expect(host, OpCodes::PlayerDisconnected);
    late.Join(code);
    Expect(late, OpCodes::ServerLeft);  // three failures: refused without looking
    EXPECT_FALSE(host.Has(OpCodes::ServerJoined));

    // A new link starts with no failures of its own, so the same code lets it in at once.
    auto& fresh = Linked();
    Join(host, fresh, code);  // the limit is per link
}

// A repeated join is answered with ServerJoined again, so the client is not left waiting, but the
// host hears of the client once. A second notice would look to it like another player.
TEST_P(RelayTest, JoiningTheOwnRoomAgainIsANoOpAndTheRelayOnlyFormIsAccepted) {
    auto [host, code] = Host();
    auto& client = NewClient();
    Expect(client, OpCodes::AuthenticationRequest);
    client.Authenticate(kKey);
    client.Join(code, /*relayOnly=*/true);
    Expect(client, OpCodes::ServerJoined);
    Expect(*host, OpCodes::ServerJoined);
    client.Join(code);
    Expect(client, OpCodes::ServerJoined);
    ExpectNone(client, OpCodes::ServerJoined, code);
    ExpectNone(*host, OpCodes::ServerJoined, code);
}

// Covers the ways a room loses a member: a client leaves, a client's link breaks, the host leaves,
// the host's link breaks. The host gets the client's id in the first two; the clients get
// ServerLeft in the last two.
TEST_P(RelayTest, LeavingTellsTheOtherSide) {
    auto [host, code] = Host();
    auto& client = Linked();
    auto id = Join(*host, client, code);
    client.Leave();
    EXPECT_EQ(Expect(*host, OpCodes::PlayerDisconnected).IntAt(1), id);

    // The id is taken afresh, because a client that joins again need not get its old one.
    id = Join(*host, client, code);
    client.Disconnect();
    EXPECT_EQ(Expect(*host, OpCodes::PlayerDisconnected).IntAt(1), id);

    auto& second = Linked();
    auto& third = Linked();
    Join(*host, second, code);
    Join(*host, third, code);
    host->Leave();
    Expect(second, OpCodes::ServerLeft);
    Expect(third, OpCodes::ServerLeft);
    third.Join(code);
    Expect(third, OpCodes::ServerLeft);  // the room is gone

    // second is used again: ServerLeft ends its stay in the room, not its link, so it can join
    // another one.
    auto [host2, code2] = Host();
    Join(*host2, second, code2);
    host2->Disconnect();
    Expect(second, OpCodes::ServerLeft);
}

// A link is in one room at a time. Creating a room therefore counts as leaving the old one, and
// the old host is told the id just as after Leave().
TEST_P(RelayTest, CreateRoomFromAClientLeavesItsRoomFirst) {
    auto [host, code] = Host();
    auto& client = Linked();
    const auto id = Join(*host, client, code);
    client.CreateRoom();
    Expect(client, OpCodes::RoomCreated);
    EXPECT_EQ(Expect(*host, OpCodes::PlayerDisconnected).IntAt(1), id);
}

TEST_P(RelayTest, OnlyTheHostKicks) {
    auto [host, code] = Host();
    auto& a = Linked();
    auto& b = Linked();
    const auto idA = Join(*host, a, code);
    const auto idB = Join(*host, b, code);
    // idA is a valid member of b's own room, so the kick can be refused only because b is not the
    // host.
    b.Kick(idA);
    ExpectNone(b, OpCodes::ServerLeft, code);  // b's kick was handled, and ignored
    ExpectNone(a, OpCodes::ServerLeft, code);
    host->Kick(idA);
    Expect(a, OpCodes::ServerLeft);
    EXPECT_EQ(Expect(*host, OpCodes::PlayerDisconnected).IntAt(1), idA);
    // b still receives data, which shows that the kick removed a alone and left the room open.
    host->SendData(Payload({5}), idB, 0);
    Expect(b, OpCodes::GetData);
    host->SendData(Payload({6}), idA, 0);
    ExpectNone(*host, OpCodes::GetData, code);
    // A join that fails serves as a round trip: once its ServerLeft is back, data relayed to a
    // earlier would have arrived too, so the check below means something.
    a.Join("#####");
    Expect(a, OpCodes::ServerLeft);
    EXPECT_FALSE(a.Has(OpCodes::GetData)) << "a kicked client gets nothing of the room";
}

// Both links start alike and differ only in the heartbeats, sent each time the condition is
// checked. That one is closed and the other stays shows that a heartbeat alone keeps a link alive
// past the 0.6 second timeout.
TEST_P(RelayTest, SilentLinksAreClosed) {
    StartRelay([](relay::RelayOptions& o) { o.timeoutSeconds = 0.6; });
    auto& silent = Linked();
    auto& talking = Linked();
    const bool closed = PumpUntil(
        All(),
        [&] {
            talking.Heartbeat();
            return silent.disconnected;
        },
        5);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(talking.disconnected);
}

// The host's room uses up the limit of one, so the second link is closed without a RoomCreated.
// Leaving has to remove the room from the count, or the last Host() would fail.
TEST_P(RelayTest, RoomOrLinkLimitClosesTheLinkThatAsks) {
    StartRelay([](relay::RelayOptions& o) { o.maxRooms = 1; });
    auto [host, code] = Host();
    auto& second = Linked();
    second.CreateRoom();
    EXPECT_TRUE(Until([&] { return second.disconnected; }));
    EXPECT_FALSE(second.Has(OpCodes::RoomCreated));
    host->Leave();
    auto [host2, code2] = Host();  // the slot is free again
}

TEST_P(RelayTest, MalformedMessagesAreDroppedAndTheRoomKeepsWorking) {
    auto [host, code] = Host();
    auto& client = Linked();
    const auto id = Join(*host, client, code);
    using B = std::vector<std::byte>;
    // The first byte is the message code, and integers are little-endian. In the second case 5, 0,
    // 0, 0 announces five payload bytes but two follow; in the third, four 0xFF bytes read as
    // length -1. The huge name count is 0x7FFFFFFF, which must be refused before anything is
    // allocated or read for it.
    const std::pair<B, const char*> cases[] = {
        {Payload({3}), "SendData without fields"},
        {Payload({3, 5, 0, 0, 0, 1, 2}), "SendData payload cut short"},
        {Payload({3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), "SendData negative length"},
        {Payload({3, 1, 0, 0, 0, 9}), "SendData without its target"},
        {Payload({7, 10, 0, 0, 0}), "CreateRoom cut short"},
        {Payload({7, 10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), "CreateRoom huge name count"},
        {Payload({2, 5, 0, 0, 0, 'A', 0}), "JoinServer code cut short"},
        {Payload({12, 1}), "KickPlayer cut short"},
        {Payload({18, 1, 9, 0, 0, 0}), "UpdateRoomData name cut short"},
        {Payload({15}), "unassigned code"},
        {Payload({19, 1, 2}), "code the relay does not handle"},
        {Payload({6, 0, 0, 0, 0}), "a relay-to-client code"},
    };
    for (const auto& [bytes, why] : cases) {
        // Both roles send the broken bytes, since the relay may treat a host and a client
        // differently. A good message each way then proves that both links and the room survived
        // before the next case begins.
        client.SendRaw(bytes, 0);
        host->SendRaw(bytes, 0);
        client.SendData(Payload({1}), 0, 0);
        auto [payload, sender] = ReadGetData(Expect(*host, OpCodes::GetData));
        EXPECT_EQ(sender, id) << why;
        host->SendData(Payload({2}), id, 1);
        EXPECT_EQ(ReadGetData(Expect(client, OpCodes::GetData)).first, Payload({2})) << why;
        // A half-read CreateRoom must not have made a room, nor may a broken message have put the
        // client out of its own.
        EXPECT_FALSE(host->Has(OpCodes::RoomCreated)) << why;
        EXPECT_FALSE(client.Has(OpCodes::ServerLeft)) << why;
    }
    EXPECT_TRUE(log_.Contains("dropped a message"));
    EXPECT_FALSE(host->disconnected || client.disconnected);
}

// The compressed room list, decoded back the way a copy does.
nlohmann::json FetchRooms(int httpPort, int appId) {
    // The body is Base64 text around a block of four length bytes followed by gzip data.
    const auto response = http::Client::Get(
        {"127.0.0.1", httpPort, "/api/compressed/servers/" + std::to_string(appId), {}});
    EXPECT_TRUE(response.Ok()) << response.error;
    const auto block = http::Base64::Decode(response.body);
    EXPECT_TRUE(block && block->size() >= 4);
    // EXPECT does not end the function, so this return keeps the loop below from reading past a
    // short block. The null it returns is not an array, which the polling callers check or fail
    // on.
    if (!block || block->size() < 4) return nullptr;
    std::uint32_t size = 0;
    // Puts the length together from its lowest byte up: 0x2C, 0x01, 0, 0 gives 44 + 256 = 300.
    for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>((*block)[i]) << (8 * i);
    const auto json = http::Gzip::Decompress(std::span(*block).subspan(4), 1 << 20);
    EXPECT_EQ(json.size(), size) << "the prefix is the exact UTF-8 byte count";
    // The decompressed bytes carry no terminating zero, so the length is passed along.
    const std::string text(reinterpret_cast<const char*>(json.data()), json.size());
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.back(), ']');
    return nlohmann::json::parse(text);
}

// Four rooms are listed or held back here: the host's with app id -1, a hidden one, one for app 42
// and one for app 7. Asking for -1 returns the public rooms of all these apps, so three are
// expected; asking for 42 returns that one alone.
TEST_P(RelayTest, RoomListOverHttp) {
    auto [host, code] = Host("Pasture \xF0\x9F\x90\x84");
    auto& client = Linked();
    const auto id = Join(*host, client, code);
    auto& hidden = Linked();
    hidden.CreateRoom("hidden", /*isPublic=*/false);
    Expect(hidden, OpCodes::RoomCreated);
    auto& other = Linked();
    other.CreateRoom("other app", true, 42);
    Expect(other, OpCodes::RoomCreated);
    // A name with a lone surrogate is mended, never passed on.
    auto& odd = Linked();
    // Written field by field because the name has to be broken UTF-16: 0xD800 is the first half of
    // a pair with no second half. The relay reads fields by position, so the order of these writes
    // matters.
    odd.Send([](auto d, auto& p) {
        RelayTestClient::Code(d, p, OpCodes::CreateRoom);
        CRVTools::WriteInt(d, p, 4);
        CRVTools::WriteString16(d, p, u"a\xD800");
        CRVTools::WriteBool(d, p, true);
        CRVTools::WriteInt(d, p, 0);  // absent extra data
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteInt(d, p, 0);
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteInt(d, p, 0);
        CRVTools::WriteInt(d, p, 7);
        CRVTools::WriteInt(d, p, 0);
    });
    Expect(odd, OpCodes::RoomCreated);

    nlohmann::json rooms;
    // Asks again until the list has caught up with the rooms; a single request could see an older
    // state.
    ASSERT_TRUE(Until([&] {
        rooms = FetchRooms(server_->HttpPort(), -1);
        return rooms.is_array() && rooms.size() == 3;
    })) << rooms.dump();
    const auto mine = std::find_if(rooms.begin(), rooms.end(),
                                   [&](const auto& r) { return r["serverId"] == code; });
    ASSERT_NE(mine, rooms.end());
    EXPECT_EQ((*mine)["serverName"], "Pasture \xF0\x9F\x90\x84");
    EXPECT_EQ((*mine)["maxPlayers"], 10);
    EXPECT_EQ((*mine)["serverData"], "Map 1");
    EXPECT_EQ((*mine)["appId"], -1);
    EXPECT_EQ((*mine)["version"], "1.0");
    // clients holds the joined client's id alone, while currentPlayers counts the host as well and
    // so is 2.
    EXPECT_EQ((*mine)["clients"], nlohmann::json::array({id}));
    EXPECT_EQ((*mine)["currentPlayers"], 2);
    EXPECT_GT((*mine)["hostId"].get<int>(), 0);
    EXPECT_EQ((*mine)["relayInfo"]["port"], server_->Port());
    EXPECT_EQ((*mine)["relayInfo"]["endpointPort"], server_->HttpPort());
    EXPECT_EQ((*mine)["relayInfo"]["address"], "127.0.0.1");
    EXPECT_EQ((*mine)["relayInfo"]["serverRegion"], 1);
    for (const auto& room : rooms) {
        // Ten fields, none of them null, is what every listed room must have, including the one
        // created with a bad name and no extra data.
        EXPECT_EQ(room.size(), 10u) << room.dump();
        for (const auto& [key, value] : room.items()) EXPECT_FALSE(value.is_null()) << key;
    }
    const auto oddRoom = std::find_if(rooms.begin(), rooms.end(),
                                      [&](const auto& r) { return r["appId"] == 7; });
    ASSERT_NE(oddRoom, rooms.end());
    // EF BF BD is U+FFFD in UTF-8, the replacement character, standing where the lone surrogate
    // was.
    EXPECT_EQ((*oddRoom)["serverName"], "a\xEF\xBF\xBD");
    EXPECT_EQ((*oddRoom)["serverData"], "");

    const auto only42 = FetchRooms(server_->HttpPort(), 42);
    ASSERT_EQ(only42.size(), 1u);
    EXPECT_EQ(only42[0]["serverName"], "other app");
    // An app without rooms gets an empty array, not an error or an empty body.
    EXPECT_EQ(FetchRooms(server_->HttpPort(), 5).dump(), "[]");

    // UpdateRoomData is read by its flags: one change, the rest untouched.
    host->Send([](auto d, auto& p) {
        RelayTestClient::Code(d, p, OpCodes::UpdateRoomData);
        // A value follows a flag only when the flag is true. Here the first and third are false
        // and bring nothing, the second brings the new data and the fourth the new player limit,
        // 4.
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteBool(d, p, true);
        CRVTools::WriteString(d, p, "Map 2");
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteBool(d, p, true);
        CRVTools::WriteInt(d, p, 4);
    });
    ASSERT_TRUE(Until([&] {
        rooms = FetchRooms(server_->HttpPort(), -1);
        for (const auto& r : rooms)
            if (r["serverId"] == code) return r["serverData"] == "Map 2" && r["maxPlayers"] == 4;
        // A list without the room counts as not yet updated, so Until() asks again.
        return false;
    })) << rooms.dump();
}

// The kernel spreads the links over the loops by address, so with eight rooms some host and its
// joiner sit on different loops (all on one loop: odds of one in 4^8).
TEST_P(RelayTest, RoomsCodesAndLimitsHoldAcrossLinkLoops) {
    StartRelay([](relay::RelayOptions& o) {
        o.linkLoops = 4;
        o.maxRooms = 8;
    });
    std::vector<std::pair<RelayTestClient*, RelayTestClient*>> rooms;
    std::set<std::string> codes;
    for (int i = 0; i < 8; ++i) {
        auto [host, code] = Host();
        codes.insert(code);
        auto& client = Linked();
        const auto id = Join(*host, client, code);
        rooms.push_back({host, &client});
        // Nothing is read back yet: the messages are collected below, when all eight rooms exist.
        // The room number in the payload, once for the host and twice for the client, would show
        // data that reached a wrong room.
        client.SendData(Payload({i}), 0, 0);
        host->SendData(Payload({i, i}), id, 1);
    }
    EXPECT_EQ(codes.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        auto [host, client] = rooms[static_cast<std::size_t>(i)];
        EXPECT_EQ(ReadGetData(Expect(*host, OpCodes::GetData)).first, Payload({i}));
        EXPECT_EQ(ReadGetData(Expect(*client, OpCodes::GetData)).first, Payload({i, i}));
    }
    // The room limit counts the rooms of every loop.
    auto& ninth = Linked();
    ninth.CreateRoom();
    EXPECT_TRUE(Until([&] { return ninth.disconnected; }));
    // A host that leaves tells its client, wherever that client's link is.
    rooms[0].first->Leave();
    Expect(*rooms[0].second, OpCodes::ServerLeft);
    // Eight rooms less the one whose host left. The refused ninth must not have added one.
    ASSERT_TRUE(Until([&] { return server_->Snapshot()->rooms.size() == 7; }));

    // Stopping has to close the links on all loops, including the pair whose room is already gone.
    server_->Stop();
    EXPECT_TRUE(Until([&] {
        return std::all_of(rooms.begin(), rooms.end(),
                           [](auto& r) { return r.first->disconnected && r.second->disconnected; });
    }));
}

// Sockets that share a port through SO_REUSEPORT would have the kernel split new clients between
// two relays that know nothing of each other's rooms. So Start() has to fail on a port a running
// relay holds, and log the link as the reason.
TEST_P(RelayTest, ASecondRelayOnTheSamePortDoesNotStart) {
    relay::RelayOptions o;
    o.link = GetParam();
    o.port = server_->Port();
    o.httpPort = -1;
    o.authenticationKey = kKey;
    o.linkLoops = 2;
    relay::RelayServer second(o, log_);
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(log_.Contains("relay link could not listen", engine::LogLevel::Error));
}

// A free port outside the kernel's ephemeral range. A port the kernel handed out may be taken,
// while its relay is away, by any program's connect as its own end, which keeps it from a
// listener until that connection ends; one outside the range is only ever taken on purpose.
int PortNoConnectTakes() {
    // These values stay in force if the file cannot be opened. With them the candidates are 1024
    // to 32767 and 61000 to 65535, 36280 ports in all.
    int low = 32768;
    int high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    std::vector<int> candidates;
    // Ports below 1024 are left out because binding them usually needs privileges.
    for (int port = 1024; port < 65536; ++port)
        if (port < low || port > high) candidates.push_back(port);
    // A random order makes it unlikely that test processes running side by side settle on the same
    // port.
    std::shuffle(candidates.begin(), candidates.end(), std::mt19937(std::random_device{}()));
    // The port has to be free for both TCP and UDP, as the caller runs over either kind of link.
    for (int port : candidates)
        if (rawudp::Bindable(SOCK_STREAM, "127.0.0.1", port) &&
            rawudp::Bindable(SOCK_DGRAM, "127.0.0.1", port))
            return port;
    // 0 means that no candidate was free; the caller checks for it, since a relay would take 0 as
    // a request for any port.
    return 0;
}

TEST_P(RelayTest, ARelayRestartsOnItsPortRightAfterTheOldOneClosedItsLinks) {
    const int fixedPort = PortNoConnectTakes();
    ASSERT_NE(fixedPort, 0) << "no free port outside the ephemeral range";
    StartRelay([&](relay::RelayOptions& o) { o.port = fixedPort; });
    auto [host, code] = Host();
    auto& client = Linked();
    Join(*host, client, code);
    const int port = server_->Port();
    server_->Stop();  // the relay closes the links first, so their ends linger on its side
    // Both ends must have seen the close before the restart, so the new relay meets the leftovers
    // of closed links and not live ones.
    ASSERT_TRUE(Until([&] { return host->disconnected && client.disconnected; }));
    relay::RelayOptions o;
    o.link = GetParam();
    o.port = port;
    o.httpPort = -1;
    o.authenticationKey = kKey;
    // The old relay's sockets may take a moment to finish closing; its links' TIME_WAIT would
    // hold the port for a minute.
    std::unique_ptr<relay::RelayServer> next;
    // Each try builds a new relay, since the one before it failed to start. The limit of 3 is far
    // short of the minute TIME_WAIT lasts, so a relay that had to wait for it would fail the test.
    EXPECT_TRUE(Until([&] {
        next = std::make_unique<relay::RelayServer>(o, log_);
        return next->Start();
    }, 3));
}

// Runs each test above for both kinds of link. The lambda uses the link's name as the suffix of
// the test name, so a failure shows which link it happened on.
INSTANTIATE_TEST_SUITE_P(Links, RelayTest, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
