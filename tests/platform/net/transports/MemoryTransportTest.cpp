/*
 * Drives an in-process server and client over one shared MemoryNetwork, stepping each side by
 * hand. Sends and connects are queued and handed to the callbacks when the receiver's early update
 * runs, so the tests check what has been seen between single updates. They also cover a kick in
 * the middle of a batch and two servers competing for one name.
 */
#include <gtest/gtest.h>

#include "TransportHarness.h"
#include "platform/net/transports/MemoryTransport.h"

namespace {

class MemoryTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.SetEcho(false);
        RecordServer(server, serverSeen);
        RecordClient(client, clientSeen);
    }

    // The log and network are declared before the transports because members are built in
    // declaration order and both transports take them in their initialisers.
    engine::Log log;
    std::shared_ptr<net::MemoryNetwork> network = std::make_shared<net::MemoryNetwork>();
    net::MemoryTransport server{log, network};
    net::MemoryTransport client{log, network};
    Seen clientSeen, serverSeen;
};

// Whatever one side does in a frame reaches the other at that side's next early hook, never
// inside the call; tests of the library above count frames on this.
TEST_F(MemoryTransportTest, EventsArriveAtTheReceiversNextEarlyHook) {
    server.ServerStart();
    client.ClientConnect("localhost");
    EXPECT_EQ(serverSeen.connected, 0);
    // The server's update comes first: it takes in the connect request, and the client's update
    // then learns that it is connected.
    server.ServerEarlyUpdate();
    EXPECT_EQ(serverSeen.connectedIds, std::vector<int>{1});
    client.ClientEarlyUpdate();
    EXPECT_TRUE(client.ClientConnected());

    client.ClientSend(AsBytes("hay"), net::kReliable);
    server.ServerSend(1, AsBytes("milk"), net::kUnreliable);
    EXPECT_TRUE(serverSeen.data.empty());
    EXPECT_TRUE(clientSeen.data.empty());
    server.ServerEarlyUpdate();
    client.ClientEarlyUpdate();
    ASSERT_EQ(serverSeen.data.size(), 1u);
    EXPECT_EQ(serverSeen.data[0].text, "hay");
    ASSERT_EQ(clientSeen.data.size(), 1u);
    EXPECT_EQ(clientSeen.data[0].channel, net::kUnreliable);

    client.ClientDisconnect();
    // The side that disconnects is told during its own call; the other side learns of it at its
    // next early hook.
    EXPECT_EQ(clientSeen.disconnected, 1);
    EXPECT_EQ(serverSeen.disconnected, 0);
    server.ServerEarlyUpdate();
    EXPECT_EQ(serverSeen.disconnectedIds, std::vector<int>{1});
}

// A handler that kicks its sender mid-batch: the rest of that sender's queued data is stale.
TEST_F(MemoryTransportTest, DataAfterAKickInTheSameBatchIsDropped) {
    server.ServerStart();
    client.ClientConnect("localhost");
    StepAll({&server, &client});
    // Both messages are sent before the server's next update, so they wait in the same batch when
    // the handler kicks the sender.
    client.ClientSend(AsBytes("one"), net::kReliable);
    client.ClientSend(AsBytes("two"), net::kReliable);
    int delivered = 0;
    // Replaces the recording callback for data only; disconnects are still recorded in serverSeen.
    server.OnServerDataReceived = [&](int id, std::span<const std::byte>, int) {
        ++delivered;
        server.ServerDisconnect(id);
    };
    server.ServerEarlyUpdate();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(serverSeen.disconnectedIds, std::vector<int>{1});
}

TEST_F(MemoryTransportTest, SecondServerUnderTheSameNameIsRefused) {
    net::MemoryTransport other{log, network};
    // Capture must begin before the second start, or the error would not be there to find.
    log.StartCapture();
    server.ServerStart();
    other.ServerStart();
    EXPECT_TRUE(server.ServerActive());
    EXPECT_FALSE(other.ServerActive());
    EXPECT_TRUE(log.Contains("already listens", engine::LogLevel::Error));
}

}  // namespace
