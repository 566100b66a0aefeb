/*
 * Runs the ENet-based transport over real loopback sockets, with the fixture's server facing
 * either the matching client or a bare ENet peer. The bare peer shows channels and packet flags as
 * they arrive, and can send what the tests need refused. Since delivery takes real time, tests
 * pump both ends through Until and wait for a condition before checking counts. They cover
 * repeated connects, channel mapping, size limits and the holding back of peers not yet admitted.
 */
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <string>

#include "TransportHarness.h"
#include "platform/net/transports/ReliableUdpTransport.h"

namespace {

class ReliableUdpTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.SetEcho(false);
        // Port 0 lets the system choose a free port; clients must use ServerPort() after the start
        // to learn which.
        server.port = 0;
        RecordServer(server, serverSeen);
        server.ServerStart();
        ASSERT_NE(server.ServerPort(), 0);
    }

    // Steps the server and the extra transports until done holds, pausing briefly for server
    // events each round so the loop does not spin. The also callback serves parties that are not
    // transports, such as RawEnetPeer. The list is taken by value, so adding the server leaves the
    // caller's list alone.
    bool Until(const std::function<bool()>& done, std::vector<net::Transport*> extra = {},
               const std::function<void()>& also = nullptr) {
        extra.push_back(&server);
        return StepUntil(extra, done, [&] {
            server.WaitForEvents(1);
            if (also) also();
        });
    }

    engine::Log log;
    net::ReliableUdpTransport server{log};
    Seen serverSeen;
};

// The relay transport asks to connect every frame until its link is up.
TEST_F(ReliableUdpTransportTest, RepeatedConnectWhileConnectingIsIgnored) {
    net::ReliableUdpTransport client{log};
    Seen clientSeen;
    RecordClient(client, clientSeen);
    client.port = server.ServerPort();
    // The connect call sits inside the condition, so it is repeated each round while the handshake
    // is still under way.
    ASSERT_TRUE(Until([&] {
        client.ClientConnect("localhost");
        return clientSeen.connected == 1 && serverSeen.connected == 1;
    }, {&client}));
    // Further requests on an established link must neither open a second one nor drop the first.
    for (int frame = 0; frame < 20; ++frame) {
        client.ClientConnect("localhost");
        StepAll({&server, &client});
        server.WaitForEvents(1);
    }
    EXPECT_EQ(clientSeen.connected, 1);
    EXPECT_EQ(serverSeen.connected, 1);
    EXPECT_EQ(clientSeen.disconnected, 0);
}

// A plain ENet peer: what goes over the wire, and what our client never sends.
class RawEnetPeer {
public:
    // One outgoing peer with two channels and no bandwidth limits. The connect only starts the
    // handshake; it completes while Service is called, so connected stays false until then.
    explicit RawEnetPeer(uint16_t port) : host_(enet_host_create(nullptr, 1, 2, 0, 0)) {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 2, 0);
    }
    // Destroying the host also frees its peers, so peer_ needs no release of its own. The other
    // side gets no disconnect message from this.
    ~RawEnetPeer() { enet_host_destroy(host_); }

    // Takes in whatever has arrived and notes it.
    void Service() {
        ENetEvent event;
        // A timeout of 0 returns at once when nothing is waiting, so one call handles what is
        // there without stalling the test loop.
        while (enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // The bytes are copied out first, because the receiver owns the packet and
                // destroys it just below.
                received.push_back({event.channelID, event.packet->flags,
                                    std::string(reinterpret_cast<char*>(event.packet->data),
                                                event.packet->dataLength)});
                enet_packet_destroy(event.packet);
            }
        }
    }
    void Send(const std::string& bytes, int channel, enet_uint32 flags) {
        enet_peer_send(peer_, static_cast<enet_uint8>(channel),
                       enet_packet_create(bytes.data(), bytes.size(), flags));
        // enet_peer_send only queues the packet; the flush puts it on the wire without waiting for
        // the next Service.
        enet_host_flush(host_);
    }

    struct Packet {
        int channel;
        enet_uint32 flags;
        std::string text;
    };
    bool connected = false;
    bool disconnected = false;
    std::vector<Packet> received;

private:
    ENetHost* host_;
    ENetPeer* peer_;
};

TEST_F(ReliableUdpTransportTest, ChannelsMapToReliableAndUnsequencedEnetChannels) {
    RawEnetPeer raw(server.ServerPort());
    ASSERT_TRUE(Until([&] { return raw.connected && serverSeen.connected == 1; }, {}, [&] { raw.Service(); }));
    const int id = serverSeen.connectedIds[0];
    server.ServerSend(id, AsBytes("reliable"), net::kReliable);
    server.ServerSend(id, AsBytes("unreliable"), net::kUnreliable);
    ASSERT_TRUE(Until([&] { return raw.received.size() == 2; }, {}, [&] { raw.Service(); }));
    // The two packets travel on different channels and may arrive in either order, so each is
    // recognised by its text.
    for (const auto& p : raw.received) {
        if (p.text == "reliable") {
            EXPECT_EQ(p.channel, 0);
            EXPECT_TRUE(p.flags & ENET_PACKET_FLAG_RELIABLE);
        } else {
            EXPECT_EQ(p.channel, 1);
            EXPECT_TRUE(p.flags & ENET_PACKET_FLAG_UNSEQUENCED);
        }
    }
    EXPECT_EQ(server.ServerGetClientAddress(id), "127.0.0.1");
}

