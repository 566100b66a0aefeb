#include "server/relay/RelayServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/http/Base64.h"
#include "platform/http/Client.h"
#include "platform/http/Gzip.h"
#include "server/relay/RoomCodeGenerator.h"
#include "tests/server/relay/RelayTestClient.h"

namespace {

using relaytest::PumpUntil;
using relaytest::Received;
using relaytest::RelayTestClient;

constexpr const char* kKey = "test hay key";

std::vector<std::byte> Payload(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// What a GetData carries: the payload, then the sender's relay id.
std::pair<std::vector<std::byte>, std::int32_t> ReadGetData(const Received& r) {
    std::int32_t p = 1;
    auto payload = CRVTools::ReadBytes(r.bytes, p);
    return {payload, CRVTools::ReadInt(r.bytes, p)};
}

// A stand-in for a copy's punch socket, on an address of the loopback network of its choice.
class PunchSocket {
public:
    explicit PunchSocket(const char* address) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        inet_pton(AF_INET, address, &at.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    }
    ~PunchSocket() { ::close(fd_); }
    // The punch request (or, with kind 0, the keep-alive) with the token, to the relay's port.
    void Send(int port, const std::string& token, int kind = 1) const {
        std::vector<std::byte> datagram(150);
        std::int32_t p = 0;
        CRVTools::WriteByte(datagram, p, static_cast<std::uint8_t>(kind));
        CRVTools::WriteString(datagram, p, token);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(fd_, datagram.data(), static_cast<std::size_t>(p), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    int Port() const {
        sockaddr_in at{};
        socklen_t length = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        return ntohs(at.sin_port);
    }

private:
    int fd_ = -1;
};

// What a DirectConnectIP offers: address, port, punch flag.
struct Offer {
    std::string address;
    std::int32_t port = 0;
    bool punch = false;
};
Offer ReadOffer(const Received& r) {
    std::int32_t p = 1;
    Offer o;
    o.address = CRVTools::ReadString(r.bytes, p).value_or("");
    o.port = CRVTools::ReadInt(r.bytes, p);
    o.punch = CRVTools::ReadBool(r.bytes, p);
    return o;
}

class RelayTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { StartRelay([](relay::RelayOptions&) {}); }
    void TearDown() override {
        clients_.clear();
        if (server_) server_->Stop();
    }

    void StartRelay(const std::function<void(relay::RelayOptions&)>& tune) {
        if (server_) server_->Stop();
        log_.SetEcho(false);
        log_.StartCapture();
        relay::RelayOptions o;
        o.link = GetParam();
        o.port = 0;
        o.httpPort = 0;
        o.bindAddress = "127.0.0.1";
        o.authenticationKey = kKey;
        o.refusedCloseDelaySeconds = 0.2;
        tune(o);
        server_ = std::make_unique<relay::RelayServer>(o, log_);
        ASSERT_TRUE(server_->Start());
    }

    RelayTestClient& NewClient() {
        clients_.push_back(std::make_unique<RelayTestClient>(GetParam(), server_->Port()));
        return *clients_.back();
    }
    std::vector<RelayTestClient*> All() {
        std::vector<RelayTestClient*> all;
        for (auto& c : clients_) all.push_back(c.get());
        return all;
    }
    bool Until(const std::function<bool()>& done, double seconds = 5) {
        return PumpUntil(All(), done, seconds);
    }
    Received Expect(RelayTestClient& c, OpCodes code) {
        std::optional<Received> r;
        EXPECT_TRUE(Until([&] { return (r = c.Take(code)).has_value(); }))
            << "no message " << static_cast<int>(code);
        return r.value_or(Received{{std::byte{0}}, 0});
    }
    // No message of that code arrives while a later probe makes its round trip on the same
    // link: joining the room one is in again, which changes nothing and is answered.
    void ExpectNone(RelayTestClient& c, OpCodes code, const std::string& roomCode) {
        c.Join(roomCode);
        auto probe = Expect(c, OpCodes::ServerJoined);
        EXPECT_FALSE(c.Has(code)) << "unexpected message " << static_cast<int>(code);
    }

    // A host room that offers a direct server at `local`:5000, punching or not.
    std::string DirectRoom(RelayTestClient& h, const std::string& local, bool natPunch) {
        h.Send([&](auto d, auto& p) {
            RelayTestClient::Code(d, p, OpCodes::CreateRoom);
            CRVTools::WriteInt(d, p, 10);
            CRVTools::WriteString(d, p, "room");
            CRVTools::WriteBool(d, p, true);
            CRVTools::WriteString(d, p, "Map 1");
            CRVTools::WriteBool(d, p, true);
            CRVTools::WriteString(d, p, local);
            CRVTools::WriteBool(d, p, natPunch);
            CRVTools::WriteInt(d, p, 5000);
            CRVTools::WriteInt(d, p, -1);
            CRVTools::WriteString(d, p, "1.0");
        });
        return RoomCode(Expect(h, OpCodes::RoomCreated));
    }
    void DirectJoin(RelayTestClient& c, const std::string& code, const std::string& local) {
        c.Send([&](auto d, auto& p) {
            RelayTestClient::Code(d, p, OpCodes::JoinServer);
            CRVTools::WriteString(d, p, code);
            CRVTools::WriteBool(d, p, true);
            CRVTools::WriteString(d, p, local);
        });
    }
    std::string PunchToken(RelayTestClient& c) {
        const Received r = Expect(c, OpCodes::RequestNATConnection);
        std::int32_t p = 1;
        return CRVTools::ReadString(r.bytes, p).value_or("");
    }
    int LogLines(const std::string& text) const {
        const auto lines = log_.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const engine::LogLine& l) {
            return l.text.find(text) != std::string::npos;
        }));
    }

