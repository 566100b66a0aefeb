// The relay tried as a stranger would try it on loopback: links that never answer the key,
// links that pile up messages before it, wrong keys next to right ones from one address.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/server/relay/RelayFixture.h"
#include "tests/support/RawUdp.h"

namespace {

using rawudp::Bindable;
using rawudp::Loopback;
using relaytest::kKey;
using relaytest::PumpUntil;
using relaytest::RelayTestClient;

// A socket of the link's kind on 127.0.0.1 at a port the kernel picks, held so that no other
// socket on the machine can take that address, nor every address at that port. The port is one
// that is free on 127.0.0.2 as well, for the relay.
struct HeldAddress {
    explicit HeldAddress(const std::string& link) {
        const int type = link == "tcp" ? SOCK_STREAM : SOCK_DGRAM;
        for (int tries = 0; tries < 100 && port == 0; ++tries) {
            if (fd >= 0) ::close(fd);
            fd = ::socket(AF_INET, type, 0);
            sockaddr_in at = Loopback("127.0.0.1", 0);
            socklen_t size = sizeof at;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0 &&
                Bindable(type, "127.0.0.2", ntohs(at.sin_port)))
                port = ntohs(at.sin_port);
        }
    }
    ~HeldAddress() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

// Whether only the held socket is at its address: a stream connect there is refused (it does not
// listen), a datagram sent there reaches it.
bool OnlyTheHolderAnswers(const std::string& link, const HeldAddress& held) {
    const sockaddr_in to = Loopback("127.0.0.1", held.port);
    const int fd = ::socket(AF_INET, link == "tcp" ? SOCK_STREAM : SOCK_DGRAM, 0);
    bool only = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
                errno == ECONNREFUSED;
    if (link != "tcp") {
        const char junk[4] = {1, 2, 3, 4};
        ::send(fd, junk, sizeof junk, 0);
        pollfd p{held.fd, POLLIN, 0};
        char got[64];
        only = ::poll(&p, 1, 5000) == 1 && ::recv(held.fd, got, sizeof got, 0) == sizeof junk;
    }
    ::close(fd);
    return only;
}

// Sends one message the client side of the link transports would refuse to send: over its
// channel's limit. True once the relay has closed the link.
bool OversizedClosesTheLink(const std::string& link, int port, int channel, size_t size) {
    if (link == "tcp") {
        const sockaddr_in to = Loopback("127.0.0.1", port);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return false;
        std::vector<std::uint8_t> frame;
        for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        frame.push_back(static_cast<std::uint8_t>(channel));
        frame.resize(frame.size() + size, 3);
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        bool closed = false;
        char sink[4096];
        for (pollfd p{fd, POLLIN, 0}; !closed && ::poll(&p, 1, 5000) == 1;)
            closed = ::recv(fd, sink, sizeof sink, 0) <= 0;
        ::close(fd);
        return closed;
    }
    const std::vector<std::uint8_t> message(size, 3);
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = static_cast<enet_uint16>(port);
    ENetPeer* peer = enet_host_connect(host, &to, 2, 0);
    bool closed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    ENetEvent event;
    while (!closed && std::chrono::steady_clock::now() < end) {
        if (enet_host_service(host, &event, 5) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            const auto flags = channel == 0 ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
            enet_peer_send(peer, static_cast<enet_uint8>(channel),
                           enet_packet_create(message.data(), message.size(), flags));
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        closed = event.type == ENET_EVENT_TYPE_DISCONNECT;
    }
    enet_host_destroy(host);
    return closed;
}

class RelayLimitsTest : public relaytest::RelayTest {
protected:
    int LogLinesWith(const std::string& text) const {
        const auto lines = log_.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.text.find(text) != std::string::npos;
        }));
    }
};

