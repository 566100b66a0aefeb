// The relay transport against a scripted relay on loopback TCP: what it writes on the link byte for
// byte, and how it takes every relay message, the malformed ones included.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "GameCopy.h"
#include "ScriptedRelay.h"
#include "StepUntil.h"

namespace {

// Takes ints so that a call can mix decimal, hex and character values such as 'a' without casting
// each one. Every value is narrowed to a single byte, so only 0 to 255 comes through unchanged.
std::vector<std::byte> B(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(v));
    return out;
}

const std::string kKey = "test key";

// Pairs one game copy with a relay that says only what the test tells it to. Nothing moves on its
// own: the tests queue messages with relay.Send, then step both ends through Until, Await or
// Settle, and look at the copy's recorded events, its log and the messages the relay received.
// Each test starts unlinked and has to wait for the link, or call Authenticate, before it sends.
class ScriptedRelayTest : public ::testing::Test {
protected:
    ScriptedRelayTest()
        : copy([this](CorvaneTransport& t) {
              t.linkTransport = "tcp";
              // The port is known only once the relay exists, which is why the relay member is
              // declared before the copy.
              t.serverPort = relay.Port();
              t.endpointServerPort = 1;  // nothing serves the room list: its fetch fails
              t.authenticationKey = kKey;
              t.connectedToRelay.push_back([this] { ++linkUps; });
              t.disconnectedFromRelay.push_back([this] { ++linkDowns; });
          }) {}

    // Steps the relay along with the copy; waiting on the copy alone would leave the scripted side
    // standing still.
    bool Until(const std::function<bool()>& done) { return StepUntil(done, copy, relay); }
    CorvaneTransport& t() { return copy.transport(); }
    // Waits for the n-th message of a code at the relay.
    ScriptedRelay::Received Await(OpCodes code, size_t n = 1) {
        // EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns
        // a value. After a timeout the caller gets an empty message, so its own comparison fails
        // instead of an index running past the end. n counts from 1 over the messages of this code
        // received so far, so a second JoinServer is awaited with n = 2.
        EXPECT_TRUE(Until([&] { return relay.Of(code).size() >= n; })) << static_cast<int>(code);
        const auto found = relay.Of(code);
        return found.size() >= n ? found[n - 1] : ScriptedRelay::Received{};
    }
    // Plays the relay's half of the handshake. An ASSERT that fails in here leaves only this
    // helper, and the calling test runs on.
    void Authenticate() {
        // Both ends must see the link: the copy may report it before the relay has a link to send
        // on, or the other way round.
        ASSERT_TRUE(Until([&] { return t().Available() && relay.link != 0; }));
        relay.Send(RelayMessage(OpCodes::AuthenticationRequest));
        Await(OpCodes::AuthenticationResponse);
        relay.Send(RelayMessage(OpCodes::Authenticated));
        ASSERT_TRUE(Until([&] { return t().IsAuthenticated(); }));
        // The room-list fetch that authentication starts fails here; let its line come first.
        ASSERT_TRUE(Until([&] { return copy.log().Contains("CRV | Network Error", engine::LogLevel::Warning); }));
    }
    // For checking that something does not happen: there is no condition to wait for, so a fixed
    // number of frames gives a stray message time to arrive. The sleep adds wall time for the
    // loopback socket, at least 6 ms over the default 30 frames.
    void Settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            relay.Step();
            copy.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Members are built in this order and destroyed in reverse. The relay and both counters must
    // exist before the copy, whose settings read the port and whose callbacks write the counters,
    // and they must outlive it.
    ScriptedRelay relay;
    int linkUps = 0;
    int linkDowns = 0;
    GameCopy copy;
};