    RelayTestClient& Linked() {
        auto& c = NewClient();
        Expect(c, OpCodes::AuthenticationRequest);
        c.Authenticate(kKey);
        Expect(c, OpCodes::Authenticated);
        return c;
    }
    std::string RoomCode(const Received& r) {
        std::int32_t p = 1;
        return CRVTools::ReadString(r.bytes, p).value_or("");
    }
    std::pair<RelayTestClient*, std::string> Host(const std::string& name = "My awesome server!") {
        auto& h = Linked();
        h.CreateRoom(name);
        return {&h, RoomCode(Expect(h, OpCodes::RoomCreated))};
    }
    // Joins and checks both ServerJoined messages; the joiner's relay id.
    std::int32_t Join(RelayTestClient& host, RelayTestClient& client, const std::string& code) {
        client.Join(code);
        const auto toClient = Expect(client, OpCodes::ServerJoined);
        const auto toHost = Expect(host, OpCodes::ServerJoined);
        EXPECT_EQ(toClient.bytes.size(), 5u) << "the joiner's ServerJoined carries an int32";
        EXPECT_EQ(toHost.IntAt(1), toClient.IntAt(1));
        EXPECT_GT(toHost.IntAt(1), 0);
        return toHost.IntAt(1);
    }

    engine::Log log_;
    std::unique_ptr<relay::RelayServer> server_;
    std::vector<std::unique_ptr<RelayTestClient>> clients_;
};

TEST_P(RelayTest, AuthenticatesAndCreatesARoomWithAFiveCharacterCode) {
    auto [host, code] = Host();
    ASSERT_EQ(code.size(), relay::RoomCodeGenerator::kLength);
    for (char c : code)
        EXPECT_NE(std::string_view(relay::RoomCodeGenerator::kAlphabet).find(c),
                  std::string_view::npos)
            << code;
    auto [other, code2] = Host();
    EXPECT_NE(code, code2);
}

