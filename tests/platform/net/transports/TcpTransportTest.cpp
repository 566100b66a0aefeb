/*
 * Drives a TCP server over loopback, from real client transports and from a bare socket that can
 * send malformed frames. The fixture starts the server on a port the system picks, and its
 * callbacks fill serverSeen, which the tests read to learn ids, data and errors. Waiting goes
 * through Until, which steps the server and just those transports passed to it, so a client left
 * out of the list gets no updates. A raw peer is not a transport and is never stepped; a test
 * reads it by calling Poll inside the condition.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "TransportHarness.h"
#include "platform/net/transports/TcpTransport.h"

namespace {

// A plain socket that speaks the frame format by hand, to send what our client never would.
class RawPeer {
public:
    // The blocking connect returns once the kernel has finished the handshake with the listening
    // socket, so this works on the test's own thread before the server has been stepped to accept
    // the link.
    explicit RawPeer(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    bool Connected() const { return connected_; }

    // MSG_NOSIGNAL turns a write to a closed stream into an error instead of a signal that would
    // end the test process. A failed assertion leaves only this method; the calling test carries
    // on.
    void Send(const std::vector<uint8_t>& bytes) const {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Appends whatever has arrived; false once the server closed the stream.
    bool Poll(std::vector<uint8_t>& into) const {
        pollfd p{fd_, POLLIN, 0};
        // Waits at most 1 ms. A quiet socket counts as open, so true does not mean that bytes were
        // added.
        if (::poll(&p, 1, 1) <= 0) return true;
        uint8_t buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative result an error such as a reset; both are taken
        // as the end of the stream.
        if (n <= 0) return false;
        into.insert(into.end(), buffer, buffer + n);
        return true;
    }

private:
    int fd_;
    bool connected_ = false;
};

// The length is given apart from the body so that a test can announce bytes it never sends. It
// counts the body alone, not the channel byte, and goes out lowest byte first: 3 becomes 03 00 00
// 00.
std::vector<uint8_t> Frame(uint32_t length, uint8_t channel, const std::string& body) {
    std::vector<uint8_t> bytes;
    bytes.reserve(5 + body.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    bytes.push_back(channel);
    for (char c : body) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

class TcpTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.SetEcho(false);
        server.port = 0;
        // The callbacks are set before the start, so no early event is missed.
        RecordServer(server, serverSeen);
        server.ServerStart();
        ASSERT_NE(server.ServerPort(), 0);
    }

    // The list is taken by value so that the server can be added without changing the caller's.
    // The wait between steps watches the server alone.
    bool Until(const std::function<bool()>& done, std::vector<net::Transport*> extra = {}) {
        extra.push_back(&server);
        return StepUntil(extra, done, [&] { server.WaitForEvents(1); });
    }

    engine::Log log;
    net::TcpTransport server{log};
    Seen serverSeen;
};

TEST_F(TcpTransportTest, FramesAreLengthChannelMessageOnTheWire) {
    RawPeer raw(server.ServerPort());
    ASSERT_TRUE(raw.Connected());
    ASSERT_TRUE(Until([&] { return serverSeen.connected == 1; }));
    const int id = serverSeen.connectedIds[0];

    // Two frames in one write, then one trickled a byte at a time: each arrives whole.
    auto both = Frame(3, 0, "hay");
    const auto second = Frame(4, 1, "milk");
    both.insert(both.end(), second.begin(), second.end());
    raw.Send(both);
    // Stepping after every byte makes the server meet the header and the body in fragments, so it
    // must keep a partial frame from one update to the next.
    for (uint8_t byte : Frame(5, 0, "bales")) {
        raw.Send({byte});
        StepAll({&server});
    }
    ASSERT_TRUE(Until([&] { return serverSeen.data.size() == 3; }));
    EXPECT_EQ(serverSeen.data[0].text, "hay");
    EXPECT_EQ(serverSeen.data[1].text, "milk");
    EXPECT_EQ(serverSeen.data[1].channel, net::kUnreliable);
    EXPECT_EQ(serverSeen.data[2].text, "bales");

    server.ServerSend(id, AsBytes("abc"), net::kUnreliable);
    std::vector<uint8_t> got;
    // Eight bytes are the whole frame: four of length, one of channel, three of body. If the
    // server closed the stream, Poll would return false and the wait would run out.
    ASSERT_TRUE(Until([&] { return raw.Poll(got) && got.size() >= 8; }));
    EXPECT_EQ(got, Frame(3, 1, "abc"));
}

// A bad frame closes that link alone; the good client next to it carries on.
TEST_F(TcpTransportTest, BadFrameClosesOnlyItsConnection) {
    struct Case {
        std::vector<uint8_t> header;
        const char* why;
    };
    // The cases with an empty body must be refused on the header alone, as no further byte
    // follows. The unknown channel comes with a correct length and body, so the channel is its one
    // fault.
    const Case cases[] = {
        {Frame(net::kMaxReliableMessage + 1, 0, ""), "reliable frame over the limit"},
        {Frame(net::kMaxUnreliableMessage + 1, 1, ""), "unreliable frame over the limit"},
        {Frame(0xffffffffu, 0, ""), "4 GiB announced"},
        {Frame(3, 9, "abc"), "unknown channel"},
        {Frame(0, 0, ""), "empty frame"},
    };
    net::TcpTransport client{log};
    Seen clientSeen;
    RecordClient(client, clientSeen);
    client.port = server.ServerPort();
    client.ClientConnect("127.0.0.1");
    ASSERT_TRUE(Until([&] { return clientSeen.connected == 1 && serverSeen.connected == 1; }, {&client}));
    const int goodId = serverSeen.connectedIds[0];

    for (const auto& c : cases) {
        RawPeer raw(server.ServerPort());
        // Taken before the server is stepped again; later, the new link might already be counted
        // and the wait for one more would time out.
        const int connectedBefore = serverSeen.connected;
        ASSERT_TRUE(Until([&] { return serverSeen.connected == connectedBefore + 1; }, {&client})) << c.why;
        const int badId = serverSeen.connectedIds.back();
        // Errors pile up over the cases, so they are cleared to let the check below demand exactly
        // one for this link.
        serverSeen.errors.clear();
        raw.Send(c.header);
        ASSERT_TRUE(Until([&] { return !serverSeen.disconnectedIds.empty() &&
                                       serverSeen.disconnectedIds.back() == badId; }, {&client}))
            << c.why;
        EXPECT_EQ(serverSeen.errors, std::vector<net::TransportError>{net::TransportError::InvalidReceive})
            << c.why;
        std::vector<uint8_t> ignored;
        EXPECT_TRUE(Until([&] { return !raw.Poll(ignored); })) << c.why << ": the stream is closed";

        const size_t before = serverSeen.data.size();
        client.ClientSend(AsBytes("still here"), net::kReliable);
        ASSERT_TRUE(Until([&] { return serverSeen.data.size() == before + 1; }, {&client})) << c.why;
        EXPECT_EQ(serverSeen.data.back().connectionId, goodId) << c.why;
    }
    EXPECT_TRUE(client.ClientConnected());
}

// A peer that stops reading must not make the server hold its traffic without bound.
TEST_F(TcpTransportTest, PeerThatStopsReadingIsDroppedOnceItsQueueIsFull) {
    server.maxQueuedBytes = 256 * 1024;
    RawPeer raw(server.ServerPort());
    ASSERT_TRUE(Until([&] { return serverSeen.connected == 1; }));
    const int id = serverSeen.connectedIds[0];
    const std::string chunk(static_cast<size_t>(net::kMaxReliableMessage), 'z');
    int frames = 0;
    // The kernel's buffers take some megabytes first; the bound is in frames, not time.
    while (serverSeen.disconnected == 0 && frames++ < 5000) {
        server.ServerSend(id, AsBytes(chunk), net::kReliable);
        StepAll({&server});
    }
    // The loop gives up after 5000 frames, so a server that never drops the peer fails here
    // instead of hanging the test.
    EXPECT_EQ(serverSeen.disconnectedIds, std::vector<int>{id});
    EXPECT_EQ(serverSeen.errors, std::vector<net::TransportError>{net::TransportError::Congestion});
}

TEST_F(TcpTransportTest, UriPortOverridesThePortSetting) {
    net::TcpTransport client{log};
    Seen clientSeen;
    RecordClient(client, clientSeen);
    client.port = 1;  // wrong on purpose
    // Port 1 would not lead to this server, so the connection shows that the port in the URI was
    // the one used.
    client.ClientConnect(net::Uri{"tcp4", "localhost", server.ServerPort()});
    ASSERT_TRUE(Until([&] { return clientSeen.connected == 1; }, {&client}));
    EXPECT_EQ(server.ServerUri().port, server.ServerPort());
    EXPECT_EQ(server.ServerUri().scheme, "tcp4");
}

}  // namespace
