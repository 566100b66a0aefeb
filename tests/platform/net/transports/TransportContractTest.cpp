// The behaviour every transport shares, run against each kind: over real sockets on loopback
// for the socket transports, with ephemeral ports and bounded waits.
#include <gtest/gtest.h>

#include "TransportHarness.h"
#include "TransportKinds.h"

namespace {

// Each test gets its own kind object, and that one object makes the server and all the clients.
// MemoryKind depends on this, as its transports meet through a network held by the kind.
class TransportContract : public ::testing::TestWithParam<KindFactory> {
protected:
    void SetUp() override {
        log.SetEcho(false);
        kind = GetParam().make();
        server = kind->Make(log);
        // Recording starts here while ServerStart is left to each test, so the callbacks are in
        // place before the first link.
        RecordServer(*server, serverSeen);
    }

    // A new client recorded into `seen`, aimed at the running server and connected.
    std::unique_ptr<net::Transport> Connect(Seen& seen) {
        auto client = kind->Make(log);
        // The callbacks keep a reference to seen, so it must outlive the client; the tests declare
        // it first, which destroys it last.
        RecordClient(*client, seen);
        // The server must have been started by now, because the socket kinds read its port in Aim.
        // The tests still wait with Until for both sides to report the link.
        client->ClientConnect(kind->Aim(*server, *client));
        return client;
    }

    // Every transport in the list must come from this test's kind, since the socket kinds cast
    // each one to their own type in Idle.
    bool Until(const std::vector<net::Transport*>& all, const std::function<bool()>& done) {
        return StepUntil(all, done, [&] { kind->Idle(all); });
    }