TEST_P(RelayTest, WrongKeyClosesTheLinkAndDropsWhatItSent) {
    auto& c = NewClient();
    Expect(c, OpCodes::AuthenticationRequest);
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
    for (int channel : {0, 1}) {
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
    host.CreateRoom("Duel", true, -1, 2);
    const std::string code = RoomCode(Expect(host, OpCodes::RoomCreated));
    auto& first = Linked();
    Join(host, first, code);

    auto& late = Linked();
    late.Join(code);
    Expect(late, OpCodes::ServerLeft);  // full: a host and one client
    late.Join("ZZZZZ");
    Expect(late, OpCodes::ServerLeft);
    late.Join("YYYYY");
    Expect(late, OpCodes::ServerLeft);

    first.Leave();
    Expect(host, OpCodes::PlayerDisconnected);
    late.Join(code);
    Expect(late, OpCodes::ServerLeft);  // three failures: refused without looking
    EXPECT_FALSE(host.Has(OpCodes::ServerJoined));

    auto& fresh = Linked();
    Join(host, fresh, code);  // the limit is per link
}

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

TEST_P(RelayTest, LeavingTellsTheOtherSide) {
    auto [host, code] = Host();
    auto& client = Linked();
    auto id = Join(*host, client, code);
    client.Leave();
    EXPECT_EQ(Expect(*host, OpCodes::PlayerDisconnected).IntAt(1), id);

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

    auto [host2, code2] = Host();
    Join(*host2, second, code2);
    host2->Disconnect();
    Expect(second, OpCodes::ServerLeft);
}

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
    b.Kick(idA);
    ExpectNone(b, OpCodes::ServerLeft, code);  // b's kick was handled, and ignored
    ExpectNone(a, OpCodes::ServerLeft, code);
    host->Kick(idA);
    Expect(a, OpCodes::ServerLeft);
    EXPECT_EQ(Expect(*host, OpCodes::PlayerDisconnected).IntAt(1), idA);
    host->SendData(Payload({5}), idB, 0);
    Expect(b, OpCodes::GetData);
    host->SendData(Payload({6}), idA, 0);
    ExpectNone(*host, OpCodes::GetData, code);
    a.Join("#####");
    Expect(a, OpCodes::ServerLeft);
    EXPECT_FALSE(a.Has(OpCodes::GetData)) << "a kicked client gets nothing of the room";
}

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
        client.SendRaw(bytes, 0);
        host->SendRaw(bytes, 0);
        client.SendData(Payload({1}), 0, 0);
        auto [payload, sender] = ReadGetData(Expect(*host, OpCodes::GetData));
        EXPECT_EQ(sender, id) << why;
        host->SendData(Payload({2}), id, 1);
        EXPECT_EQ(ReadGetData(Expect(client, OpCodes::GetData)).first, Payload({2})) << why;
        EXPECT_FALSE(host->Has(OpCodes::RoomCreated)) << why;
        EXPECT_FALSE(client.Has(OpCodes::ServerLeft)) << why;
    }
    EXPECT_TRUE(log_.Contains("dropped a message"));
    EXPECT_FALSE(host->disconnected || client.disconnected);
}

// The compressed room list, decoded back the way a copy does.
nlohmann::json FetchRooms(int httpPort, int appId) {
    const auto response = http::Client::Get(
        {"127.0.0.1", httpPort, "/api/compressed/servers/" + std::to_string(appId), {}});
    EXPECT_TRUE(response.Ok()) << response.error;
    const auto block = http::Base64::Decode(response.body);
    EXPECT_TRUE(block && block->size() >= 4);
    if (!block || block->size() < 4) return nullptr;
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>((*block)[i]) << (8 * i);
    const auto json = http::Gzip::Decompress(std::span(*block).subspan(4), 1 << 20);
    EXPECT_EQ(json.size(), size) << "the prefix is the exact UTF-8 byte count";
    const std::string text(reinterpret_cast<const char*>(json.data()), json.size());
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.back(), ']');
    return nlohmann::json::parse(text);
}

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
    EXPECT_EQ((*mine)["clients"], nlohmann::json::array({id}));
    EXPECT_EQ((*mine)["currentPlayers"], 2);
    EXPECT_GT((*mine)["hostId"].get<int>(), 0);
    EXPECT_EQ((*mine)["relayInfo"]["port"], server_->Port());
    EXPECT_EQ((*mine)["relayInfo"]["endpointPort"], server_->HttpPort());
    EXPECT_EQ((*mine)["relayInfo"]["address"], "127.0.0.1");
    EXPECT_EQ((*mine)["relayInfo"]["serverRegion"], 1);
    for (const auto& room : rooms) {
        EXPECT_EQ(room.size(), 10u) << room.dump();
        for (const auto& [key, value] : room.items()) EXPECT_FALSE(value.is_null()) << key;
    }
    const auto oddRoom = std::find_if(rooms.begin(), rooms.end(),
                                      [&](const auto& r) { return r["appId"] == 7; });
    ASSERT_NE(oddRoom, rooms.end());
    EXPECT_EQ((*oddRoom)["serverName"], "a\xEF\xBF\xBD");
    EXPECT_EQ((*oddRoom)["serverData"], "");

    const auto only42 = FetchRooms(server_->HttpPort(), 42);
    ASSERT_EQ(only42.size(), 1u);
    EXPECT_EQ(only42[0]["serverName"], "other app");
    EXPECT_EQ(FetchRooms(server_->HttpPort(), 5).dump(), "[]");

    // UpdateRoomData is read by its flags: one change, the rest untouched.
    host->Send([](auto d, auto& p) {
        RelayTestClient::Code(d, p, OpCodes::UpdateRoomData);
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
        return false;
    })) << rooms.dump();
}