TEST_P(RelayLimitsTest, KeylessLinksAreClosedAtTheDeadlineHeartbeatsOrNot) {
    StartRelay([](relay::RelayOptions& o) {
        o.maxLinks = 5;
        o.authDeadlineSeconds = 0.5;
    });
    std::vector<RelayTestClient*> keyless;
    for (int i = 0; i < 5; ++i) {
        auto& c = NewClient();
        Expect(c, OpCodes::AuthenticationRequest);
        c.SendRaw(relaytest::Payload({14, 9, 0, 0, 0, 'k', 0}));  // a key answer cut short
        keyless.push_back(&c);
    }
    // Heartbeats before the key are no sign of life; every key-less link goes at its deadline.
    EXPECT_TRUE(Until(
        [&] {
            for (auto* c : keyless)
                if (!c->disconnected) c->Heartbeat();
            return std::all_of(keyless.begin(), keyless.end(),
                               [](auto* c) { return c->disconnected; });
        },
        5));
    auto& late = Linked();  // the places are free again
    EXPECT_FALSE(late.disconnected);
    EXPECT_EQ(LogLinesWith("relay links: refused"), 1) << "one line, the rest counted";
    EXPECT_EQ(LogLinesWith("dropped a message"), 0);
}

TEST_P(RelayLimitsTest, WhatKeylessLinksHoldIsCappedOverAllLinks) {
    StartRelay([](relay::RelayOptions& o) { o.maxPendingBytesTotal = 150'000; });
    const std::vector<std::byte> big(32'000, std::byte{3});
    std::vector<RelayTestClient*> keyless;
    for (int i = 0; i < 3; ++i) {
        auto& c = NewClient();
        Expect(c, OpCodes::AuthenticationRequest);
        keyless.push_back(&c);
    }
    // Each link stays inside its own cap; the third one's bytes pass the cap of all of them.
    for (auto* c : keyless) {
        c->SendData(big, 0, 0);
        c->SendData(big, 0, 0);
    }
    auto closed = [&] {
        return std::count_if(keyless.begin(), keyless.end(), [](auto* c) { return c->disconnected; });
    };
    EXPECT_TRUE(Until([&] { return closed() >= 1; }));
    auto& keyed = Linked();  // a probe: the relay has handled everything sent before it
    EXPECT_FALSE(keyed.disconnected);
    EXPECT_EQ(closed(), 1);
    EXPECT_EQ(LogLinesWith("relay links: refused"), 1);
    EXPECT_TRUE(log_.Contains("hold too much before authentication"));
}

TEST_P(RelayLimitsTest, WrongKeysNeverHoldBackARightKeyFromTheSameAddress) {
    std::vector<RelayTestClient*> guessers;
    auto guess = [&] {
        auto& g = NewClient();
        guessers.push_back(&g);
    };
    auto answerWrong = [&] {
        for (auto* g : guessers) g->Pump();  // made after the wait below took its list
        for (auto* g : guessers)
            if (g->Take(OpCodes::AuthenticationRequest)) g->Authenticate("guessed hay key");
    };
    // A guesser on the same address sends a wrong key every 100 ms, before and during the join.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto nextGuess = std::chrono::steady_clock::now();
    Until([&] {
        if (std::chrono::steady_clock::now() >= nextGuess) {
            guess();
            nextGuess += std::chrono::milliseconds(100);
        }
        answerWrong();
        return std::chrono::steady_clock::now() >= end;
    });
    auto& player = NewClient();
    nextGuess = std::chrono::steady_clock::now();
    const bool in = Until(
        [&] {
            if (std::chrono::steady_clock::now() >= nextGuess) {
                guess();
                nextGuess += std::chrono::milliseconds(100);
            }
            answerWrong();
            if (player.Take(OpCodes::AuthenticationRequest)) player.Authenticate(kKey);
            return player.Has(OpCodes::Authenticated);
        },
        1.5);
    EXPECT_TRUE(in) << "the right key waited behind wrong ones";
    for (auto* g : guessers) EXPECT_FALSE(g->Has(OpCodes::Authenticated));
    EXPECT_FALSE(log_.Contains("guessed hay key"));
    EXPECT_FALSE(log_.Contains(kKey));
}

TEST_P(RelayLimitsTest, ListensOnTheBindAddressOnly) {
    // The relay's port on 127.0.0.1 is held first: a port free on 127.0.0.2 may be in use on
    // 127.0.0.1 by any other program. A relay that took every address at it could not start.
    const HeldAddress held(GetParam());
    ASSERT_NE(held.port, 0);
    StartRelay([&](relay::RelayOptions& o) {
        o.bindAddress = "127.0.0.2";
        o.port = held.port;
    });
    // Answers come from the address the copy sent to, or an ENet copy would drop them.
    auto& copy = Linked("127.0.0.2");
    copy.CreateRoom();
    Expect(copy, OpCodes::RoomCreated);
    EXPECT_TRUE(OnlyTheHolderAnswers(GetParam(), held));
}

TEST_P(RelayLimitsTest, AClientThatDoesNotTakeItsDataIsClosed) {
    auto [host, code] = Host();
    auto& reader = Linked();
    const auto id = Join(*host, reader, code);
    // The reader stops reading: only the host is pumped from here on.
    const std::vector<std::byte> chunk(32'000, std::byte{5});
    bool closed = false;
    for (int sent = 0; sent < 600 && !closed; sent += 4) {
        for (int i = 0; i < 4; ++i) host->SendData(chunk, id, 0);
        closed = PumpUntil({host}, [&] { return host->Has(OpCodes::PlayerDisconnected); }, 0.01);
    }
    EXPECT_TRUE(closed || PumpUntil({host}, [&] { return host->Has(OpCodes::PlayerDisconnected); }))
        << "the relay kept queueing for a client that reads nothing";
    EXPECT_EQ(Expect(*host, OpCodes::PlayerDisconnected).IntAt(1), id);
}

TEST_P(RelayLimitsTest, AMessageOverItsChannelsLimitClosesTheLink) {
    const bool tcp = GetParam() == "tcp";
    EXPECT_TRUE(OversizedClosesTheLink(GetParam(), server_->Port(), 1, net::kMaxUnreliableMessage + 1));
    if (tcp) {  // ENet itself never completes a reliable message over its host's limit
        EXPECT_TRUE(OversizedClosesTheLink(GetParam(), server_->Port(), 0, net::kMaxReliableMessage + 1));
    }
    auto& copy = Linked();  // others are not troubled
    EXPECT_FALSE(copy.disconnected);
}

TEST_P(RelayLimitsTest, AMessageOverTheRelaysOwnLimitIsDroppedAndTheLinkKept) {
    StartRelay([](relay::RelayOptions& o) { o.maxMessageSize = 150; });
    auto [host, code] = Host();
    auto& client = Linked();
    Join(*host, client, code);
    client.SendData(std::vector<std::byte>(200, std::byte{1}), 0, 0);
    client.SendData(relaytest::Payload({1}), 0, 0);
    // Both went in order on one link: the first GetData the host gets is the small one.
    EXPECT_EQ(relaytest::ReadGetData(Expect(*host, OpCodes::GetData)).first, relaytest::Payload({1}));
    EXPECT_FALSE(client.disconnected);
    EXPECT_TRUE(log_.Contains("over the limit"));
}

TEST_P(RelayLimitsTest, BadMessagesFromManyKeyedLinksAreCountedNotEachLogged) {
    for (int i = 0; i < 6; ++i) {
        auto& c = Linked();
        for (int j = 0; j < 3; ++j) {
            c.SendRaw(relaytest::Payload({15}));                 // an unassigned code
            c.SendRaw(relaytest::Payload({7, 10, 0, 0, 0}));     // CreateRoom cut short
        }
        c.CreateRoom("after the bad ones");  // answered once the relay has read them
        Expect(c, OpCodes::RoomCreated);
    }
    // One full line per kind; the 36 drops are counted into the refusal summaries.
    EXPECT_EQ(LogLinesWith("dropped a message: unknown message code 15"), 1);
    EXPECT_EQ(LogLinesWith("dropped a message"), 2);
    EXPECT_GE(LogLinesWith("relay links: refused"), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, RelayLimitsTest, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