TEST_F(ScriptedRelayTest, LinkAuthenticatesWithItsKeyAndWalksTheStatusTexts) {
    EXPECT_EQ(t().serverStatus, "Connecting to relay...");
    ASSERT_TRUE(Until([&] { return t().Available() && relay.link != 0; }));
    EXPECT_EQ(linkUps, 1);
    EXPECT_FALSE(t().IsAuthenticated());
    // The link alone does not change the text; it moves on only when the relay asks for
    // authentication.
    EXPECT_EQ(t().serverStatus, "Connecting to relay...");

    relay.Send(RelayMessage(OpCodes::AuthenticationRequest));
    const auto response = Await(OpCodes::AuthenticationResponse);
    EXPECT_EQ(response.bytes, RelayMessage(OpCodes::AuthenticationResponse).String(kKey).Done());
    EXPECT_EQ(t().serverStatus, "Sent authentication to relay...");

    relay.Send(RelayMessage(OpCodes::Authenticated));
    ASSERT_TRUE(Until([&] { return t().IsAuthenticated(); }));
    EXPECT_EQ(t().serverStatus, "Authenticated! Good to go!");
    // Authentication fetches the room list; nothing serves it here.
    EXPECT_TRUE(Until([&] {
        return copy.log().Contains("CRV | Network Error while retreiving the server list!",
                                   engine::LogLevel::Warning);
    }));
    EXPECT_TRUE(t().relayServerList()->empty());

    auto scope = copy.Enter();
    // Asking again on a live link only warns; it does not start a second link.
    t().ConnectToRelay();
    EXPECT_TRUE(copy.log().Contains("CRV | Already connected to relay!", engine::LogLevel::Warning));
    for (const auto& line : copy.log().Lines())
        EXPECT_EQ(line.text.find(kKey), std::string::npos) << "the key is never logged: " << line.text;
}

TEST_F(ScriptedRelayTest, HeartbeatEveryIntervalWhileTheLinkIsUp) {
    // There is no authentication here on purpose: the beats depend on the link alone.
    ASSERT_TRUE(Until([&] { return t().Available() && relay.link != 0; }));
    // The fixed clock runs 60 frames a second: nothing before 3 s, one beat per 3 s after.
    while (copy.engine.time().now < 2.9) Settle(1);
    EXPECT_TRUE(relay.Of(kHeartbeatByte).empty());
    while (copy.engine.time().now < 6.5) Settle(1);
    // Beats fall due at about 3 s and 6 s. These 30 frames add half a second of game time, to
    // about 7 s, so the second beat can reach the relay while the third, at 9 s, is still far off.
    Settle();
    const auto beats = relay.Of(kHeartbeatByte);
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[0].bytes, B({200}));
    EXPECT_EQ(beats[0].channel, 0);
}

TEST_F(ScriptedRelayTest, LostLinkIsReportedOnlyThroughAvailableAndComesBack) {
    Authenticate();
    {
        auto scope = copy.Enter();
        t().ServerStart();
    }
    // Makes sure the room request has reached the relay before the link is cut, so the loss hits a
    // copy that is really hosting.
    Await(OpCodes::CreateRoom);
    relay.CloseLink();
    ASSERT_TRUE(Until([&] { return !t().Available(); }));
    EXPECT_EQ(t().serverStatus, "Disconnected from relay.");
    EXPECT_EQ(linkDowns, 1);
    EXPECT_FALSE(t().IsAuthenticated());
    EXPECT_TRUE(t().ServerActive());  // the networking library is not told
    EXPECT_TRUE(copy.events.serverDisconnected.empty());

    auto scope = copy.Enter();
    // Reconnecting is left to the game. The call returns at once with the status changed, and the
    // link itself comes up in later frames.
    t().ConnectToRelay();
    EXPECT_EQ(t().serverStatus, "Connecting to relay...");
    ASSERT_TRUE(Until([&] { return t().Available() && relay.link != 0; }));
    EXPECT_EQ(linkUps, 2);
}

