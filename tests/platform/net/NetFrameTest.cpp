// The library's frame: transport hooks, batching and network time.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetTestObjects.h"
#include "platform/net/Batcher.h"
#include "platform/net/Clock.h"
#include "platform/net/Unbatcher.h"
#include "platform/net/Writer.h"

namespace nettest {
namespace {

// Counts its hooks; everything else is the memory transport's.
class CountingTransport : public net::MemoryTransport {
public:
    using net::MemoryTransport::MemoryTransport;
    int clientEarly = 0, serverEarly = 0, clientLate = 0, serverLate = 0;
    void ClientEarlyUpdate() override { ++clientEarly, net::MemoryTransport::ClientEarlyUpdate(); }
    void ServerEarlyUpdate() override { ++serverEarly, net::MemoryTransport::ServerEarlyUpdate(); }
    void ClientLateUpdate() override { ++clientLate; }
    void ServerLateUpdate() override { ++serverLate; }
};

TEST(NetFrame, TheActiveTransportsHooksRunEveryFrameAndTheActiveManagerStopsWhenDestroyed) {
    engine::Log log;
    log.SetEcho(false);
    CountingTransport transport{log, std::make_shared<net::MemoryNetwork>()};
    Copy copy{"host"};
    copy.manager->transport = &transport;
    copy.engine.RunFor(3);
    EXPECT_EQ(transport.clientEarly, 3) << "nothing runs, the hooks still do";
    EXPECT_EQ(transport.serverEarly, 3);
    EXPECT_EQ(transport.clientLate, 3);
    EXPECT_EQ(transport.serverLate, 3);

    {
        engine::Engine::Scope scope(copy.engine);
        copy.manager->StartHost();
    }
    copy.engine.RunFor(3);
    EXPECT_TRUE(transport.ServerActive());
    EXPECT_EQ(copy.engine.ActiveSceneName(), "Lobby");
    copy.engine.Destroy(copy.manager->node());
    copy.engine.Step();
    EXPECT_FALSE(copy.network().server().active()) << "destroying the running manager stops it";
    EXPECT_FALSE(copy.network().client().active());
    EXPECT_FALSE(transport.ServerActive());
    const int hooks = transport.clientEarly;
    copy.engine.RunFor(2);
    EXPECT_EQ(transport.clientEarly, hooks) << "with no manager, no transport is hooked";
}

TEST(NetFrame, StartHostLoadsTheRoomSceneEvenWhenTheTransportRefusesAndReadsTheTransportAtEachStart) {
    engine::Log log;
    log.SetEcho(false);
    auto memory = std::make_shared<net::MemoryNetwork>();
    CountingTransport taken{log, memory}, refused{log, memory}, second{log, memory};
    taken.ServerStart();  // "localhost" is taken, so `refused` cannot listen there
    Copy copy{"host"};
    copy.manager->transport = &refused;
    {
        engine::Engine::Scope scope(copy.engine);
        copy.manager->StartHost();
    }
    copy.engine.RunFor(5);  // load, ready, player made, its spawn read by the host's own client
    EXPECT_FALSE(refused.ServerActive());
    EXPECT_TRUE(copy.network().server().active());
    EXPECT_EQ(copy.engine.ActiveSceneName(), "Lobby");
    EXPECT_TRUE(copy.LocalPlayer()) << "the host plays alone";

    // Switched while nothing runs: the next start takes the new one.
    {
        engine::Engine::Scope scope(copy.engine);
        copy.manager->StopHost();
        copy.manager->transport = &second;
        second.address = "tutorial";
        copy.manager->StartHost();
    }
    const int before = second.serverEarly;
    copy.engine.RunFor(2);
    EXPECT_TRUE(second.ServerActive());
    EXPECT_EQ(second.serverEarly, before + 2);
    taken.ServerStop();
}

TEST(NetFrame, BatchesSplitAtThePacketLimitAndReadBackInOrder) {
    struct Case { size_t payload; int messages; size_t packets; bool fits; const char* why; };
    const Case cases[] = {
        {10, 3, 1, true, "small messages share one packet"},
        {40, 3, 2, true, "two fit in 100 bytes, the third starts a packet"},
        {97, 1, 1, true, "a message exactly as large as a packet"},
        {98, 1, 0, false, "a message no packet can hold is refused"},
    };
    for (const auto& c : cases) {
        net::Batcher batcher(100);
        const std::vector<std::byte> payload(c.payload, std::byte{9});
        bool fits = true;
        for (int i = 0; i < c.messages; ++i) fits = batcher.Add(static_cast<uint16_t>(300 + i), payload) && fits;
        EXPECT_EQ(fits, c.fits) << c.why;
        std::vector<uint16_t> ids;
        size_t packets = 0;
        batcher.Flush([&](std::span<const std::byte> packet) {
            ++packets;
            EXPECT_LE(packet.size(), 100u) << c.why;
            net::Unbatcher::ForEach(packet, [&](uint16_t id, net::Reader& r) {
                EXPECT_EQ(r.Remaining(), c.payload) << c.why;
                r.ReadSpan(r.Remaining());
                ids.push_back(id);
            });
        });
        EXPECT_EQ(packets, c.packets) << c.why;
        if (c.fits) {
            EXPECT_EQ(ids.size(), static_cast<size_t>(c.messages)) << c.why;
        }
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 300 + i) << c.why;
        EXPECT_TRUE(batcher.Empty());
    }
}

// The batcher writes its framing by hand: its bytes must be what the Writer gives for a var length,
// the id and the payload, in the second frame too (its buffers are reused) and for lengths that
// take more than one var byte.
TEST(NetFrame, BatchBytesAreTheWritersFramingFrameAfterFrame) {
    net::Batcher batcher(net::kMaxReliableMessage);
    const size_t sizes[] = {0, 125, 126, 300, 20000};
    for (int frame = 0; frame < 2; ++frame) {
        net::Writer expected;
        for (size_t size : sizes) {
            std::vector<std::byte> payload(size);
            for (size_t i = 0; i < size; ++i) payload[i] = static_cast<std::byte>(i * 7 + frame);
            const auto id = static_cast<uint16_t>(0x1234 + size);
            ASSERT_TRUE(batcher.Add(id, payload));
            expected.WriteVarULong(2 + size);
            expected.WriteUInt16(id);
            expected.WriteRaw(payload);
        }
        std::vector<std::byte> sent;
        batcher.Flush([&](std::span<const std::byte> p) { sent.insert(sent.end(), p.begin(), p.end()); });
        ASSERT_EQ(sent.size(), expected.Size()) << "frame " << frame;
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), expected.Data().begin())) << "frame " << frame;
    }
}

TEST_F(TwoCopies, TheJoiningCopysClockFollowsTheHostsClock) {
    host.engine.RunFor(90);  // the host's clock runs 1.5 s ahead of the joining copy's
    Connect();
    StepBoth(10);
    double hostTime = 0, joinTime = 0;
    In(host, [&] { hostTime = net::Clock::Now(); });
    In(join, [&] { joinTime = net::Clock::Now(); });
    EXPECT_TRUE(join.network().clock().synchronised());
    // Within one frame: a ping's two ways are not equally long when the copies step in turn.
    EXPECT_NEAR(joinTime, hostTime, 1.0 / 60 + 1e-9);
    EXPECT_GT(hostTime - join.network().clock().LocalTime(), 1.4);
}

}  // namespace
}  // namespace nettest
