// Half-open ENet handshakes against a real relay: one captured CONNECT replayed from many fresh
// sockets of one address, as a stranger without the key can do.
#include <gtest/gtest.h>

#include "tests/server/relay/RelayFixture.h"
#include "tests/support/RawUdp.h"

namespace {

using relaytest::kKey;

class RelayHandshakeTest : public relaytest::RelayTest {};

TEST_P(RelayHandshakeTest, ReplayedConnectsNeitherFillTheSlotsNorDrawMoreBytesThanTheySend) {
    // One loop of 56 ENet slots (every loop guards its own handshakes).
    StartRelay([](relay::RelayOptions& o) {
        o.maxLinks = 40;
        o.linkLoops = 1;
    });
    const auto connect = rawudp::CaptureConnect();
    ASSERT_GE(connect.size(), 48u) << "no CONNECT caught";

    // 60 fresh sockets of another address than the player's replay it, once each.
    std::vector<int> flood;
    for (int i = 0; i < 60; ++i) {
        flood.push_back(rawudp::Socket("127.0.0.2"));
        rawudp::SendTo(flood.back(), connect, server_->Port());
    }
    const size_t sent = flood.size() * connect.size();
    size_t answered = 0;
    auto drain = [&] {
        for (int fd : flood) answered += rawudp::Drain(fd);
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
    RecordProperty("sent_bytes", static_cast<int>(sent));
    RecordProperty("answered_bytes", static_cast<int>(answered));
    EXPECT_LE(answered, sent) << "answers are an amplifier";
    EXPECT_GT(answered, 0u) << "some of the handshakes are admitted";
    EXPECT_TRUE(log_.Contains("ENet handshakes: refused"));
    for (int fd : flood) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Links, RelayHandshakeTest, ::testing::Values("enet"),
                         [](const auto& info) { return info.param; });

}  // namespace