TEST_F(ScriptedRelayTest, HostWritesRoomMessagesAndMapsRelayIdsToConnections) {
    Authenticate();
    auto scope = copy.Enter();
    t().ServerStart();
    // Field defaults, no module, NAT punch off, application id -1, a version of three characters.
    const auto create = Await(OpCodes::CreateRoom);
    EXPECT_EQ(create.bytes, RelayMessage(OpCodes::CreateRoom)
                                .Int(10).String("My awesome server!").Bool(true).String("Map 1")
                                .Bool(false).String("0.0.0.0").Bool(false).Int(1).Int(-1).String("0.1")
                                .Done());
    // A string is a four-byte count and two bytes per character, so the four strings take 40 + 14
    // + 18 + 10 = 82 bytes. Three ints add 12, three bools 3 and the code 1, which makes 98.
    EXPECT_EQ(create.bytes.size(), 98u);
    EXPECT_TRUE(t().ServerActive());
    // The room code comes from the relay, so the address has no host until RoomCreated is handled.
    EXPECT_EQ(t().ServerUri().host, "");

    // The two misuses differ: a second host start is only logged, while joining as a client during
    // hosting throws.
    t().ServerStart();
    EXPECT_TRUE(copy.log().Contains("Cannot host while already hosting or connected!", engine::LogLevel::Info));
    EXPECT_THROW(t().ClientConnect("ABCDE"), std::logic_error);

    relay.Send(RelayMessage(OpCodes::RoomCreated).String("ABCDE"));
    relay.Send(RelayMessage(OpCodes::ServerJoined).Int(5));
    relay.Send(RelayMessage(OpCodes::ServerJoined).Int(9));
    relay.Send(RelayMessage(OpCodes::ServerJoined).Int(5));  // a relay id twice: refused
    // The refused duplicate was sent last and the link keeps order, so once its line is logged the
    // room code and both joins have been handled too.
    ASSERT_TRUE(Until([&] { return copy.log().Contains("Duplicate first or second", engine::LogLevel::Info); }));
    EXPECT_EQ(t().serverId, "ABCDE");
    EXPECT_EQ(t().ServerUri().scheme, "CRV");
    EXPECT_EQ(t().ServerUri().host, "ABCDE");
    // Connection ids count up from 1 in order of joining: relay id 5 becomes connection 1 and
    // relay id 9 becomes connection 2. The address of a connection is its relay id as text, or "?"
    // when there is none.
    EXPECT_EQ(copy.events.serverConnected, (std::vector<int>{1, 2}));
    EXPECT_EQ(t().ServerGetClientAddress(1), "5");
    EXPECT_EQ(t().ServerGetClientAddress(2), "9");
    EXPECT_EQ(t().ServerGetClientAddress(99), "?");

    // Payloads reach the connection of their sender with the channel they came on.
    relay.Send(RelayMessage(OpCodes::GetData).Bytes(B({1, 2, 3})).Int(9), 1);
    relay.Send(RelayMessage(OpCodes::GetData).Bytes(B({4})).Int(77));  // unknown sender
    ASSERT_TRUE(Until([&] { return !copy.events.data.empty(); }));
    // Gives the payload from unknown sender 77 time to show up, so that the count of one below
    // means it was dropped.
    Settle();
    ASSERT_EQ(copy.events.data.size(), 1u);
    EXPECT_EQ(copy.events.data[0].connectionId, 2);
    EXPECT_EQ(copy.events.data[0].bytes, B({1, 2, 3}));
    EXPECT_EQ(copy.events.data[0].channel, 1);

    // Exactly the segment is relayed, on its channel.
    std::vector<std::byte> big(100);
    // Each byte holds its own offset, so a segment cut from the wrong place would show in the
    // comparison.
    std::iota(reinterpret_cast<uint8_t*>(big.data()), reinterpret_cast<uint8_t*>(big.data()) + 100, 0);
    t().ServerSend(1, std::span(big).subspan(16, 40), 1);
    const auto sent = Await(OpCodes::SendData);
    // Offsets 16 to 55 are expected, 40 bytes, followed by relay id 5: the caller names connection
    // 1, but the relay is addressed by its own id.
    EXPECT_EQ(sent.bytes, RelayMessage(OpCodes::SendData)
                              .Bytes({big.begin() + 16, big.begin() + 56}).Int(5).Done());
    EXPECT_EQ(sent.channel, 1);
    EXPECT_THROW(t().ServerSend(99, B({1}), 0), std::out_of_range);

    // A kick asks the relay; the connection stays until the relay says the client left.
    t().ServerDisconnect(1);
    EXPECT_EQ(Await(OpCodes::KickPlayer).bytes, RelayMessage(OpCodes::KickPlayer).Int(5).Done());
    EXPECT_EQ(t().ServerGetClientAddress(1), "5");
    relay.Send(RelayMessage(OpCodes::PlayerDisconnected).Int(5));
    // A repeated leave and one for an id that never joined must both pass without an event.
    relay.Send(RelayMessage(OpCodes::PlayerDisconnected).Int(5));
    relay.Send(RelayMessage(OpCodes::PlayerDisconnected).Int(42));
    ASSERT_TRUE(Until([&] { return !copy.events.serverDisconnected.empty(); }));
    Settle();
    EXPECT_EQ(copy.events.serverDisconnected, std::vector<int>{1});
    EXPECT_EQ(t().ServerGetClientAddress(1), "?");

    t().UpdateRoomVisibility(false);
    t().UpdateRoomPlayerCount(4);
    // Each of the four fields is a flag, followed by its value only when the flag is true. Here
    // the third flag is true and the false after it is the new visibility; in the next message the
    // fourth flag is true and 4 follows it.
    EXPECT_EQ(Await(OpCodes::UpdateRoomData, 1).bytes,
              RelayMessage(OpCodes::UpdateRoomData).Bool(false).Bool(false).Bool(true).Bool(false).Bool(false).Done());
    EXPECT_EQ(Await(OpCodes::UpdateRoomData, 2).bytes,
              RelayMessage(OpCodes::UpdateRoomData).Bool(false).Bool(false).Bool(false).Bool(true).Int(4).Done());

    t().ServerStop();
    EXPECT_EQ(Await(OpCodes::LeaveRoom).bytes, B({11}));
    EXPECT_FALSE(t().ServerActive());
    t().UpdateRoomVisibility(false);  // not hosting: nothing sent
    EXPECT_EQ(t().serverId, "ABCDE");  // the code stays until the next RoomCreated

    // A new host start gives out connection ids from 1 again.
    t().ServerStart();
    // Relay id 5 was connection 1 in the earlier room as well; the new mapping starts empty, so it
    // is no duplicate.
    relay.Send(RelayMessage(OpCodes::ServerJoined).Int(5));
    ASSERT_TRUE(Until([&] { return copy.events.serverConnected.size() == 3; }));
    EXPECT_EQ(copy.events.serverConnected.back(), 1);
    Settle();
    // Still the two updates sent while hosting. The call made after ServerStop would have reached
    // the relay by now.
    EXPECT_EQ(relay.Of(OpCodes::UpdateRoomData).size(), 2u);
}

