// Two copies meeting through a real relay on loopback, over reliable UDP and over TCP: link,
// authentication, rooms by code, payloads both ways on both channels, leaving, kicks, refusals,
// the heartbeat, a lost relay and the room list over HTTP.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameCopy.h"
#include "RelayOnLoopback.h"
#include "StepUntil.h"

namespace {

std::vector<std::byte> B(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(v));
    return out;
}

class RealRelayTest : public ::testing::TestWithParam<std::string> {
protected:
    RealRelayTest() { EXPECT_TRUE(relay->started()); }

    std::unique_ptr<GameCopy> MakeCopy(const std::string& name,
                                       const GameCopy::Configure& more = [](CorvaneTransport&) {}) {
        return std::make_unique<GameCopy>(
            [&](CorvaneTransport& t) {
                t.linkTransport = GetParam();
                t.serverPort = relay->Port();
                t.endpointServerPort = relay->HttpPort();
                t.authenticationKey = RelayOnLoopback::kKey;
                more(t);
            },
            name);
    }

    bool Until(const std::function<bool()>& done) { return StepUntil(done, *host, *joiner); }

    void LinkBoth() {
        ASSERT_TRUE(Until([&] { return host->transport().IsAuthenticated() && joiner->transport().IsAuthenticated(); }));
        EXPECT_EQ(host->transport().serverStatus, "Authenticated! Good to go!");
    }

    // Host creates a room; the joiner joins it by its code.
    void Meet() {
        LinkBoth();
        {
            auto scope = host->Enter();
            host->transport().ServerStart();
        }
        ASSERT_TRUE(Until([&] { return !host->transport().serverId.empty(); }));
        EXPECT_EQ(host->transport().serverId.size(), 5u);
        Join();
    }

    void Join() {
        const size_t before = host->events.serverConnected.size();
        const int joinedBefore = joiner->events.clientConnected;
        {
            auto scope = joiner->Enter();
            joiner->transport().ClientConnect(host->transport().serverId);
        }
        ASSERT_TRUE(Until([&] {
            return joiner->events.clientConnected == joinedBefore + 1 &&
                   host->events.serverConnected.size() == before + 1;
        }));
    }

    std::unique_ptr<RelayOnLoopback> relay = std::make_unique<RelayOnLoopback>(GetParam());
    std::unique_ptr<GameCopy> host = MakeCopy("host");
    std::unique_ptr<GameCopy> joiner = MakeCopy("join");
};

TEST_P(RealRelayTest, HostAndJoinerExchangePayloadsOnBothChannels) {
    Meet();
    EXPECT_EQ(host->events.serverConnected, std::vector<int>{1});
    EXPECT_NE(host->transport().ServerGetClientAddress(1), "?");
    EXPECT_EQ(host->transport().ServerUri().host, host->transport().serverId);
    EXPECT_TRUE(joiner->transport().serverId.empty());  // a joining copy holds no code

    for (int channel : {0, 1}) {
        {
            auto scope = host->Enter();
            host->transport().ServerSend(1, B({1, 2, channel}), channel);
        }
        {
            auto scope = joiner->Enter();
            joiner->transport().ClientSend(B({3, channel}), channel);
        }
        ASSERT_TRUE(Until([&] { return !host->events.data.empty() && !joiner->events.data.empty(); }))
            << "channel " << channel;
        EXPECT_EQ(joiner->events.data[0].bytes, B({1, 2, channel}));
        EXPECT_EQ(joiner->events.data[0].channel, channel);
        EXPECT_EQ(host->events.data[0].connectionId, 1);
        EXPECT_EQ(host->events.data[0].bytes, B({3, channel}));
        EXPECT_EQ(host->events.data[0].channel, channel);
        host->events.data.clear();
        joiner->events.data.clear();
    }

    // The largest payload the transport admits travels whole.
    std::vector<std::byte> big(static_cast<size_t>(joiner->transport().GetMaxPacketSize(0)), std::byte{7});
    {
        auto scope = joiner->Enter();
        joiner->transport().ClientSend(big, 0);
    }
    ASSERT_TRUE(Until([&] { return !host->events.data.empty(); }));
    EXPECT_EQ(host->events.data[0].bytes, big);
}

TEST_P(RealRelayTest, ClientLeaveKickAndHostLeaveEndTheConnection) {
    Meet();
    // The client leaves: the host loses connection 1.
    {
        auto scope = joiner->Enter();
        joiner->transport().ClientDisconnect();
    }
    ASSERT_TRUE(Until([&] { return host->events.serverDisconnected == std::vector<int>{1}; }));
    EXPECT_FALSE(joiner->transport().ClientConnected());

    // Back in, with the next connection id; then kicked by the host.
    Join();
    EXPECT_EQ(host->events.serverConnected.back(), 2);
    const int leftBefore = joiner->events.clientDisconnected;
    {
        auto scope = host->Enter();
        host->transport().ServerDisconnect(2);
    }
    ASSERT_TRUE(Until([&] {
        return joiner->events.clientDisconnected == leftBefore + 1 &&
               host->events.serverDisconnected.size() == 2;
    }));
    EXPECT_EQ(host->events.serverDisconnected.back(), 2);
    EXPECT_FALSE(joiner->transport().ClientConnected());

    // Back in once more; the host leaves and the client is told.
    Join();
    {
        auto scope = host->Enter();
        host->transport().ServerStop();
    }
    ASSERT_TRUE(Until([&] { return joiner->events.clientDisconnected == leftBefore + 2; }));
    EXPECT_FALSE(host->transport().ServerActive());
    EXPECT_TRUE(host->transport().Available());
}

