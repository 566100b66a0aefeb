// NAT punch-through on loopback: the punch request a copy sends to the relay's punch port
// (its 150-byte buffer holds a 72-unit token and no more), and the local proxies that join a
// punched path to the direct-connect transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DatagramInbox.h"
#include "GameCopy.h"
#include "ScriptedRelay.h"
#include "StepUntil.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "relay/CRVDirectConnectModule.h"
#include "relay/SocketProxy.h"
#include "relay/UdpSocket.h"

namespace {

std::vector<std::byte> B(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(v));
    return out;
}

// One punching copy on a scripted relay, whose relay messages the test writes.
class PunchingCopy {
public:
    PunchingCopy()
        : copy([this](CorvaneTransport& t) {
              t.linkTransport = "tcp";
              t.serverPort = relay.Port();
              t.endpointServerPort = 1;
              t.authenticationKey = "key";
              t.useNATPunch = true;
              t.localAddress = "127.0.0.1";
              t.proxyClock = [this] { return SocketProxy::Clock::time_point(fakeNow.load()); };
              auto& module = t.node().AddComponent<CRVDirectConnectModule>();
              direct = std::make_shared<net::ReliableUdpTransport>(t.engine().log());
              direct->port = 0;
              module.directConnectTransport = direct;
          }) {
        EXPECT_TRUE(Until([&] { return T().Available() && relay.link != 0; }));
        relay.Send(RelayMessage(OpCodes::Authenticated));
        EXPECT_TRUE(Until([&] { return T().IsAuthenticated(); }));
    }
    bool Until(const std::function<bool()>& done) { return StepUntil(done, copy, relay); }
    CorvaneTransport& T() { return copy.transport(); }
    void RequestPunch(const std::string& token) {
        relay.Send(RelayMessage(OpCodes::RequestNATConnection).String(token).Int(relayPunchPort.Endpoint().port));
    }

    void Offer(const IpEndpoint& peer) {
        relay.Send(RelayMessage(OpCodes::DirectConnectIP).String(peer.AddressText()).Int(peer.port).Bool(true));
    }

    std::atomic<SocketProxy::Clock::duration> fakeNow{std::chrono::seconds(1000)};
    std::shared_ptr<net::ReliableUdpTransport> direct;
    ScriptedRelay relay;
    DatagramInbox relayPunchPort;
    GameCopy copy;
};

std::size_t Count(const std::vector<DatagramInbox::Datagram>& got, const std::vector<std::byte>& bytes) {
    return static_cast<std::size_t>(
        std::count_if(got.begin(), got.end(), [&](const auto& d) { return d.bytes == bytes; }));
}

// The local address is where this device sends from toward the relay: loopback for a relay on
// loopback, and nothing for a relay no route leads to.
TEST(LocalAddress, IsTheSourceOfTheRouteToTheRelay) {
    EXPECT_EQ(CorvaneTransport::GetLocalIp("127.0.0.1"), "127.0.0.1");
    EXPECT_FALSE(CorvaneTransport::GetLocalIp("0.0.0.0"));
    EXPECT_FALSE(CorvaneTransport::GetLocalIp("not a host name."));
}

TEST(NatPunchRequest, TokenFitsTheRequestBufferUpTo72Units) {
    {
        PunchingCopy c;
        c.RequestPunch(std::string(72, 'T'));
        ASSERT_TRUE(c.Until([&] { return c.relayPunchPort.Received().size() >= 3; }));
        const IpEndpoint punchSocket = *c.T().PunchSocketEndpoint();
        for (const auto& d : c.relayPunchPort.Received()) {
            ASSERT_EQ(d.bytes.size(), 149u);
            EXPECT_EQ(d.bytes[0], std::byte{1});
            EXPECT_EQ(d.bytes[1], std::byte{72});
            EXPECT_EQ(d.from, punchSocket);
        }
        EXPECT_EQ(c.T().NATPunchtroughPort, c.relayPunchPort.Endpoint().port);
        // A second request reuses the punch socket.
        c.RequestPunch("again");
        ASSERT_TRUE(c.Until([&] { return c.relayPunchPort.Received().size() >= 6; }));
        EXPECT_EQ(c.relayPunchPort.Received()[5].from, punchSocket);
        EXPECT_EQ(*c.T().PunchSocketEndpoint(), punchSocket);
    }
    {
        PunchingCopy c;
        c.RequestPunch(std::string(73, 'T'));
        // The message's handling ends with an info line, before any socket is made.
        ASSERT_TRUE(c.Until([&] { return c.copy.log().Contains("does not fit", engine::LogLevel::Info); }));
        EXPECT_FALSE(c.T().PunchSocketEndpoint());
        EXPECT_TRUE(c.relayPunchPort.Received().empty());
    }
}

