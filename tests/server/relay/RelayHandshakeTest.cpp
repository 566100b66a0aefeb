// Half-open ENet handshakes against a real relay: one captured CONNECT replayed from many fresh
// sockets of one address, as a stranger without the key can do.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/server/relay/LoopbackAddress.h"
#include "tests/server/relay/RelayFixture.h"

namespace {

using relaytest::Loopback;
using relaytest::kKey;

int UdpSocket(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const sockaddr_in local = Loopback(address, 0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    return fd;
}

// The first datagram a real ENet client sends: its CONNECT, caught by a plain socket.
std::vector<char> CaptureConnect() {
    const int fd = UdpSocket("127.0.0.1");
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = ntohs(bound.sin_port);
    enet_host_connect(client, &to, 2, 0);
    enet_host_flush(client);
    std::vector<char> datagram(2048);
    pollfd p{fd, POLLIN, 0};
    const ssize_t got = ::poll(&p, 1, 2000) == 1 ? ::recv(fd, datagram.data(), datagram.size(), 0) : -1;
    datagram.resize(got > 0 ? static_cast<size_t>(got) : 0);
    enet_host_destroy(client);
    ::close(fd);
    return datagram;
}

class RelayHandshakeTest : public relaytest::RelayTest {};

TEST_P(RelayHandshakeTest, ReplayedConnectsNeitherFillTheSlotsNorDrawMoreBytesThanTheySend) {
    // One loop of 24 ENet slots (every loop guards its own handshakes).
    StartRelay([](relay::RelayOptions& o) {
        o.maxLinks = 8;
        o.linkLoops = 1;
    });
    const auto connect = CaptureConnect();
    ASSERT_GE(connect.size(), 48u) << "no CONNECT caught";

    // 25 fresh sockets of another address than the player's replay it, once each.
    const sockaddr_in relay = Loopback("127.0.0.1", server_->Port());
    std::vector<int> flood;
    for (int i = 0; i < 25; ++i) {
        flood.push_back(UdpSocket("127.0.0.2"));
        ::sendto(flood.back(), connect.data(), connect.size(), 0,
                 reinterpret_cast<const sockaddr*>(&relay), sizeof relay);
    }
    const size_t sent = flood.size() * connect.size();
    size_t answered = 0;
    auto drain = [&] {
        char reply[2048];
        for (int fd : flood)
            for (ssize_t got; (got = ::recv(fd, reply, sizeof reply, 0)) > 0;)
                answered += static_cast<size_t>(got);
    };

    // A player joins while the replayed handshakes are under way, and the answers keep coming
    // for as long as ENet would resend them.
    auto& player = NewClient();
    EXPECT_TRUE(Until([&] {
        drain();
        if (player.Take(OpCodes::AuthenticationRequest)) player.Authenticate(kKey);
        return player.Has(OpCodes::Authenticated);
    })) << "the player found no free slot";
    Until([&] {
        drain();
        return false;
    }, 3);
    EXPECT_LE(answered, sent) << "answers are an amplifier";
    EXPECT_GT(answered, 0u) << "some of the handshakes are admitted";
    EXPECT_TRUE(log_.Contains("ENet handshakes: refused"));
    for (int fd : flood) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Links, RelayHandshakeTest, ::testing::Values("enet"),
                         [](const auto& info) { return info.param; });

}  // namespace
