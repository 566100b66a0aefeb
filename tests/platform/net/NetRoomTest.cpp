// Scene changes with scene objects, and the room manager's ready flow between two copies.
#include <gtest/gtest.h>

#include "NetTestObjects.h"

namespace nettest {
namespace {

using engine::LogLevel;

// Starts each test with both copies connected and their players in the lobby, and counts the calls
// of the host's ready callback.
class Room : public TwoCopies {
protected:
    int readyCalls = 0;

    void SetUp() override {
        // Set before Connect, so a call made while the players are still joining would be counted
        // too.
        host.manager->readyCallback = [this] { ++readyCalls; };
        Connect();
    }
    // Sends the command from the copy's own player, for the host as well as the joining copy. The
    // four steps after it give the command time to reach the host and the changed flag time to
    // come back.
    void SetReady(Copy& copy, bool ready) {
        In(copy, [&] {
            auto* player = copy.LocalPlayer()->node().Get<net::RoomPlayer>();
            player->SendCommand<&net::RoomPlayer::CmdChangeReadyState>(ready);
        });
        StepBoth(4);
    }
    net::RoomManager& hostRoom() { return *host.manager; }
};

TEST_F(Room, AllReadyCallsTheReadyCallbackOnceAndChangesNoScene) {
    SetReady(join, true);
    EXPECT_FALSE(hostRoom().allPlayersReady()) << "one of two players ready";
    EXPECT_TRUE(JoinCopyOfHostPlayer()->node().Get<net::RoomPlayer>() != nullptr);
    EXPECT_TRUE(join.LocalPlayer()->node().Get<net::RoomPlayer>()->readyToBegin) << "synchronised back";
    SetReady(host, true);
    EXPECT_TRUE(hostRoom().allPlayersReady());
    EXPECT_EQ(readyCalls, 1);
    SetReady(host, true);
    EXPECT_EQ(readyCalls, 1) << "only the change from clear to set calls back";
    // Clearing one flag also clears the all-ready state, so setting it again is a new change from
    // clear to set and the count goes from 1 to 2.
    SetReady(join, false);
    EXPECT_FALSE(hostRoom().allPlayersReady());
    SetReady(join, true);
    EXPECT_EQ(readyCalls, 2);
    EXPECT_EQ(host.engine.ActiveSceneName(), "Lobby");
    EXPECT_EQ(join.engine.ActiveSceneName(), "Lobby");
}

TEST_F(Room, SceneChangeMatchesSceneObjectsAndMakesNewPlayersInEveryScene) {
    // The all-ready state is set first, so that finding it clear after the scene change proves
    // something.
    SetReady(join, true);
    SetReady(host, true);
    ASSERT_TRUE(hostRoom().allPlayersReady());
    const uint32_t lobbyPlayer = join.LocalPlayer()->netId();

    In(join, [&] { join.manager->ServerChangeScene("Game"); });
    EXPECT_TRUE(join.Logged("ServerChangeScene", LogLevel::Warning)) << "a joining copy cannot change scenes";
    In(host, [&] {
        hostRoom().ServerChangeScene("Title");
        hostRoom().ServerChangeScene("Game");  // several in one frame give one load: the last
    });
    // The copies load at different frames, so the wait covers the players on both sides and not
    // just the scene name.
    ASSERT_TRUE(StepUntil([&] {
        return join.engine.ActiveSceneName() == "Game" && join.LocalPlayer() && host.LocalPlayer() &&
               host.All<TestPlayer>().size() == 2 && join.All<TestPlayer>().size() == 2;
    }));
    EXPECT_EQ(host.engine.ActiveSceneName(), "Game");
    EXPECT_NE(join.LocalPlayer()->netId(), lobbyPlayer) << "a new player object in the new scene";
    EXPECT_FALSE(hostRoom().allPlayersReady()) << "making the players cleared the all-ready state";
    EXPECT_FALSE(join.LocalPlayer()->node().Get<net::RoomPlayer>()->readyToBegin);

    auto hostBoards = host.All<TestUnit>();
    auto joinBoards = join.All<TestUnit>();
    // One board per copy means the lobby's board went with its scene; the equal net ids below show
    // that the two new ones were matched.
    ASSERT_EQ(hostBoards.size(), 1u);
    ASSERT_EQ(joinBoards.size(), 1u);
    EXPECT_EQ(hostBoards[0]->node().name, "GameBoard");
    EXPECT_EQ(joinBoards[0]->node().name, "GameBoard");
    EXPECT_EQ(joinBoards[0]->netId(), hostBoards[0]->netId());

    // Outside the room scene the ready check changes nothing.
    SetReady(join, true);
    SetReady(host, true);
    EXPECT_FALSE(hostRoom().allPlayersReady());
    // Still the single call from the lobby at the start of this test.
    EXPECT_EQ(readyCalls, 1);

    // Back to the room: the next all-ready moment starts the next match.
    In(host, [&] { hostRoom().ServerChangeScene("Lobby"); });
    ASSERT_TRUE(StepUntil([&] {
        return join.engine.ActiveSceneName() == "Lobby" && join.LocalPlayer() && host.LocalPlayer() &&
               host.All<TestPlayer>().size() == 2;
    }));
    // Being ready in Game counted for nothing, so both players set their flags again here and the
    // count moves from 1 to 2.
    SetReady(join, true);
    SetReady(host, true);
    EXPECT_EQ(readyCalls, 2);
}

TEST_F(Room, ALateConnectionOutsideTheRoomSceneIsDisconnected) {
    In(host, [&] { hostRoom().ServerChangeScene("Game"); });
    // Waits for the change to reach the joining copy, so the late client does not arrive while the
    // host is still in the lobby.
    ASSERT_TRUE(StepUntil([&] { return join.engine.ActiveSceneName() == "Game" && join.LocalPlayer(); }));

    // The links belong to the fixture and the late copy is a local, so this transport outlives the
    // manager that uses it.
    net::MemoryTransport& lateTransport = links.Add();
    Copy late{"late"};
    late.manager->transport = &lateTransport;
    In(late, [&] { late.manager->StartClient(); });
    bool wasIdle = false;
    // StepUntil steps only the fixture's two engines, so the third copy is stepped by hand, for at
    // most 30 rounds.
    for (int i = 0; i < 30 && !wasIdle; ++i) {
        StepBoth();
        late.engine.Step();
        wasIdle = !late.network().client().active();
    }
    EXPECT_TRUE(wasIdle) << "the late client is disconnected";
    EXPECT_TRUE(host.Logged("Connection 2 disconnected: players join only while the host is in Lobby",
                            LogLevel::Info));
    // Still its starting scene: it was turned away before loading Game, and the host made no
    // player for it.
    EXPECT_EQ(late.engine.ActiveSceneName(), "Title");
    EXPECT_EQ(host.All<TestPlayer>().size(), 2u);
}

}  // namespace
}  // namespace nettest