TEST(NatPunchClient, ClientProxyJoinsTheLocalDirectClientToThePunchedPeer) {
    PunchingCopy c;
    c.RequestPunch("token");
    ASSERT_TRUE(c.Until([&] { return c.relayPunchPort.Received().size() >= 3; }));
    const IpEndpoint punchSocket = *c.T().PunchSocketEndpoint();
    c.T().ClientConnect("ABCDE");
    DatagramInbox peer;
    c.Offer(peer.Endpoint());
    ASSERT_TRUE(c.Until([&] { return c.T().HasClientProxy(); }));

    // The offer is punched toward the peer, from the punch socket.
    ASSERT_TRUE(c.Until([&] { return !peer.Received().empty(); }));
    EXPECT_EQ(peer.Received()[0].bytes, B({1}));
    EXPECT_EQ(peer.Received()[0].from, punchSocket);

    // The local client speaks first (until then the peer's data has nowhere to go).
    DatagramInbox localClient;
    const IpEndpoint clientProxy{kLoopback, static_cast<uint16_t>(punchSocket.port - 1)};
    localClient.socket.SendTo(clientProxy, B({1, 2, 3}));
    ASSERT_TRUE(c.Until([&] {
        const auto got = peer.Received();
        return std::any_of(got.begin(), got.end(), [](const auto& d) { return d.bytes == B({1, 2, 3}); });
    }));
    // Only the peer of the offer reaches the local client.
    DatagramInbox stranger;
    stranger.socket.SendTo(punchSocket, B({5, 5, 5}));
    peer.socket.SendTo(punchSocket, B({4}));
    ASSERT_TRUE(c.Until([&] { return !localClient.Received().empty(); }));
    EXPECT_EQ(localClient.Received()[0].bytes, B({4})) << "short datagrams reach the client too";
    EXPECT_EQ(localClient.Received().size(), 1u);

    // The direct client link ends: the proxy goes with it.
    c.T().DirectDisconnected();
    EXPECT_FALSE(c.T().HasClientProxy());
}

TEST(NatPunchHost, OnlyPeersTheRelayNamedAreProxiedAndPunchedOncePerOffer) {
    PunchingCopy c;
    c.RequestPunch("token");
    ASSERT_TRUE(c.Until([&] { return c.relayPunchPort.Received().size() >= 3; }));
    const IpEndpoint punchSocket = *c.T().PunchSocketEndpoint();
    c.T().ServerStart();
    // The direct server sits on this device's address one port above the punch socket; a plain
    // socket stands in for it.
    ASSERT_TRUE(c.direct->ServerActive());
    EXPECT_EQ(c.direct->ServerPort(), punchSocket.port + 1);
    c.direct->ServerStop();
    auto directServer = std::make_unique<DatagramInbox>(static_cast<uint16_t>(punchSocket.port + 1));

    // A stranger's datagrams make no proxy and draw no answer.
    DatagramInbox stranger;
    for (const auto& datagram : {B({1}), B({1, 2, 3})}) stranger.socket.SendTo(punchSocket, datagram);
    DatagramInbox peer;
    c.Offer(peer.Endpoint());
    // Ten punches for the one offer, and no more.
    ASSERT_TRUE(c.Until([&] { return Count(peer.Received(), B({1})) == 10; }));
    int frames = 0;
    c.Until([&] { return ++frames > 120; });
    EXPECT_EQ(Count(peer.Received(), B({1})), 10u);
    EXPECT_TRUE(stranger.Received().empty());
    EXPECT_EQ(c.T().ServerProxyCount(), 0u);

    // The named peer's first datagram makes its proxy and goes no further; datagrams shorter than
    // 3 bytes never reach the direct server; longer ones do, and the answers go to the peer.
    for (const auto& datagram : {B({1}), B({1, 2}), B({3, 4, 5})}) peer.socket.SendTo(punchSocket, datagram);
    ASSERT_TRUE(c.Until([&] { return !directServer->Received().empty(); }));
    EXPECT_EQ(c.T().ServerProxyCount(), 1u);
    const auto forwarded = directServer->Received();
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].bytes, B({3, 4, 5}));
    directServer->socket.SendTo(forwarded[0].from, B({6, 6, 6, 6}));
    ASSERT_TRUE(c.Until([&] { return Count(peer.Received(), B({6, 6, 6, 6})) == 1; }));

    c.fakeNow = c.fakeNow.load() + std::chrono::seconds(10);
    c.T().SendHeartbeat();
    EXPECT_EQ(c.T().ServerProxyCount(), 1u) << "exactly 10 s is not yet idle";
    c.fakeNow = c.fakeNow.load() + std::chrono::milliseconds(500);
    c.T().SendHeartbeat();
    EXPECT_EQ(c.T().ServerProxyCount(), 0u) << "10.5 s idle";

    // A proxy whose direct server is gone ("port unreachable" ends its receive loop) expires at
    // the next heartbeat, however busy its peer keeps it.
    peer.socket.SendTo(punchSocket, B({1}));
    ASSERT_TRUE(c.Until([&] { return c.T().ServerProxyCount() == 1; }));
    directServer.reset();
    ASSERT_TRUE(c.Until([&] {
        c.T().SendHeartbeat();
        if (c.T().ServerProxyCount() == 0) return true;
        // The kernel limits its "port unreachable" answers machine-wide (other tests spend them
        // too), so the peer goes on sending until one comes back.
        peer.socket.SendTo(punchSocket, B({7, 7, 7}));
        return false;
    }));

    // Not hosting: the peer's datagrams make no proxy.
    c.T().ServerStop();
    peer.socket.SendTo(punchSocket, B({1}));
    frames = 0;
    c.Until([&] { return ++frames > 60; });
    EXPECT_EQ(c.T().ServerProxyCount(), 0u);
}