    engine::Log log;
    // Declared after the log and before the server, so destruction runs in the opposite order:
    // server, kind, log.
    std::unique_ptr<TransportKind> kind;
    std::unique_ptr<net::Transport> server;
    Seen serverSeen;
};

TEST_P(TransportContract, CarriesBothChannelsBothWaysInOrder) {
    server->ServerStart();
    ASSERT_TRUE(server->ServerActive());
    Seen seen;
    auto client = Connect(seen);
    ASSERT_TRUE(Until({server.get(), client.get()},
                      [&] { return seen.connected == 1 && serverSeen.connected == 1; }));
    EXPECT_TRUE(client->ClientConnected());
    const int id = serverSeen.connectedIds.at(0);
    EXPECT_GT(id, 0);

    // Reliable messages keep their order, including ones of the largest size, which a stream
    // transport receives in pieces.
    const std::string largest(static_cast<size_t>(client->GetMaxPacketSize(net::kReliable)), 'x');
    std::vector<std::string> sent;
    for (int i = 0; i < 50; ++i) sent.push_back("reliable " + std::to_string(i));
    sent.push_back(largest);
    std::string buffer;
    for (const auto& text : sent) {
        buffer = text;  // one buffer reused at once: the transport must have copied it
        client->ClientSend(AsBytes(buffer), net::kReliable);
        // Overwriting keeps the length, so a transport that had kept only the pointer would
        // deliver question marks and fail the comparison with sent.
        buffer.assign(buffer.size(), '?');
    }
    client->ClientSend(AsBytes("unreliable up"), net::kUnreliable);
    server->ServerSend(id, AsBytes("reliable down"), net::kReliable);
    server->ServerSend(id, AsBytes("unreliable down"), net::kUnreliable);

    // The server side waits for 52 messages: 50 numbered ones, the largest one and the single
    // unreliable one.
    ASSERT_TRUE(Until({server.get(), client.get()},
                      [&] { return serverSeen.data.size() == sent.size() + 1 && seen.data.size() == 2; }));
    std::vector<std::string> reliableUp;
    // The unreliable message may turn up anywhere among the others, so it is sorted out by channel
    // and order is checked for the reliable ones only.
    for (const auto& r : serverSeen.data) {
        EXPECT_EQ(r.connectionId, id);
        if (r.channel == net::kReliable) reliableUp.push_back(r.text);
        else EXPECT_EQ(r.text, "unreliable up");
    }
    EXPECT_EQ(reliableUp, sent);
    EXPECT_EQ(seen.data[0].text, "reliable down");
    EXPECT_EQ(seen.data[0].channel, net::kReliable);
    EXPECT_EQ(seen.data[1].text, "unreliable down");
    EXPECT_EQ(seen.data[1].channel, net::kUnreliable);
    EXPECT_FALSE(server->ServerGetClientAddress(id).empty());
}

TEST_P(TransportContract, ServerDisconnectAndStopReachTheClients) {
    server->ServerStart();
    Seen first, second;
    auto a = Connect(first);
    auto b = Connect(second);
    const std::vector<net::Transport*> all{server.get(), a.get(), b.get()};
    ASSERT_TRUE(Until(all, [&] { return first.connected && second.connected && serverSeen.connected == 2; }));

    const int kicked = serverSeen.connectedIds[0];
    server->ServerDisconnect(kicked);
    EXPECT_EQ(serverSeen.disconnectedIds, std::vector<int>{kicked});  // reported within the call
    // Either client may have been given the first id, so the test adds up both counts instead of
    // expecting a particular client to be dropped.
    ASSERT_TRUE(Until(all, [&] { return first.disconnected + second.disconnected == 1; }));

    server->ServerStop();
    EXPECT_FALSE(server->ServerActive());
    // The sum goes from 1 to 2: the kicked client was counted before the stop, and the stop must
    // reach the one that was left.
    ASSERT_TRUE(Until(all, [&] { return first.disconnected + second.disconnected == 2; }));
    EXPECT_FALSE(a->ClientConnected());
    EXPECT_FALSE(b->ClientConnected());
    EXPECT_EQ(serverSeen.disconnected, 1);  // a stop reports nothing per link
}

TEST_P(TransportContract, ClientDisconnectIsSeenByTheServerAndIdsAreNotReused) {
    server->ServerStart();
    Seen seen;
    auto client = Connect(seen);
    ASSERT_TRUE(Until({server.get(), client.get()}, [&] { return serverSeen.connected == 1 && seen.connected; }));
    client->ClientDisconnect();
    // Checked with no step in between, so the client has to report its own disconnect within the
    // call, while the server may learn of it later.
    EXPECT_EQ(seen.disconnected, 1);
    EXPECT_FALSE(client->ClientConnected());
    ASSERT_TRUE(Until({server.get(), client.get()}, [&] { return serverSeen.disconnected == 1; }));
    // Both lists hold one id at this point, so equality means the server named the same link when
    // it came and when it went.
    EXPECT_EQ(serverSeen.disconnectedIds, serverSeen.connectedIds);

    // The same transport connects again and gets a new id.
    client->ClientConnect(kind->Aim(*server, *client));
    // The counters are not reset between the two links, so 2 stands for the second connection on
    // each side.
    ASSERT_TRUE(Until({server.get(), client.get()}, [&] { return serverSeen.connected == 2 && seen.connected == 2; }));
    EXPECT_NE(serverSeen.connectedIds[1], serverSeen.connectedIds[0]);
    EXPECT_GT(serverSeen.connectedIds[1], 0);
}

TEST_P(TransportContract, ConnectingWhereNothingListensReportsAnErrorAndADisconnect) {
    Seen seen;
    auto client = kind->Make(log);
    RecordClient(*client, seen);
    client->ClientConnect(kind->AimAtNothing(*client));
    // No server is made at all, so the client alone is stepped and has to find out by itself that
    // the attempt failed.
    ASSERT_TRUE(Until({client.get()}, [&] { return seen.disconnected == 1; }));
    EXPECT_EQ(seen.connected, 0);
    EXPECT_FALSE(seen.errors.empty());
    EXPECT_FALSE(client->ClientConnected());
}

TEST_P(TransportContract, SendsOutsideTheLimitsAreRefused) {
    server->ServerStart();
    Seen seen;
    auto client = Connect(seen);
    ASSERT_TRUE(Until({server.get(), client.get()}, [&] { return serverSeen.connected == 1 && seen.connected; }));
    // One byte past the limit, the smallest size that must be refused. The limits are asked of the
    // transport because they differ by channel and may differ by kind.
    const std::string tooBigUnreliable(static_cast<size_t>(client->GetMaxPacketSize(net::kUnreliable)) + 1, 'u');
    const std::string tooBigReliable(static_cast<size_t>(client->GetMaxPacketSize(net::kReliable)) + 1, 'r');
    client->ClientSend(AsBytes(tooBigUnreliable), net::kUnreliable);
    client->ClientSend(AsBytes(tooBigReliable), net::kReliable);
    client->ClientSend({}, net::kReliable);
    client->ClientSend(AsBytes("odd channel"), 7);
    server->ServerSend(serverSeen.connectedIds[0], AsBytes(tooBigReliable), net::kReliable);
    // One error for each refused client send: too big on either channel, empty, and channel 7.
    // Nothing is stepped before this check, so the errors must be raised inside the calls.
    EXPECT_EQ(seen.errors, std::vector<net::TransportError>(4, net::TransportError::InvalidSend));
    EXPECT_EQ(serverSeen.errors, std::vector<net::TransportError>{net::TransportError::InvalidSend});

    // The link is still fine, and the refused sends never arrive.
    client->ClientSend(AsBytes("after"), net::kReliable);
    ASSERT_TRUE(Until({server.get(), client.get()}, [&] { return !serverSeen.data.empty(); }));
    // Reliable messages keep their order, so an oversized reliable one that had slipped out would
    // have arrived ahead of this one.
    EXPECT_EQ(serverSeen.data.size(), 1u);
    EXPECT_EQ(serverSeen.data[0].text, "after");
    // Every kind must carry at least 16384 bytes reliably and must not offer more than 1200 for an
    // unreliable message.
    EXPECT_GE(client->GetMaxPacketSize(net::kReliable), 16 * 1024);
    EXPECT_LE(client->GetMaxPacketSize(net::kUnreliable), 1200);
}

// The kind's name ends each test's name, as in
// Kinds/TransportContract.SendsOutsideTheLimitsAreRefused/Tcp, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, TransportContract, ::testing::ValuesIn(AllKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