TEST_F(ScriptedRelayTest, JoiningClientSendsItsCodeAndTakesPayloadsWithoutTheSenderId) {
    Authenticate();
    auto scope = copy.Enter();
    t().ClientConnect("ABCDE");
    EXPECT_EQ(Await(OpCodes::JoinServer).bytes,
              RelayMessage(OpCodes::JoinServer).String("ABCDE").Bool(false).String("0.0.0.0").Done());
    // True as soon as the join is sent; the connected event waits for the relay's ServerJoined.
    EXPECT_TRUE(t().ClientConnected());
    EXPECT_THROW(t().ClientConnect("ABCDE"), std::logic_error);

    // The same code means something else to a host: there it adds a connection, here it confirms
    // the client's own join.
    relay.Send(RelayMessage(OpCodes::ServerJoined).Int(3));
    ASSERT_TRUE(Until([&] { return copy.events.clientConnected == 1; }));

    // A relay may append the sender's id for every receiver; a client reads the payload alone.
    relay.Send(RelayMessage(OpCodes::GetData).Bytes(B({7, 8})).Int(1), 0);
    relay.Send(RelayMessage(OpCodes::GetData).Bytes(B({9})), 1);
    ASSERT_TRUE(Until([&] { return copy.events.data.size() == 2; }));
    EXPECT_EQ(copy.events.data[0].bytes, B({7, 8}));
    EXPECT_EQ(copy.events.data[0].channel, 0);
    EXPECT_EQ(copy.events.data[1].bytes, B({9}));
    EXPECT_EQ(copy.events.data[1].channel, 1);

    t().ClientSend(B({5, 6}), 1);
    const auto sent = Await(OpCodes::SendData);
    // A client names no receiver, so the id field is written as 0.
    EXPECT_EQ(sent.bytes, RelayMessage(OpCodes::SendData).Bytes(B({5, 6})).Int(0).Done());
    EXPECT_EQ(sent.channel, 1);

    relay.Send(RelayMessage(OpCodes::ServerLeft));
    ASSERT_TRUE(Until([&] { return copy.events.clientDisconnected == 1; }));
    EXPECT_FALSE(t().ClientConnected());

    // Without a link a join is refused with a disconnect.
    relay.CloseLink();
    ASSERT_TRUE(Until([&] { return !t().Available(); }));
    t().ClientConnect("ABCDE");
    EXPECT_TRUE(copy.log().Contains("Not connected to relay!", engine::LogLevel::Info));
    // The event is raised inside ClientConnect itself; no frame runs between the call and this
    // check.
    EXPECT_EQ(copy.events.clientDisconnected, 2);
    EXPECT_FALSE(t().ClientConnected());
}