TEST_P(RelayTest, APunchedOfferNeedsTokensFromTheLinksOwnAddressAndOneMappingOnBothPorts) {
    StartRelay([](relay::RelayOptions& o) {
        o.natPunch = true;
        o.punchPort = 0;
    });
    const int port = server_->PunchPort();
    auto& host = Linked();
    const std::string hostToken = PunchToken(host);
    // No usable LAN address: on one machine the relay would offer the LAN path instead.
    const std::string code = DirectRoom(host, "0.0.0.0", true);
    PunchSocket hostSocket("127.0.0.1");
    for (int p : {port, port - 1}) hostSocket.Send(p, hostToken);
    ASSERT_TRUE(Until([&] { return LogLines("punches from") == 1; }));

    // A token sent from another address names nobody: the joiner is relayed.
    auto& spoofed = Linked();
    const std::string spoofedToken = PunchToken(spoofed);
    PunchSocket elsewhere("127.0.0.2");
    for (int p : {port, port - 1}) elsewhere.Send(p, spoofedToken);
    // Two mappings that differ (a NAT with a port per destination): relayed at once too.
    auto& symmetric = Linked();
    const std::string symmetricToken = PunchToken(symmetric);
    PunchSocket first("127.0.0.1"), second("127.0.0.1");
    first.Send(port, symmetricToken);
    second.Send(port - 1, symmetricToken);
    ASSERT_TRUE(Until([&] { return LogLines("punches from") == 2; }));
    for (RelayTestClient* joiner : {&spoofed, &symmetric}) {
        DirectJoin(*joiner, code, "0.0.0.0");
        Expect(*joiner, OpCodes::ServerJoined);
        Expect(host, OpCodes::ServerJoined);
    }
    EXPECT_EQ(LogLines("127.0.0.2"), 0);

    // One mapping on both ports: each side is offered the other's, once for the join.
    auto& joiner = Linked();
    const std::string joinerToken = PunchToken(joiner);
    PunchSocket joinerSocket("127.0.0.1");
    for (int p : {port, port - 1}) joinerSocket.Send(p, joinerToken);
    ASSERT_TRUE(Until([&] { return LogLines("punches from") == 3; }));
    DirectJoin(joiner, code, "0.0.0.0");
    const Offer toJoiner = ReadOffer(Expect(joiner, OpCodes::DirectConnectIP));
    const Offer toHost = ReadOffer(Expect(host, OpCodes::DirectConnectIP));
    EXPECT_TRUE(toJoiner.punch && toHost.punch);
    EXPECT_EQ(toJoiner.port, hostSocket.Port());
    EXPECT_EQ(toHost.port, joinerSocket.Port());
    // Its next join into the room is relayed: the host punches at nobody twice for one joiner.
    DirectJoin(joiner, code, "0.0.0.0");
    Expect(joiner, OpCodes::ServerJoined);
    Expect(host, OpCodes::ServerJoined);
    EXPECT_FALSE(host.Has(OpCodes::DirectConnectIP));

    // A keep-alive carries the token: a mapping the router moved is followed.
    PunchSocket moved("127.0.0.1");
    moved.Send(port, joinerToken, 0);
    ASSERT_TRUE(Until([&] { return LogLines("punches from 127.0.0.1:" + std::to_string(moved.Port())) == 1; }));
}

TEST_P(RelayTest, BehindOneAddressTheLanPathIsOfferedToUsableLocalAddressesOnly) {
    StartRelay([](relay::RelayOptions& o) {
        o.natPunch = true;  // a punching room gets the LAN path too
        o.punchPort = 0;
    });
    auto& host = Linked();
    const std::string code = DirectRoom(host, "127.0.0.1", true);
    // Unspecified is no address to connect to.
    auto& nowhere = Linked();
    DirectJoin(nowhere, code, "0.0.0.0");
    Expect(nowhere, OpCodes::ServerJoined);
    Expect(host, OpCodes::ServerJoined);
    // Loopback is usable here only because both links come from the relay's own machine.
    auto& joiner = Linked();
    DirectJoin(joiner, code, "127.0.0.1");
    const Offer toJoiner = ReadOffer(Expect(joiner, OpCodes::DirectConnectIP));
    EXPECT_EQ(toJoiner.address, "127.0.0.1");
    EXPECT_EQ(toJoiner.port, 5000);
    EXPECT_FALSE(toJoiner.punch);
    const Offer toHost = ReadOffer(Expect(host, OpCodes::DirectConnectIP));
    EXPECT_EQ(toHost.address, "127.0.0.1");
    EXPECT_FALSE(toHost.punch);
}

INSTANTIATE_TEST_SUITE_P(Links, RelayTest, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
