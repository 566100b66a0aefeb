// Spawning, synchronised state, commands and client calls between a host and a joining copy.
#include <gtest/gtest.h>

#include "NetTestObjects.h"
#include "platform/net/MessageId.h"

namespace nettest {
namespace {

using engine::LogLevel;

TEST_F(TwoCopies, PlayersSpawnWithTheirFullStateOnBothCopies) {
    Connect();
    TestPlayer* mine = join.LocalPlayer();
    TestPlayer* hostPlayer = JoinCopyOfHostPlayer();
    ASSERT_TRUE(mine && hostPlayer);
    // The write of the server-start hook ran the host's hook at once and went into the spawn.
    EXPECT_EQ(HostCopyOfJoiner()->scoreHooks, (std::vector<std::pair<int, int>>{{0, 7}}));
    EXPECT_EQ(mine->score.Get(), 7);
    EXPECT_EQ(mine->scoreHooks, (std::vector<std::pair<int, int>>{{0, 7}}));
    EXPECT_TRUE(mine->isOwned() && mine->isLocalPlayer() && mine->isClient() && !mine->isServer());
    EXPECT_FALSE(hostPlayer->isOwned() || hostPlayer->isLocalPlayer());
    EXPECT_EQ(mine->netId(), HostCopyOfJoiner()->netId());
    // The host's own client made nothing: it ran the client hooks on the server's object.
    TestPlayer* hostOwn = host.LocalPlayer();
    EXPECT_EQ(host.All<TestPlayer>().size(), 2u);
    EXPECT_TRUE(hostOwn->isServer() && hostOwn->isClient() && hostOwn->isLocalPlayer());
    EXPECT_EQ(hostOwn->startServer, 1);
    EXPECT_EQ(hostOwn->startClient, 1);
    EXPECT_EQ(hostOwn->startLocalPlayer, 1);
    // The engine starts a new object before the host's own client reads its spawn: the flags
    // are already right then, on both copies.
    EXPECT_TRUE(hostOwn->localPlayerAtStart);
    EXPECT_FALSE(HostCopyOfJoiner()->localPlayerAtStart);
    EXPECT_TRUE(mine->localPlayerAtStart);
    EXPECT_FALSE(hostPlayer->localPlayerAtStart);
    // The lobby's scene object was matched by scene id and woke on the joining copy.
    auto boards = join.All<TestUnit>();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_NE(boards[0]->netId(), 0u);
    EXPECT_EQ(boards[0]->netId(), host.All<TestUnit>()[0]->netId());
}

TEST_F(TwoCopies, SynchronisedWritesRunTheHostHookAtOnceAndReachTheClientAsADelta) {
    Connect();
    TestPlayer* onHost = HostCopyOfJoiner();
    In(host, [&] { onHost->score = 12; });
    EXPECT_EQ(onHost->scoreHooks.back(), std::make_pair(7, 12)) << "host hook runs inside the setter";
    In(host, [&] { onHost->score = 12; });
    EXPECT_EQ(onHost->scoreHooks.size(), 2u) << "the same value again does nothing";
    TestPlayer* mine = join.LocalPlayer();
    ASSERT_TRUE(StepUntil([&] { return mine->score.Get() == 12; }));
    EXPECT_EQ(mine->scoreHooks.back(), std::make_pair(7, 12));
    EXPECT_EQ(mine->scoreHooks.size(), 2u);
}

TEST_F(TwoCopies, CommandsRunOnTheHostAndOnlyFromTheOwner) {
    Connect();
    TestPlayer* mine = join.LocalPlayer();
    In(join, [&] { mine->SendCommand<&TestPlayer::CmdAdd>(5, "hay"); });
    ASSERT_TRUE(StepUntil([&] { return HostCopyOfJoiner()->notes.size() == 1; }));
    EXPECT_EQ(HostCopyOfJoiner()->score.Get(), 12);
    ASSERT_TRUE(StepUntil([&] { return mine->score.Get() == 12; }));

    // On an object another copy owns: refused before it leaves this copy.
    TestPlayer* hostPlayer = JoinCopyOfHostPlayer();
    In(join, [&] { hostPlayer->SendCommand<&TestPlayer::CmdAdd>(1, "stolen"); });
    EXPECT_TRUE(join.Logged("Refused command TestPlayer.CmdAdd(int,string)", LogLevel::Warning));
    // A command registered as open to anyone is accepted from a non-owner.
    In(join, [&] { hostPlayer->SendCommand<&TestPlayer::CmdAnyone>(3); });
    ASSERT_TRUE(StepUntil([&] { return host.LocalPlayer()->anyoneCalls == 1; }));
    EXPECT_TRUE(host.LocalPlayer()->notes.empty());

    // A hand-made command from a non-owner reaches the host and is refused there, with the
    // connection kept.
    In(join, [&] {
        net::Writer w;
        w.WriteVarUInt(hostPlayer->netId());
        w.WriteVarUInt(1);  // TestPlayer, after RoomPlayer
        w.WriteUInt32(net::RemoteCalls::Of<&TestPlayer::CmdAdd>()->id);
        w.WriteVarInt(1);
        w.WriteString("forged");
        net::Network::Current().client().Send(static_cast<uint16_t>(net::MessageId::Command), w.Data());
    });
    ASSERT_TRUE(StepUntil([&] { return host.Logged("Refused command TestPlayer.CmdAdd(int,string)", LogLevel::Error); }));
    EXPECT_TRUE(host.LocalPlayer()->notes.empty());
    EXPECT_TRUE(join.network().client().connected());
}

TEST_F(TwoCopies, ClientCallsReachTheHostsOwnCopyAndTheJoiningCopyButNotInsideTheSend) {
    Connect();
    TestPlayer* hostOwn = host.LocalPlayer();
    In(host, [&] { hostOwn->SendClientCall<&TestPlayer::RpcShow>(Vector3{1, 2, 3}, true); });
    EXPECT_TRUE(hostOwn->shown.empty()) << "no body runs inside the send";
    ASSERT_TRUE(StepUntil([&] { return hostOwn->shown.size() == 1 && JoinCopyOfHostPlayer()->shown.size() == 1; }));
    EXPECT_EQ(JoinCopyOfHostPlayer()->shown[0], (Vector3{1, 2, 3}));
    StepBoth(5);
    EXPECT_EQ(hostOwn->shown.size(), 1u) << "exactly once on each copy";
}

TEST_F(TwoCopies, CallsOnTheWrongSideAreDroppedWithAnErrorNamingThem) {
    Connect();
    const uint32_t hostPlayerId = host.LocalPlayer()->netId();
    // A client call sent by a client to the host.
    In(join, [&] {
        net::Writer w;
        w.WriteVarUInt(hostPlayerId);
        w.WriteVarUInt(1);  // TestPlayer, after RoomPlayer
        w.WriteUInt32(net::RemoteCalls::Of<&TestPlayer::RpcShow>()->id);
        w.WriteVector3(Vector3{});
        w.WriteBool(false);
        net::Network::Current().client().Send(static_cast<uint16_t>(net::MessageId::ClientCall), w.Data());
    });
    // A command sent by the host to a client.
    In(host, [&] {
        net::Writer w;
        w.WriteVarUInt(hostPlayerId);
        w.WriteVarUInt(1);  // TestPlayer, after RoomPlayer
        w.WriteUInt32(net::RemoteCalls::Of<&TestPlayer::CmdAdd>()->id);
        w.WriteVarInt(1);
        w.WriteString("x");
        auto& server = net::Network::Current().server();
        server.SendToReady(static_cast<uint16_t>(net::MessageId::Command), w.Data(), net::kReliable, false);
    });
    ASSERT_TRUE(StepUntil([&] {
        return host.Logged("Dropped client call TestPlayer.RpcShow(Vector3,bool)", LogLevel::Error) &&
               join.Logged("Dropped command TestPlayer.CmdAdd(int,string): no server is active here",
                           LogLevel::Error);
    }));
    EXPECT_TRUE(host.LocalPlayer()->shown.empty());
    EXPECT_TRUE(join.network().client().connected()) << "a wrong-side call is no reason to disconnect";
}

TEST_F(TwoCopies, ClientCallOnAnObjectNotSpawnedReachesNobodyAndDestroyedObjectsGoQuietly) {
    Connect();
    engine::Ref<TestUnit> unit;
    In(host, [&] {
        engine::Node& n = host.engine.Create(*host.engine.FindTemplate("Unit"), Vector3{0, 1, 0});
        unit = n.Get<TestUnit>();
        unit->SendClientCall<&TestUnit::RpcPing>();
    });
    EXPECT_TRUE(host.Logged("Client call TestUnit.RpcPing() on an object that is not spawned reaches nobody",
                            LogLevel::Warning));
    In(host, [&] {
        unit->hp = 30;
        net::Network::Current().server().Spawn(unit->node());
        unit->SendClientCall<&TestUnit::RpcPing>();
    });
    const uint32_t unitId = unit->netId();
    auto joinUnit = [&]() -> TestUnit* {
        for (TestUnit* u : join.All<TestUnit>())
            if (u->netId() == unitId) return u;
        return nullptr;
    };
    ASSERT_TRUE(StepUntil([&] { return joinUnit() && joinUnit()->pings == 1 && unit->pings == 1; }));
    EXPECT_EQ(joinUnit()->hp.Get(), 30);
    EXPECT_EQ(joinUnit()->hooks, (std::vector<std::pair<int, int>>{{0, 30}}));
    EXPECT_EQ(joinUnit()->transform().position(), (Vector3{0, 1, 0}));

    // Network destroy: unspawned at once, later calls dropped silently, gone on the other copy.
    host.engine.log().ClearCapture();
    In(host, [&] {
        net::Network::Current().server().Destroy(unit->node());
        unit->SendClientCall<&TestUnit::RpcPing>();
    });
    EXPECT_FALSE(host.Logged("RpcPing", LogLevel::Warning));
    ASSERT_TRUE(StepUntil([&] { return joinUnit() == nullptr && !unit; }));
    EXPECT_EQ(join.All<TestUnit>().size(), 1u) << "only the lobby board is left";
}

TEST_F(TwoCopies, StopHostIsSafeInEveryRoleAndResetsSceneObjects) {
    In(join, [&] { join.manager->StopHost(); });  // no role
    Connect();
    In(join, [&] { join.manager->StopHost(); });  // client role
    StepBoth(2);
    EXPECT_FALSE(join.network().client().active());
    EXPECT_TRUE(join.All<TestPlayer>().empty()) << "a stopped client destroys what it made";
    EXPECT_TRUE(join.All<TestUnit>().empty()) << "its scene object sleeps again";
    ASSERT_TRUE(StepUntil([&] { return host.All<TestPlayer>().size() == 1; }))
        << "the host drops the player of the connection that left";

    In(host, [&] { host.manager->StopHost(); });
    StepBoth(2);
    EXPECT_FALSE(host.network().server().active());
    EXPECT_TRUE(host.All<TestPlayer>().empty());
    auto boards = host.All<TestUnit>();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0]->netId(), 0u) << "scene objects are reset to not spawned";
    EXPECT_EQ(host.engine.ActiveSceneName(), "Lobby") << "stopping loads nothing";

    // Both may start again.
    Connect();
}

TEST_F(TwoCopies, SecondStartIsRefusedBeforeTheTransportIsTouched) {
    Connect();
    In(host, [&] { host.manager->StartHost(); });
    In(join, [&] { join.manager->StartClient(); });
    EXPECT_TRUE(host.Logged("StartHost refused", LogLevel::Warning));
    EXPECT_TRUE(join.Logged("StartClient refused", LogLevel::Warning));
    StepBoth(5);
    EXPECT_EQ(host.All<TestPlayer>().size(), 2u);
}

TEST_F(TwoCopies, AClientWhoseConnectFailsIsIdleAndCanStartAgain) {
    join.manager->transport = &joinTransport;
    In(join, [&] { join.manager->StartClient(); });  // nobody listens yet
    ASSERT_TRUE(StepUntil([&] { return !join.network().client().active(); }));
    EXPECT_EQ(join.engine.ActiveSceneName(), "Title") << "a client loads nothing until the host says so";
    Connect();
}

}  // namespace
}  // namespace nettest
