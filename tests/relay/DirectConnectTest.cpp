// A host and a joining copy through a real relay on loopback that hand their game traffic to the
// direct-connect transport: on one network, through a NAT punch, and back to the relay when the
// direct path never comes up; and the host's punch proxies, which end when idle or with the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DatagramInbox.h"
#include "GameCopy.h"
#include "RelayOnLoopback.h"
#include "ScriptedRelay.h"
#include "StepUntil.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"
#include "relay/CRVDirectConnectModule.h"

namespace {

std::vector<std::byte> B(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(v));
    return out;
}

bool Received(const TransportEvents& events, int connectionId, const std::vector<std::byte>& bytes) {
    return std::any_of(events.data.begin(), events.data.end(), [&](const TransportEvents::Data& d) {
        return d.connectionId == connectionId && d.bytes == bytes;
    });
}

struct RelayMode {
    bool directConnect = false;
    bool natPunch = false;
};

class DirectConnectTest : public ::testing::Test {
protected:
    void Start(RelayMode mode, bool copiesPunch) {
        relay = std::make_unique<RelayOnLoopback>("enet", 10, [mode](relay::RelayOptions& o) {
            o.directConnect = mode.directConnect;
            o.natPunch = mode.natPunch;
            o.punchPort = 0;
        });
        ASSERT_TRUE(relay->started());
        relay->log().StartCapture();
        host = std::make_unique<GameCopy>(Configure(copiesPunch, hostDirect), "host");
        joiner = std::make_unique<GameCopy>(Configure(copiesPunch, joinerDirect), "join");
        ASSERT_TRUE(Until([&] { return H().IsAuthenticated() && J().IsAuthenticated(); }));
    }

    GameCopy::Configure Configure(bool punch, std::shared_ptr<net::ReliableUdpTransport>& direct) {
        return [this, punch, &direct](CorvaneTransport& t) {
            t.serverPort = relay->Port();
            t.endpointServerPort = relay->HttpPort();
            t.authenticationKey = RelayOnLoopback::kKey;
            // Punching copies on one machine have no LAN address to give, or the relay would
            // rightly offer them the LAN path.
            t.localAddress = punch ? "0.0.0.0" : "127.0.0.1";
            t.useNATPunch = punch;
            t.useDirectConnect = !punch;
            t.proxyClock = [this] { return SocketProxy::Clock::time_point(fakeNow.load()); };
            auto& module = t.node().AddComponent<CRVDirectConnectModule>();
            direct = std::make_shared<net::ReliableUdpTransport>(t.engine().log());
            direct->port = 0;
            module.directConnectTransport = direct;
        };
    }

    CorvaneTransport& H() { return host->transport(); }
    CorvaneTransport& J() { return joiner->transport(); }
    bool Until(const std::function<bool()>& done) { return StepUntil(done, *host, *joiner); }
    int RelayLines(const std::string& text) const {
        const auto lines = relay->log().Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const engine::LogLine& l) {
            return l.text.find(text) != std::string::npos;
        }));
    }

    void HostRoom() {
        {
            auto scope = host->Enter();
            H().ServerStart();
        }
        ASSERT_TRUE(Until([&] { return !H().serverId.empty(); }));
    }
    void JoinRoom() {
        {
            auto scope = joiner->Enter();
            J().ClientConnect(H().serverId);
        }
        ASSERT_TRUE(Until([&] {
            return joiner->events.clientConnected == 1 && host->events.serverConnected.size() == 1;
        }));
        EXPECT_EQ(host->events.serverConnected[0], 1);
    }
    void ExpectDataBothWays() {
        const auto up = B({1, 2, 3, 4});
        const auto down = B({9, 8, 7});
        {
            auto scope = joiner->Enter();
            J().ClientSend(up, net::kReliable);
        }
        {
            auto scope = host->Enter();
            H().ServerSend(1, down, net::kReliable);
        }
        EXPECT_TRUE(Until([&] { return Received(host->events, 1, up) && Received(joiner->events, 0, down); }));
    }

    std::atomic<SocketProxy::Clock::duration> fakeNow{std::chrono::seconds(1000)};
    std::unique_ptr<RelayOnLoopback> relay;
    std::shared_ptr<net::ReliableUdpTransport> hostDirect;
    std::shared_ptr<net::ReliableUdpTransport> joinerDirect;
    std::unique_ptr<GameCopy> host;
    std::unique_ptr<GameCopy> joiner;
};

