// The title flow over a real relay server on loopback: the host's room code comes from the relay,
// the other copy types it, both meet in the lobby and start the match.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TitleCopy.h"
#include "tests/relay/RelayOnLoopback.h"

namespace lobbytest {
namespace {

// Plays the title flow with two TitleCopy engines on one thread against a relay that the fixture
// owns. The test steps both copies in turn until a condition holds, sleeping briefly between
// frames so that socket traffic can arrive. The test parameter names the link for the relay and
// for both copies, so the two ends match. The copies are built only after the relay is known to
// have started, because they take their ports from it.
class RelayLobby : public ::testing::TestWithParam<std::string> {
protected:
    RelayOnLoopback relay{GetParam()};
    // TitleCopy needs a memory network to build its room transport, but with relay settings the
    // room manager uses the relay transport instead.
    std::shared_ptr<net::MemoryNetwork> unused = std::make_shared<net::MemoryNetwork>();
    std::unique_ptr<TitleCopy> host;
    std::unique_ptr<TitleCopy> join;

    ~RelayLobby() override {
        join.reset();
        host.reset();
    }

    std::unique_ptr<TitleCopy> OverRelay(const char* name) {
        // The copy keeps this callback and runs it each time it builds the title, so the fixture
        // must outlive the copy.
        return std::make_unique<TitleCopy>(name, unused, std::filesystem::path{}, [this](CorvaneTransport& t) {
            t.serverIP = "127.0.0.1";
            t.serverPort = relay.Port();
            t.endpointServerPort = relay.HttpPort();
            t.linkTransport = GetParam();
            t.authenticationKey = RelayOnLoopback::kKey;
        });
    }
    // Bounded by frames; each frame leaves the sockets a moment to deliver.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        // At least 200 microseconds pass per frame, so the default 3000 frames allow 0.6 s or
        // more.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            for (TitleCopy* copy : {host.get(), join.get()})
                if (copy) copy->engine.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
};

TEST_P(RelayLobby, TheRoomCodeFromTheRelayBringsBothCopiesIntoTheLobbyAndTheMatch) {
    ASSERT_TRUE(relay.started());
    host = OverRelay("host");
    join = OverRelay("join");
    ASSERT_TRUE(StepUntil([&] { return host->Relay()->IsAuthenticated() && join->Relay()->IsAuthenticated(); }));

    host->TapTitle();
    host->Create();
    // The code is awaited together with the scene, since it comes from the relay and not from the
    // lobby load.
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Lobby" && host->Own() && host->Relay()->serverId.size() == 5; }));
    const std::string code = host->Relay()->serverId;
    ASSERT_TRUE(StepUntil([&] { return host->Text(host->Lobby()->serverCode) == "Room Code:\n" + code; }, 10));

    join->TapTitle();
    join->Join(code);
    ASSERT_TRUE(StepUntil([&] { return join->Scene() == "Lobby" && join->Own() && host->OpponentShown(); }))
        << join->LogText();
    // The joining copy's label keeps an empty code; the added line break shows that the lobby
    // rewrote the authored text.
    EXPECT_EQ(join->Text(join->Lobby()->serverCode), "Room Code:\n");
    EXPECT_EQ(join->Relay()->serverIP, "127.0.0.1");
    ASSERT_TRUE(StepUntil([&] { return !host->LoadingShown() && !join->LoadingShown(); }, 300));
    // The condition never holds, so this is a plain wait of 40 frames and its false result is
    // ignored.
    StepUntil([] { return false; }, 40);  // the lobby's wipe-out runs its course

    host->PressReady();
    join->PressReady();
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Game" && join->Scene() == "Game" && join->Own(); }));
    EXPECT_EQ(join->Popup(), "") << "no join failure, no lost link";
    EXPECT_EQ(host->Popup(), "");
}

INSTANTIATE_TEST_SUITE_P(Links, RelayLobby, ::testing::Values("enet", "tcp"));

}  // namespace
}  // namespace lobbytest