class SocketProxyTest : public ::testing::Test {
protected:
    struct Call {
        std::optional<IpEndpoint> remote;
        std::vector<std::byte> bytes;
    };
    SocketProxy::DataReceived Record() {
        return [this](const std::optional<IpEndpoint>& remote, std::span<const std::byte> d) {
            std::lock_guard hold(*lock);
            calls.push_back({remote, {d.begin(), d.end()}});
        };
    }
    bool AwaitCalls(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            {
                std::lock_guard hold(*lock);
                if (calls.size() >= n) return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::vector<Call> calls;  // under `lock`, as the proxy's own fields are
};

TEST_F(SocketProxyTest, ServerProxyCarriesThePeersDataToTheDirectServerAndBack) {
    DatagramInbox directServer;
    const IpEndpoint peer{kLoopback, 40000};
    SocketProxy proxy(directServer.Endpoint(), peer, Record(), lock);
    {
        std::lock_guard hold(*lock);
        proxy.RelayData(B({5, 6, 7}));
    }
    ASSERT_TRUE(directServer.Await(1));
    const auto arrived = directServer.Received()[0];
    EXPECT_EQ(arrived.bytes, B({5, 6, 7}));

    // The direct server answers the proxy; the answer goes out for the peer.
    directServer.socket.SendTo(arrived.from, B({8, 9}));
    ASSERT_TRUE(AwaitCalls(1));
    std::lock_guard hold(*lock);
    EXPECT_EQ(calls[0].remote, peer);
    EXPECT_EQ(calls[0].bytes, B({8, 9}));
}

TEST_F(SocketProxyTest, ClientProxyDropsThePeersDataUntilTheLocalClientHasSpoken) {
    DatagramInbox localClient;
    // A port that is free now: the client proxy binds it.
    int port = 0;
    {
        UdpSocket probe;
        ASSERT_TRUE(probe.Bind({kLoopback, 0}));
        port = probe.LocalEndpoint().port;
    }
    SocketProxy proxy(port, Record(), lock);
    {
        std::lock_guard hold(*lock);
        proxy.ClientRelayData(B({1}));  // nowhere to go yet
    }
    localClient.socket.SendTo({kLoopback, static_cast<uint16_t>(port)}, B({2, 3, 4}));
    ASSERT_TRUE(AwaitCalls(1));
    {
        std::lock_guard hold(*lock);
        EXPECT_FALSE(calls[0].remote) << "the client proxy has no remote endpoint";
        EXPECT_EQ(calls[0].bytes, B({2, 3, 4}));
        proxy.ClientRelayData(B({7}));  // now forwarded, whatever its length
    }
    ASSERT_TRUE(localClient.Await(1));
    EXPECT_EQ(localClient.Received()[0].bytes, B({7}));
    EXPECT_EQ(localClient.Received().size(), 1u) << "the datagram before it was dropped";

    // A second proxy cannot take the same port.
    EXPECT_THROW(SocketProxy(port, Record(), lock), std::system_error);
}

TEST_F(SocketProxyTest, DisposeWaitsForAReceiveCompletionThatIsRunning) {
    DatagramInbox directServer;
    std::atomic<bool> inCallback = false;
    std::atomic<bool> finished = false;
    auto proxy = std::make_unique<SocketProxy>(
        directServer.Endpoint(), IpEndpoint{kLoopback, 40000},
        [&](const std::optional<IpEndpoint>&, std::span<const std::byte>) {
            inCallback = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        },
        lock);
    {
        std::lock_guard hold(*lock);
        proxy->RelayData(B({1, 1, 1}));
    }
    ASSERT_TRUE(directServer.Await(1));
    directServer.socket.SendTo(directServer.Received()[0].from, B({2}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!inCallback && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(inCallback);
    proxy->Dispose();
    EXPECT_TRUE(finished) << "closed only after the completion ended";
}

}  // namespace
