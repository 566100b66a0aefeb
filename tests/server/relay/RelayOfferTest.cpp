// The relay's direct and punched offers: which copies get one, to which endpoints, and how often;
// punch tokens from the wrong address, a NAT that maps per destination, and keep-alives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tests/server/relay/RelayFixture.h"

namespace {

using relaytest::Received;
using relaytest::RelayTestClient;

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

class RelayOfferTest : public relaytest::RelayTest {
protected:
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

};

TEST_P(RelayOfferTest, APunchedOfferNeedsTokensFromTheLinksOwnAddressAndOneMappingOnBothPorts) {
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

TEST_P(RelayOfferTest, BehindOneAddressTheLanPathIsOfferedToUsableLocalAddressesOnly) {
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

INSTANTIATE_TEST_SUITE_P(Links, RelayOfferTest, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