TEST_F(ScriptedRelayTest, MessagesThatDoNotReadAreDroppedAndTheNextOneIsHandled) {
    Authenticate();
    {
        auto scope = copy.Enter();
        t().ServerStart();
    }
    // Relay id 5 has to be a known sender, because every case below is followed by a payload from
    // it.
    relay.Send(RelayMessage(OpCodes::ServerJoined).Int(5));
    ASSERT_TRUE(Until([&] { return copy.events.serverConnected.size() == 1; }));
    copy.log().ClearCapture();

    // logged separates a known message that fails to read, which leaves one Info line, from a code
    // the transport ignores, which leaves none.
    struct Case { std::vector<std::byte> bytes; bool logged; const char* why; };
    const Case cases[] = {
        {B({6, 10, 0, 0, 0, 1, 2}), true, "GetData cut short inside its payload"},
        {B({6, 0xff, 0xff, 0xff, 0x7f}), true, "GetData with a payload length past the message"},
        {B({6, 0xff, 0xff, 0xff, 0xff, 5, 0, 0, 0}), true, "GetData with a negative length"},
        {B({6, 1, 0, 0, 0, 1}), true, "GetData without the sender id a host reads"},
        {B({5, 1, 0}), true, "ServerJoined cut short"},
        {B({10, 0xff, 0xff, 0, 0}), true, "RoomCreated with a count past the message"},
        {B({21, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 1, 0, 0, 0, 0}), true, "DirectConnectIP with no IPv4 text"},
        {B({15}), false, "unassigned code 15"},
        {B({16, 1, 2}), false, "unassigned code 16"},
        {B({19}), false, "ServerConnectionData"},
        {B({0}), false, "Default"},
        {B({3, 0, 0, 0, 0, 0, 0, 0, 0}), false, "the client's own SendData"},
        {B({99}), false, "a byte that is no code"},
    };
    for (const auto& c : cases) {
        copy.log().ClearCapture();
        relay.Send(c.bytes);
        // The next, well-formed message is handled as always.
        relay.Send(RelayMessage(OpCodes::GetData).Bytes(B({42})).Int(5));
        // Taken after the sends but before any frame runs, so the good payload cannot be in the
        // count yet. Its arrival also shows that the bad message ahead of it has been dealt with.
        const size_t before = copy.events.data.size();
        ASSERT_TRUE(Until([&] { return copy.events.data.size() == before + 1; })) << c.why;
        EXPECT_EQ(copy.events.data.back().bytes, B({42})) << c.why;
        const auto lines = copy.log().Lines();
        EXPECT_EQ(lines.size(), c.logged ? 1u : 0u) << c.why;
        for (const auto& line : lines) EXPECT_EQ(line.level, engine::LogLevel::Info) << c.why;
    }
    // The cut-short ServerJoined added no connection, and none of the cases cost the copy its
    // link.
    EXPECT_EQ(copy.events.serverConnected.size(), 1u);
    EXPECT_TRUE(t().Available());
}