TEST_F(DirectConnectTest, CopiesOnOneNetworkPlayOverTheDirectTransport) {
    Start({.directConnect = true}, false);
    HostRoom();
    ASSERT_TRUE(hostDirect->ServerActive());
    EXPECT_EQ(hostDirect->bindAddress, "127.0.0.1") << "on the chosen local address only";
    // Until the relay introduces a joiner, the direct server admits nobody.
    engine::Log strangerLog;
    strangerLog.SetEcho(false);
    net::ReliableUdpTransport stranger(strangerLog);
    stranger.port = hostDirect->ServerPort();
    bool strangerDropped = false;
    stranger.OnClientDisconnected = [&] { strangerDropped = true; };
    stranger.ClientConnect(std::string("127.0.0.1"));
    ASSERT_TRUE(Until([&] {
        stranger.ClientEarlyUpdate();
        stranger.ClientLateUpdate();
        return strangerDropped;
    }));
    EXPECT_TRUE(host->events.serverConnected.empty());
    JoinRoom();
    EXPECT_EQ(H().ServerGetClientAddress(1), "DIRECT-1");
    EXPECT_EQ(RelayLines("offered a direct path"), 1);
    ExpectDataBothWays();

    // The joiner leaves: the host hears it from the direct transport.
    {
        auto scope = joiner->Enter();
        J().ClientDisconnect();
    }
    EXPECT_TRUE(Until([&] { return host->events.serverDisconnected == std::vector<int>{1}; }));
}

TEST_F(DirectConnectTest, PunchedCopiesPlayDirectlyWhenBothAskForIt) {
    Start({.natPunch = true}, true);
    // Both punched to the relay, which now knows where each of them is seen.
    ASSERT_TRUE(H().PunchSocketEndpoint() && J().PunchSocketEndpoint());
    ASSERT_TRUE(Until([&] { return RelayLines("punches from") == 2; }));
    for (const auto& endpoint : {*H().PunchSocketEndpoint(), *J().PunchSocketEndpoint()}) {
        EXPECT_GE(endpoint.port, 16000);
        EXPECT_LE(endpoint.port, 16999);
    }

    HostRoom();
    // The host's direct server sits one port above its punch socket.
    EXPECT_EQ(hostDirect->ServerPort(), H().PunchSocketEndpoint()->port + 1);
    JoinRoom();
    EXPECT_EQ(H().ServerGetClientAddress(1), "DIRECT-1");
    EXPECT_EQ(RelayLines("offered a punched path"), 1);
    ExpectDataBothWays();
    // Each side punched the other: the joiner keeps its proxy, the host made one for the joiner.
    EXPECT_TRUE(J().HasClientProxy());
    EXPECT_TRUE(Until([&] { return H().ServerProxyCount() == 1; }));
}

TEST_F(DirectConnectTest, WithoutNatPunchOnTheRelayPunchingCopiesAreRelayed) {
    Start({}, true);
    // Never asked to punch, so no punch socket, no direct server, no offer.
    EXPECT_FALSE(H().PunchSocketEndpoint());
    HostRoom();
    EXPECT_FALSE(hostDirect->ServerActive());
    JoinRoom();
    EXPECT_EQ(H().ServerGetClientAddress(1).rfind("DIRECT-", 0), std::string::npos);
    ExpectDataBothWays();
}

TEST_F(DirectConnectTest, DirectPathThatNeverComesUpFallsBackToTheRelay) {
    Start({.directConnect = true}, false);
    HostRoom();
    // The offer will name a server that no longer listens. The attempt gives up after its own
    // short time-out (the link's 10 s one would outlast the wait below).
    hostDirect->ServerStop();
    {
        auto scope = joiner->Enter();
        J().ClientConnect(H().serverId);
    }
    ASSERT_TRUE(Until([&] { return J().DirectAttemptUnderWay(); }));
    EXPECT_EQ(joiner->events.clientConnected, 0);
    ASSERT_TRUE(StepUntilWithin(std::chrono::seconds(5), [&] {
        return joiner->events.clientConnected == 1 && host->events.serverConnected.size() == 1;
    }, *host, *joiner));
    EXPECT_FALSE(J().DirectAttemptUnderWay());
    const std::string address = H().ServerGetClientAddress(1);
    EXPECT_EQ(address.rfind("DIRECT-", 0), std::string::npos) << address;
    EXPECT_EQ(RelayLines("offered a direct path"), 1) << "the relay-only join gets no second offer";
    ExpectDataBothWays();
}