TEST_P(RealRelayTest, JoinWithAWrongCodeIsRefused) {
    LinkBoth();
    {
        auto scope = host->Enter();
        host->transport().ServerStart();
    }
    ASSERT_TRUE(Until([&] { return !host->transport().serverId.empty(); }));
    {
        auto scope = joiner->Enter();
        joiner->transport().ClientConnect(host->transport().serverId == "ZZZZZ" ? "YYYYY" : "ZZZZZ");
    }
    ASSERT_TRUE(Until([&] { return joiner->events.clientDisconnected == 1; }));
    EXPECT_EQ(joiner->events.clientConnected, 0);
    EXPECT_FALSE(joiner->transport().ClientConnected());
    EXPECT_TRUE(host->events.serverConnected.empty());
}

TEST_P(RealRelayTest, WrongKeyIsNeverAuthenticatedAndLosesItsLink) {
    auto stranger = MakeCopy("stranger", [](CorvaneTransport& t) { t.authenticationKey = "wrong key"; });
    ASSERT_TRUE(StepUntil([&] { return stranger->transport().Available(); }, *stranger));
    ASSERT_TRUE(StepUntil([&] { return !stranger->transport().Available(); }, *stranger));
    EXPECT_FALSE(stranger->transport().IsAuthenticated());
    EXPECT_EQ(stranger->transport().serverStatus, "Disconnected from relay.");
}

TEST_P(RealRelayTest, HeartbeatKeepsAQuietLinkOpen) {
    // A relay that closes links silent for half a second; the fixed clock runs far faster than
    // the wall, so a heartbeat every 0.1 s of game time is several a second of wall time.
    relay = std::make_unique<RelayOnLoopback>(GetParam(), 0.5);
    auto beating = MakeCopy("beating", [](CorvaneTransport& t) { t.heartBeatInterval = 0.1f; });
    auto silent = MakeCopy("silent", [](CorvaneTransport& t) { t.heartBeatInterval = 1000; });
    ASSERT_TRUE(StepUntil([&] { return beating->transport().IsAuthenticated() && silent->transport().IsAuthenticated(); },
                          *beating, *silent));
    ASSERT_TRUE(StepUntil([&] { return !silent->transport().Available(); }, *beating, *silent));
    EXPECT_TRUE(beating->transport().Available());
}

TEST_P(RealRelayTest, LostRelayIsSeenThroughAvailableOnly) {
    Meet();
    relay->Stop();
    ASSERT_TRUE(StepUntilWithin(std::chrono::seconds(40), [&] {
        return !host->transport().Available() && !joiner->transport().Available();
    }, *host, *joiner));
    EXPECT_EQ(host->transport().serverStatus, "Disconnected from relay.");
    EXPECT_EQ(joiner->transport().serverStatus, "Disconnected from relay.");
    // The link's loss itself tells the networking library nothing: the game notices through
    // Available(). (What the relay said while it shut down may have come first.)
    EXPECT_TRUE(host->transport().ServerActive());

    // Asking again finds nobody: the link stays down and says so.
    {
        auto scope = host->Enter();
        host->transport().ConnectToRelay();
    }
    EXPECT_EQ(host->transport().serverStatus, "Connecting to relay...");
}

TEST_P(RealRelayTest, RoomListComesFromTheRelayOverHttp) {
    int updates = 0;
    auto browser = MakeCopy("browser", [&](CorvaneTransport& t) {
        t.serverListUpdated.push_back([&] { ++updates; });
    });
    // Authentication fetches the list once: no rooms yet.
    ASSERT_TRUE(StepUntil([&] { return updates == 1; }, *host, *browser));
    for (auto& l : browser->log().Lines()) printf("LOG %s\n", l.text.c_str());
    EXPECT_TRUE(browser->transport().relayServerList()->empty());
    ASSERT_TRUE(StepUntil([&] { return host->transport().IsAuthenticated(); }, *host, *browser));
    {
        auto scope = host->Enter();
        host->transport().ServerStart();
    }
    ASSERT_TRUE(StepUntil([&] { return !host->transport().serverId.empty(); }, *host, *browser));

    // The relay publishes its list a moment after a change: ask until the room is listed.
    std::shared_ptr<const std::vector<Room>> old;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (browser->transport().relayServerList()->empty() && std::chrono::steady_clock::now() < deadline) {
        old = browser->transport().relayServerList();
        const int before = updates;
        {
            auto scope = browser->Enter();
            browser->transport().RequestServerList();
        }
        ASSERT_TRUE(StepUntil([&] { return updates == before + 1; }, *host, *browser));
    }
    const auto rooms = browser->transport().relayServerList();
    ASSERT_EQ(rooms->size(), 1u);
    const Room& room = rooms->front();
    EXPECT_EQ(room.serverId, host->transport().serverId);
    EXPECT_EQ(room.serverName, "My awesome server!");
    EXPECT_EQ(room.serverData, "Map 1");
    EXPECT_EQ(room.maxPlayers, 10);
    EXPECT_EQ(room.appId, -1);
    EXPECT_EQ(room.relayInfo.port, relay->Port());
    EXPECT_EQ(room.relayInfo.endpointPort, relay->HttpPort());
    EXPECT_EQ(room.relayInfo.address, "127.0.0.1");
    EXPECT_NE(old, rooms);      // a new list object...
    EXPECT_TRUE(old->empty());  // ...and the old one emptied
}

INSTANTIATE_TEST_SUITE_P(Links, RealRelayTest, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
