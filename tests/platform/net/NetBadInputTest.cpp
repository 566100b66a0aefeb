// A server meets bytes from a peer that does not follow the format: it drops them, disconnects
// that peer where the bytes cannot be read, and keeps serving its other client.
#include <gtest/gtest.h>

#include <string>

#include "NetTestObjects.h"
#include "platform/net/MessageId.h"

namespace nettest {
namespace {

using engine::LogLevel;

// Takes ints so a case can list plain numbers; each is cut to one byte, so entries should stay
// within 0 to 255.
std::vector<std::byte> Packet(std::initializer_list<int> bytes) {
    std::vector<std::byte> out;
    for (int b : bytes) out.push_back(static_cast<std::byte>(b));
    return out;
}

// One message framed as the library frames it.
std::vector<std::byte> Framed(net::MessageId id, const net::Writer& payload) {
    net::Writer w;
    // The length covers the two id bytes as well as the payload, so an empty payload is framed
    // with length 2.
    w.WriteVarULong(payload.Size() + 2);
    w.WriteUInt16(static_cast<uint16_t>(id));
    w.WriteRaw(payload.Data());
    return {w.Data().begin(), w.Data().end()};
}

TEST_F(TwoCopies, BadBytesDisconnectOnlyTheirSenderAndUnknownObjectsDisconnectNobody) {
    Connect();
    const uint32_t hostPlayer = host.LocalPlayer()->netId();
    const uint32_t addId = net::RemoteCalls::Of<&TestPlayer::CmdAdd>()->id;

    // Writes a command body by hand: object id, component index 1 (TestPlayer, after RoomPlayer),
    // call id, then whatever params adds. Passing the parameters as a function lets a case leave
    // them out or break them.
    auto command = [&](uint32_t netId, uint32_t callId, auto&& params) {
        net::Writer w;
        w.WriteVarUInt(netId);
        w.WriteVarUInt(1);
        w.WriteUInt32(callId);
        params(w);
        return Framed(net::MessageId::Command, w);
    };
    auto ready = [&](const std::string& scene, bool trailing) {
        net::Writer w;
        w.WriteString(scene);
        if (trailing) w.WriteByte(0);
        return Framed(net::MessageId::Ready, w);
    };

    struct Case {
        std::vector<std::byte> packet;
        bool disconnects;
        const char* why;
    };
    // In the raw rows the first byte is the length: {10, 1, 0} promises ten bytes and brings two,
    // and {1, 2} has no room for a two-byte id. The eleven-byte row keeps the continuation bit set
    // through its tenth byte. The parameter row announces a string of 999 bytes and sends none of
    // them.
    const Case cases[] = {
        {Packet({10, 1, 0}), true, "a message length past the end of the packet"},
        {Packet({1, 2}), true, "a message shorter than its id"},
        {Packet({2, 0xff, 0x7f}), true, "an unknown message id"},
        {Packet({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), true,
         "a length longer than ten bytes"},
        {ready(std::string(300, 'L'), false), true, "a scene name over the limit"},
        {ready("Lobby", true), true, "bytes left over after a message"},
        {[&] {
             net::Writer w;
             w.WriteVarULong(1u << 30);  // a string length no packet holds, before any allocation
             return Framed(net::MessageId::Ready, w);
         }(),
         true, "an oversize string length"},
        {command(hostPlayer, 0x12345678, [](net::Writer&) {}), true, "an unknown remote call"},
        {command(hostPlayer, addId, [](net::Writer& w) { w.WriteVarInt(1); w.WriteVarULong(999); }), true,
         "call parameters that do not read"},
        {command(99999, addId, [](net::Writer& w) { w.WriteVarInt(1); w.WriteString("x"); }), false,
         "a command for an object that does not exist"},
        {[] {
             net::Writer w;
             w.WriteVarUInt(1);
             return Framed(net::MessageId::Unspawn, w);
         }(),
         true, "a message only a host sends"},
    };

    for (const auto& c : cases) {
        // A peer that speaks bytes, not the library.
        net::MemoryTransport raw{links.log, links.network};
        bool connected = false, disconnected = false;
        raw.OnClientConnected = [&] { connected = true; };
        raw.OnClientDisconnected = [&] { disconnected = true; };
        raw.ClientConnect("localhost");
        // The raw peer has no engine to run its transport's hooks, so they are called by hand
        // after both copies step.
        auto stepAll = [&] {
            StepBoth();
            raw.ClientEarlyUpdate();
            raw.ClientLateUpdate();
        };
        for (int i = 0; i < 10 && !connected; ++i) stepAll();
        ASSERT_TRUE(connected) << c.why;
        // Drops what earlier cases logged; an old "Disconnecting" line would satisfy or spoil the
        // checks below.
        host.engine.log().ClearCapture();
        raw.ClientSend(c.packet, net::kReliable);
        // A case that expects no disconnect runs the full ten rounds, which gives a wrong
        // disconnect time to show.
        for (int i = 0; i < 10 && !disconnected; ++i) stepAll();
        EXPECT_EQ(disconnected, c.disconnects) << c.why;
        if (c.disconnects) {
            EXPECT_TRUE(host.Logged("Disconnecting connection", LogLevel::Warning)) << c.why;
        } else {
            EXPECT_FALSE(host.Logged("Disconnecting", LogLevel::Warning)) << c.why;
            // The server kept this peer, so it leaves by itself; the final count expects two
            // connections.
            raw.ClientDisconnect();
        }
        // The server runs on and still serves the joining copy.
        ASSERT_TRUE(host.network().server().active()) << c.why;
        // Each case adds one more call to the same object, so arrival is measured against the
        // count before the send.
        const size_t before = JoinCopyOfHostPlayer()->shown.size();
        In(host, [&] { host.LocalPlayer()->SendClientCall<&TestPlayer::RpcShow>(Vector3{}, false); });
        EXPECT_TRUE(StepUntil([&] { return JoinCopyOfHostPlayer()->shown.size() == before + 1; }, 10)) << c.why;
    }
    EXPECT_EQ(host.network().server().connections().size(), 2u) << "the host's own and the joining copy's";
}


}  // namespace
}  // namespace nettest
