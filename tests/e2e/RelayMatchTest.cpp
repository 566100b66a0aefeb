// The same match between two copies over a real relay server on loopback, each started as the
// headless driver starts it: the relay transport on its root object, a host that opens a room as
// soon as its relay link is authenticated, and a copy that joins by the room code.
#include <gtest/gtest.h>

#include "GameCopies.h"
#include "relay/CorvaneSettings.h"
#include "relay/CorvaneTransport.h"
#include "tests/relay/RelayOnLoopback.h"

namespace e2e {
namespace {

class RelayMatch : public ::testing::TestWithParam<std::string>, public TwoCopies {
protected:
    RelayOnLoopback relay{GetParam()};

    // Waits for the sockets alone: frames of 0.2 ms or more, so at least 10 s of wall time.
    static constexpr int kSocketFrames = 50000;

    RelayMatch() { pause = std::chrono::microseconds(200); }
    ~RelayMatch() override {
        join.reset();
        host.reset();
    }

    std::unique_ptr<GameCopy> OverRelay(const char* name, uint32_t seed,
                                        const std::string& roomCode) {
        CorvaneSettings settings;
        settings.ReadFlags(
            {"--relay-host=127.0.0.1", "--relay-port=" + std::to_string(relay.Port()),
             "--relay-http-port=" + std::to_string(relay.HttpPort()), "--relay-link=" + GetParam(),
             std::string("--relay-key=") + RelayOnLoopback::kKey});
        return std::make_unique<GameCopy>(
            name, seed, [&](engine::Engine& e, const GameAssets& a) -> net::RoomManager& {
                return GameLaunch::PrepareOverRelay(e, a, settings, roomCode);
            });
    }
    CorvaneTransport& RelayOf(GameCopy& copy) {
        return *copy.In([] { return TransportManager::transport.Get().get(); });
    }
    // Only the host steps until the other copy exists.
    bool HostUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            host->engine.Step();
            std::this_thread::sleep_for(pause);
        }
        return done();
    }
};

TEST_P(RelayMatch, DropsWalkToTheBasesAndAForfeitEndsIt) {
    ASSERT_TRUE(relay.started());
    host = OverRelay("host", 1, "");
    ASSERT_TRUE(HostUntil([&] { return RelayOf(*host).serverId.size() == 5 && host->Own(); },
                          kSocketFrames));
    EXPECT_EQ(host->Scene(), "Lobby");
    EXPECT_FALSE(host->In([] { return TransportManager::instance.Get()->titleScreen; }))
        << "the title image was tapped away";
    ASSERT_TRUE(host->HasLine("Room code: " + RelayOf(*host).serverId));
    join = OverRelay("join", 2, RelayOf(*host).serverId);
    WaitForMatch(kSocketFrames);
    if (HasFatalFailure()) return;
    host->StopDealing();
    join->StopDealing();

    // One sheep each, in different lanes: both reach the other base.
    host->Put(0, "Sheep");
    join->Put(0, "Sheep");
    StepSeconds(1.1);
    DropCard(*host, 0, 0, 0);
    DropCard(*join, 0, 4, 1);
    ASSERT_TRUE(StepUntil([&] { return host->Referee() && host->Referee()->entities.size() == 2; },
                          kSocketFrames))
        << host->Scene() << "\n"
        << host->LogText();
    ASSERT_TRUE(StepUntil([&] { return join->Units().size() == 2; }, kSocketFrames));
    for (auto* unit : host->Units()) {
        EntityBaseBehaviour* shown = join->UnitWithNetId(unit->netId());
        ASSERT_NE(shown, nullptr);
        EXPECT_NEAR(shown->transform().position().x, unit->transform().position().x, 1e-3f);
    }
    ASSERT_TRUE(StepUntil(
        [&] {
            return host->Referee()->playerOneHealth == 17 && host->Referee()->playerTwoHealth == 17;
        },
        1200));
    ASSERT_TRUE(StepUntil(
        [&] {
            return host->OwnHealthText() == "17" && host->EnemyHealthText() == "17" &&
                   join->OwnHealthText() == "17" && join->EnemyHealthText() == "17";
        },
        kSocketFrames));

    {
        auto s = join->Enter();
        PlayerController::localPlayer->SendCommand<&PlayerController::Forfeit>();
    }
    ASSERT_TRUE(
        StepUntil([&] { return host->ShowsEndScreen(true) && join->ShowsEndScreen(false); }, 1200));
    ASSERT_TRUE(
        StepUntil([&] { return host->Scene() == "Lobby" && join->Scene() == "Lobby"; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(Links, RelayMatch, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace e2e