// What a host tells the relay about its direct path, by the kind of module it has.
TEST(DirectConnectModule, RoomCreationTellsTheRelayWhatDirectPathTheHostOffers) {
    enum class Kind { None, Tcp, ReliableUdp };
    struct Case {
        const char* name;
        Kind kind;
        bool natPunch;
        bool directConnect;
        bool localKnown;  // and a direct server runs
        bool natSent;
        int directPort;  // -1: the port the direct server listens on
        const char* line;
    };
    const Case cases[] = {
        {"module without a transport", Kind::None, false, true, false, false, 1, "Direct Connect Transport is null!"},
        {"other transport, NAT wanted", Kind::Tcp, true, false, false, false, 1,
         "CRV | NATPunch is turned on but the transport used does not support it. It will be disabled."},
        {"reliable UDP, direct connect", Kind::ReliableUdp, false, true, true, false, -1, nullptr},
        {"reliable UDP, direct connect off", Kind::ReliableUdp, false, false, false, false, 0, nullptr},
        {"reliable UDP, NAT before any punch", Kind::ReliableUdp, true, false, false, true, 0,
         "CRV | No NAT punch socket yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRelay relay;
        std::shared_ptr<net::ReliableUdpTransport> udp;
        GameCopy copy([&](CorvaneTransport& t) {
            t.linkTransport = "tcp";
            t.serverPort = relay.Port();
            t.endpointServerPort = 1;
            t.authenticationKey = "key";
            t.localAddress = "127.0.0.1";
            t.useNATPunch = c.natPunch;
            t.useDirectConnect = c.directConnect;
            auto& module = t.node().AddComponent<CRVDirectConnectModule>();
            if (c.kind == Kind::Tcp) {
                auto tcp = std::make_shared<net::TcpTransport>(t.engine().log());
                tcp->port = 0;
                module.directConnectTransport = tcp;
            } else if (c.kind == Kind::ReliableUdp) {
                udp = std::make_shared<net::ReliableUdpTransport>(t.engine().log());
                udp->port = 0;
                module.directConnectTransport = udp;
            }
        });
        auto until = [&](const std::function<bool()>& done) { return StepUntil(done, copy, relay); };
        ASSERT_TRUE(until([&] { return copy.transport().Available() && relay.link != 0; }));
        copy.transport().ServerStart();
        ASSERT_TRUE(until([&] { return !relay.Of(OpCodes::CreateRoom).empty(); }));

        const auto message = relay.Of(OpCodes::CreateRoom)[0].bytes;
        int32_t p = 1;
        CRVTools::ReadInt(message, p);
        CRVTools::ReadString(message, p);
        CRVTools::ReadBool(message, p);
        CRVTools::ReadString(message, p);
        EXPECT_EQ(CRVTools::ReadBool(message, p), c.localKnown);
        EXPECT_EQ(CRVTools::ReadString(message, p), c.localKnown ? "127.0.0.1" : "0.0.0.0");
        EXPECT_EQ(CRVTools::ReadBool(message, p), c.natSent);
        const int32_t port = CRVTools::ReadInt(message, p);
        if (udp) {
            EXPECT_EQ(udp->ServerActive(), c.localKnown) << "a direct server only when wanted";
        }
        if (c.directPort < 0) {
            ASSERT_TRUE(udp && udp->ServerActive());
            EXPECT_EQ(port, udp->ServerPort());
        } else {
            EXPECT_EQ(port, c.directPort);
        }
        if (c.line) {
            EXPECT_TRUE(copy.log().Contains(c.line)) << c.line;
        }
        // The module's own lines are off unless asked for.
        EXPECT_FALSE(copy.log().Contains("Direct Connect Server Created!"));
    }
}

}  // namespace