TEST_F(ScriptedRelayTest, DirectConnectionsShareTheConnectionIdsOfRelayedOnes) {
    Authenticate();
    auto scope = copy.Enter();
    t().ServerStart();
    relay.Send(RelayMessage(OpCodes::ServerJoined).Int(5));
    ASSERT_TRUE(Until([&] { return copy.events.serverConnected.size() == 1; }));
    // Direct id 3 becomes connection 2, the next number after the relayed client, and its address
    // gets a prefix that keeps it apart from a relay id.
    t().DirectAddClient(3);
    EXPECT_EQ(copy.events.serverConnected, (std::vector<int>{1, 2}));
    EXPECT_EQ(t().ServerGetClientAddress(2), "DIRECT-3");

    // The arguments after the payload are the channel and then the direct id, so this is channel 1
    // from direct client 3. The direct calls raise their events at once, with no frame in between.
    t().DirectReceiveData(B({1}), 1, 3);
    t().DirectReceiveData(B({2}), 0, 9);  // an id the host does not know
    ASSERT_EQ(copy.events.data.size(), 1u);
    EXPECT_EQ(copy.events.data[0].connectionId, 2);
    EXPECT_EQ(copy.events.data[0].channel, 1);

    t().DirectRemoveClient(3);
    // The second removal finds nothing and must not raise another event.
    t().DirectRemoveClient(3);
    EXPECT_EQ(copy.events.serverDisconnected, std::vector<int>{2});
    EXPECT_EQ(t().ServerGetClientAddress(2), "?");
}

TEST_F(ScriptedRelayTest, DirectConnectionThatNeverCameUpFallsBackToTheRelay) {
    Authenticate();
    auto scope = copy.Enter();
    t().ClientConnect("ABCDE");
    Await(OpCodes::JoinServer);
    // Called before any DirectClientConnected, so it counts as a failed attempt: the join is sent
    // again and the game hears nothing.
    t().DirectDisconnected();
    // The relay-only form: the same code, false, and no address field.
    EXPECT_EQ(Await(OpCodes::JoinServer, 2).bytes, RelayMessage(OpCodes::JoinServer).String("ABCDE").Bool(false).Done());
    EXPECT_TRUE(t().ClientConnected());
    EXPECT_EQ(copy.events.clientDisconnected, 0);

    // Once a direct connection is up, its end ends the client.
    t().DirectClientConnected();
    EXPECT_EQ(copy.events.clientConnected, 1);
    t().DirectDisconnected();
    EXPECT_EQ(copy.events.clientDisconnected, 1);
    EXPECT_FALSE(t().ClientConnected());
}

TEST_F(ScriptedRelayTest, PayloadLimitLeavesRoomForTheFrame) {
    // A relayed payload is wrapped in a one-byte code, a four-byte length and a four-byte id, 9
    // bytes in all. On channel 1 that gives 1191 + 9 = 1200 bytes for the whole message.
    EXPECT_EQ(t().GetMaxPacketSize(0), net::kMaxReliableMessage - 9);
    EXPECT_EQ(t().GetMaxPacketSize(1), 1191);
}

}  // namespace