// ENet reassembles a large unsequenced packet; its size is still held to the channel's limit.
TEST_F(ReliableUdpTransportTest, PacketOverTheChannelLimitClosesOnlyThatLink) {
    net::ReliableUdpTransport good{log};
    Seen goodSeen;
    RecordClient(good, goodSeen);
    good.port = server.ServerPort();
    good.ClientConnect("127.0.0.1");
    RawEnetPeer raw(server.ServerPort());
    // Both links must be up before the oversized packet goes out, so that the later single
    // disconnect can be told apart from a link that never opened.
    ASSERT_TRUE(Until([&] { return raw.connected && goodSeen.connected && serverSeen.connected == 2; },
                      {&good}, [&] { raw.Service(); }));

    // One byte over the limit is the smallest size that must be refused.
    raw.Send(std::string(net::kMaxUnreliableMessage + 1, 'x'), 1, ENET_PACKET_FLAG_UNSEQUENCED);
    ASSERT_TRUE(Until([&] { return serverSeen.disconnected == 1 && raw.disconnected; }, {&good},
                      [&] { raw.Service(); }));
    EXPECT_EQ(serverSeen.errors, std::vector<net::TransportError>{net::TransportError::InvalidReceive});
    EXPECT_TRUE(serverSeen.data.empty());

    // The surviving link must still carry data, and this message being the only one recorded shows
    // that the oversized packet was never delivered.
    good.ClientSend(AsBytes("still here"), net::kReliable);
    ASSERT_TRUE(Until([&] { return serverSeen.data.size() == 1; }, {&good}));
    EXPECT_TRUE(good.ClientConnected());
}

}  // namespace

// The word that lets a peer in may come by another path just after the peer itself: until then
// it waits unseen, with what it sends kept in order; one never let in is dropped, still unseen.
TEST_F(ReliableUdpTransportTest, RefusedPeerWaitsForALateAdmissionWithWhatItSent) {
    bool admit = false;
    int asked = 0;
    // The callback captures admit by reference, so changing the variable later changes the answer
    // without replacing the callback.
    server.admitPeer = [&](const std::string&, uint16_t) {
        ++asked;
        return admit;
    };
    net::ReliableUdpTransport late{log};
    Seen lateSeen;
    RecordClient(late, lateSeen);
    late.port = server.ServerPort();
    late.ClientConnect("127.0.0.1");
    // The client already counts itself as connected while the server's owner has been told
    // nothing: the ENet link is up, only the admission is pending.
    ASSERT_TRUE(Until([&] { return lateSeen.connected == 1 && asked > 0; }, {&late}));
    late.ClientSend(AsBytes("first"), net::kReliable);
    late.ClientSend(AsBytes("second"), net::kReliable);
    const int askedBefore = asked;
    // Twenty further questions show that the server keeps asking about a waiting peer, and give
    // both messages time to arrive while it is still refused.
    ASSERT_TRUE(Until([&] { return asked > askedBefore + 20; }, {&late}));
    EXPECT_EQ(serverSeen.connected, 0);
    EXPECT_TRUE(serverSeen.data.empty());

    admit = true;
    ASSERT_TRUE(Until([&] { return serverSeen.data.size() == 2; }, {&late}));
    ASSERT_EQ(serverSeen.connectedIds.size(), 1u);
    // The held messages must carry the id announced on admission, in the order they were sent.
    EXPECT_EQ(serverSeen.data[0].connectionId, serverSeen.connectedIds[0]);
    EXPECT_EQ(serverSeen.data[0].text, "first");
    EXPECT_EQ(serverSeen.data[1].text, "second");
    server.ServerSend(serverSeen.connectedIds[0], AsBytes("welcome"), net::kReliable);
    ASSERT_TRUE(Until([&] { return lateSeen.data.size() == 1; }, {&late}));

    admit = false;
    // Shortens the wait so that the stranger is given up on quickly; the first client has been
    // admitted by now.
    server.admitWaitMs = 200;
    net::ReliableUdpTransport stranger{log};
    Seen strangerSeen;
    RecordClient(stranger, strangerSeen);
    stranger.port = server.ServerPort();
    stranger.ClientConnect("127.0.0.1");
    ASSERT_TRUE(Until([&] { return strangerSeen.disconnected == 1; }, {&late, &stranger}));
    // The counts still describe only the first client: a peer dropped while waiting is announced
    // neither as connected nor as disconnected.
    EXPECT_EQ(serverSeen.connected, 1);
    EXPECT_EQ(serverSeen.disconnected, 0);
    EXPECT_EQ(serverSeen.data.size(), 2u);
}
