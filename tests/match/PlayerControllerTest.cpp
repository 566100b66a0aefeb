// The player object between a host and a joining copy: health set-up, spawn commands with the
// host's checks, covered cells and smoke in both views, and the result on both copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RefereeFixture.h"
#include "lobby/TransportManager.h"
#include "relay/CorvaneTransport.h"

namespace referee_test {
namespace {

using engine::LogLevel;

TEST_F(RefereeFixture, BothCopiesStartTheMatchWithTheStartingHealth) {
    EXPECT_EQ(host.Referee().playerOneHealth, 20);
    EXPECT_EQ(host.Referee().playerTwoHealth, 20);
    for (Copy* copy : {&host, &join}) {
        EXPECT_EQ(copy->OwnLabel(), "20");
        EXPECT_EQ(copy->EnemyLabel(), "20");
    }
    EXPECT_TRUE(host.Logged("Is this host? True", LogLevel::Info));
    EXPECT_TRUE(join.Logged("Is this host? False", LogLevel::Info));
    EXPECT_EQ(host.Own()->node().name, "Local Player");

    // The set-up runs once per object: no further updates or requests go out.
    const size_t hostUpdates = host.LinesWith("Is this host?");
    const size_t joinUpdates = join.LinesWith("Is this host?");
    StepSeconds(1);
    EXPECT_EQ(host.LinesWith("Is this host?"), hostUpdates);
    EXPECT_EQ(join.LinesWith("Is this host?"), joinUpdates);
    EXPECT_LE(joinUpdates, 2u) << "the host's first update and at most one answer to a request";
}

TEST_F(RefereeFixture, EachCopyShowsItsOwnHealthInItsOwnLabel) {
    host.In([&] {
        host.Referee().playerTwoHealth = 15;
        host.Own()->SendClientCall<&PlayerController::UpdateHealthUI>(20, 15);
    });
    ASSERT_TRUE(StepUntil([&] { return join.OwnLabel() == "15" && host.EnemyLabel() == "15"; }));
    EXPECT_EQ(join.EnemyLabel(), "20");
    EXPECT_EQ(host.OwnLabel(), "20");
    EXPECT_EQ(host.EnemyLabel(), "15");
    // The joining copy names the values from its own side.
    EXPECT_TRUE(join.Logged("Host health 15", LogLevel::Info));
    EXPECT_TRUE(join.Logged("Enemy health 20", LogLevel::Info));
}

struct SpawnCase {
    bool fromJoiningCopy;
    int entityID;
    Vector3 at;  // in the sender's own view
    bool accepted;
    Vector3 boardPosition;  // where the host creates it
    int direction;
    const char* why;
};

TEST_F(RefereeFixture, HostSpawnsCommandsInBoardSpaceAndDropsWhatItCannotTrust) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SpawnCase cases[] = {
        {false, kHolder, {-0.75f, -5.25f, 0}, true, {-0.75f, -5.25f, 0}, 1, "host: as dropped"},
        {true, kHolder, {-0.75f, -5.25f, 0}, true, {0, 5.25f, 0}, -1, "joining: flipped, to its cell centre"},
        {true, kHolder, {2.25f, -0.75f, 0}, true, {3, 0.75f, 0}, -1, "joining: last own row"},
        {true, kKinds, {0, -5.25f, 0}, false, {}, 0, "id equal to the list's length"},
        {true, -1, {0, -5.25f, 0}, false, {}, 0, "negative id"},
        {true, kHolder, {0, 2.25f, 0}, false, {}, 0, "joining: in the enemy half of its view"},
        {false, kHolder, {0, 2.25f, 0}, false, {}, 0, "host: in the enemy half"},
        {true, kHolder, {-4.5f, -5.25f, 0}, false, {}, 0, "left of the board"},
        {true, kHolder, {0, -6.75f, 0}, false, {}, 0, "below the board"},
        {true, kHolder, {0, 0, 0}, false, {}, 0, "joining: on the middle line"},
        {false, kHolder, {-3.75f, -5.25f, 0}, false, {}, 0, "host: on min x"},
        {true, kHolder, {nan, -5.25f, 0}, false, {}, 0, "not a number"},
        {true, kHolder, {0, -1e30f, 0}, false, {}, 0, "far off the board"},
    };
    for (const auto& c : cases) {
        host.engine.log().ClearCapture();
        const size_t before = host.Units().size();
        Deploy(c.fromJoiningCopy ? join : host, c.entityID, c.at);
        StepBoth(3);
        ASSERT_EQ(host.Units().size(), before + (c.accepted ? 1 : 0)) << c.why;
        if (!c.accepted) {
            // The joining copy's refusals are rate-limited lines of their own (below).
            if (!c.fromJoiningCopy) {
                EXPECT_TRUE(host.Logged("SpawnEntity dropped", LogLevel::Warning)) << c.why;
            }
            continue;
        }
        EntityBaseBehaviour* unit = host.Units().back();
        EXPECT_EQ(unit->transform().position(), c.boardPosition) << c.why;
        EXPECT_EQ(unit->GetDirection(), c.direction) << c.why;
        EXPECT_EQ(unit->level, 1) << c.why;
    }
    EXPECT_TRUE(StepUntil([&] { return join.Units().size() == 3; })) << "the joining copy sees every unit";
}

// The schedule of the shipped hand: a first card after 1.5 s, then one every 3 s. Reasons of
// the refusals as the host logs them.
class MaliciousJoiner : public RefereeFixture {
protected:
    MaliciousJoiner() : RefereeFixture([] {
        MatchSettings s;
        s.firstDealDelay = 1.5f;
        s.dealInterval = 3;
        s.walkerSpeed = 0.01f;  // the units stay where they were put
        return s;
    }()) {}
};

struct ForgedCase {
    int entityID;
    Vector3 at;  // in the joining copy's own view
    int level;
    const char* refusal;  // the reason, or null when the spawn goes ahead
    const char* why;
};

TEST_F(MaliciousJoiner, TheHostRefusesWhatNoHonestHandCouldSend) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In order: the budget is two base cards beyond what has been dealt (none yet).
    const ForgedCase early[] = {
        {kWalker, {-1.4f, -5.0f, 0.3f}, 1, nullptr, "between cells: snapped to the centre on the board plane"},
        {kWalker, {0, -5.25f, 0}, 1000000, "level 1000000 is not a level of Walker", "a forged level"},
        {kBall, {0, -5.25f, 0}, 1000000, "is not a level of Cotton Ball", "a merge-raised level far beyond the deals"},
        {kWolf, {0, -5.25f, 0}, 1, "not a kind a player can hold", "the tutorial's enemy"},
        {kKinds, {0, -5.25f, 0}, 1, "not a kind a player can hold", "outside the kind list"},
        {kWalker, {0, -5.25f, nan}, 1, "not a number", "a z that is not a number"},
        {kHolder, {0.75f, -3.75f, 0}, 1, nullptr, "a stationary unit of the budget's second card"},
        {kHolder, {0.75f, -3.75f, 0}, 1, "is covered", "the cell it now covers"},
        {kWalker, {0, -5.25f, 0}, 1, "over the deploy budget", "a third card before the first deal"},
        {kBall, {0, -5.25f, 0}, 1, "over the deploy budget", "a merged kind costs its two cards"},
    };
    for (const auto& c : early) {
        const size_t before = host.Units().size();
        Deploy(join, c.entityID, c.at, c.level);
        StepBoth(3);
        EXPECT_EQ(host.Units().size(), before + (c.refusal ? 0 : 1)) << c.why;
    }
    ASSERT_FALSE(host.Units().empty());
    const Vector3 first = host.Units().front()->transform().position();
    EXPECT_EQ(first.x, -1.5f);
    EXPECT_NEAR(first.y, 5.25f, 0.01f) << "the cell centre, a few frames' walk ago";
    EXPECT_EQ(first.z, 0);
    // Within a second only the first refusal is written, with its reason; the next line counts
    // the others.
    EXPECT_EQ(host.LinesWith("SpawnEntity refused"), 1u);
    EXPECT_TRUE(host.HasLine("SpawnEntity refused from connection 1: level 1000000 is not a level of Walker"))
        << host.LogText();
}

TEST_F(MaliciousJoiner, AFloodCostsTheHostOneShortLogLineASecond) {
    // By 8 s three cards are dealt: with the slack, five base cards may be deployed.
    StepSeconds(8);
    join.In([&] {
        for (int i = 0; i < 2000; ++i)
            join.Own()->SendCommand<&PlayerController::SpawnEntity>(kWalker, Vector3{0, -5.25f, 0}, 1);
    });
    StepBoth(3);
    EXPECT_EQ(host.Units().size(), 5u) << "as many as the deals allow";
    EXPECT_EQ(host.LinesWith("SpawnEntity refused"), 1u) << "the rest are counted, not written";
    StepSeconds(1.5);
    Deploy(join, kWalker, {0, -5.25f, 0});
    StepBoth(3);
    EXPECT_TRUE(host.HasLine("(1994 more refused before)")) << host.LogText();

    // A level the merges could have raised in that time goes ahead.
    StepSeconds(6);
    Deploy(join, kBall, {-1.5f, -5.25f, 0}, 4);
    ASSERT_TRUE(StepUntil([&] { return host.Units().size() == 6; }, 10)) << host.LogText();
}

TEST_F(RefereeFixture, HealthRequestsAreAnsweredOnceAFrame) {
    const size_t before = join.LinesWith("Is this host?");
    join.In([&] {
        for (int i = 0; i < 100; ++i) join.Own()->SendCommand<&PlayerController::RequestHealthUIUpdate>();
    });
    StepBoth(5);
    EXPECT_EQ(join.LinesWith("Is this host?"), before + 1);
}

TEST_F(RefereeFixture, StationaryUnitsCoverTheirCellInEachCopysOwnView) {
    Deploy(host, kHolder, {-2.25f, -5.25f, 0});  // cell (1, 0)
    Deploy(join, kHolder, {0, -3.75f, 0});       // its cell (2, 1), board cell (2, 6)
    ASSERT_TRUE(StepUntil([&] { return host.Board().coveredGrids.size() == 2 && join.Board().coveredGrids.size() == 2; }));
    using Cells = std::vector<Vector2Int>;
    EXPECT_EQ(host.Board().coveredGrids, (Cells{{1, 0}, {2, 6}}));
    EXPECT_EQ(join.Board().coveredGrids, (Cells{{1, 7}, {2, 1}}));

    // A cell listed twice stays covered after one removal; removing a cell not listed does nothing.
    host.In([&] {
        PlayerController& own = *host.Own();
        own.SendClientCall<&PlayerController::RegisterStationaryObject>(Vector2Int{1, 0}, own.GetNetId());
        own.SendClientCall<&PlayerController::UnregisterStationaryObject>(Vector2Int{1, 0});
        own.SendClientCall<&PlayerController::UnregisterStationaryObject>(Vector2Int{4, 4});
    });
    const Cells hostAfter{{2, 6}, {1, 0}}, joinAfter{{2, 1}, {1, 7}};
    EXPECT_TRUE(StepUntil([&] {
        return host.Board().coveredGrids == hostAfter && join.Board().coveredGrids == joinAfter;
    }, 10)) << "host " << host.Board().coveredGrids.size() << ", join " << join.Board().coveredGrids.size();
}

TEST_F(RefereeFixture, SmokeStandsFlippedOnTheJoiningCopyAndGoesAfterOneSecond) {
    host.In([&] { host.Own()->SendClientCall<&PlayerController::SpawnPoof>(Vector3{1, 2, 0}); });
    ASSERT_TRUE(StepUntil([&] { return host.Poofs() == 1 && join.Poofs() == 1; }, 10));
    auto poof = [](Copy& copy) -> engine::Node& { return *copy.engine.Find("Poof"); };
    EXPECT_EQ(poof(host).transform.position(), (Vector3{1, 2, -5}));
    EXPECT_EQ(poof(join).transform.position(), (Vector3{1, -2, -5}));
    EXPECT_EQ(poof(join).transform.localScale, (Vector3{kCell, kCell, kCell}));
    auto entry = poof(join).Get<engine::WorldSkeleton>()->animationState().GetCurrent(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->animation, "poof");
    EXPECT_FALSE(entry->loop);

    StepSeconds(0.9);
    EXPECT_EQ(host.Poofs(), 1u);
    EXPECT_TRUE(StepUntil([&] { return host.Poofs() == 0 && join.Poofs() == 0; }, 12));
}

TEST_F(RefereeFixture, ResultShowsEachCopyItsOwnOutcomeAndPlaysItsClip) {
    for (const bool isHostWin : {true, false}) {
        SCOPED_TRACE(isHostWin ? "host wins" : "host loses");
        host.In([&] { host.Own()->SendClientCall<&PlayerController::Result>(isHostWin, Vector3{}); });
        ASSERT_TRUE(StepUntil([&] { return !host.PlayingClips().empty() && !join.PlayingClips().empty(); }, 10));
        EXPECT_EQ(host.PlayingClips(), std::vector<std::string>{isHostWin ? "win" : "lose"});
        EXPECT_EQ(join.PlayingClips(), std::vector<std::string>{isHostWin ? "lose" : "win"});
        // Both runs reach their screen within 2.5 s; the first run's clip is over by then.
        StepSeconds(2.6);
    }
    // Each copy ran two sequences, one per result: both screens were shown on both copies.
    for (Copy* copy : {&host, &join}) {
        EXPECT_TRUE(copy->Screen("WinScreen").node().activeSelf());
        EXPECT_TRUE(copy->Screen("LoseScreen").node().activeSelf());
    }
}

TEST_F(RefereeFixture, ANewOwnPlayerObjectReplacesTheOldOne) {
    engine::Ref<PlayerController> old = join.Own();
    join.In([&] {
        const engine::Template* t = join.engine.FindTemplate("Player");
        engine::Node& again = join.engine.Create(*t, Vector3{});
        // What the library does when this copy's own player object starts.
        static_cast<net::Behaviour&>(*again.Get<PlayerController>()).OnStartLocalPlayer();
    });
    StepBoth();
    EXPECT_FALSE(old) << "the previous own object is destroyed";
    ASSERT_TRUE(join.Own());
    EXPECT_EQ(join.Own()->node().name, "Local Player");
}

// The relay transport's link, counting the connects it is asked for.
class CountingLink : public net::MemoryTransport {
public:
    using net::MemoryTransport::MemoryTransport;
    using net::MemoryTransport::ClientConnect;
    void ClientConnect(std::string address) override {
        ++connects;
        net::MemoryTransport::ClientConnect(std::move(address));
    }
    int connects = 0;
};

TEST_F(RefereeFixture, WhileTheRelayLinkIsDownEveryPlayerObjectAsksForItEveryFrame) {
    auto link = std::make_shared<CountingLink>(links.log, std::make_shared<net::MemoryNetwork>());
    join.In([&] {
        const auto& root = join.engine.RegisterTemplate({"RelayRoot", 0, [&](engine::Node& n) {
                                                            auto& relay = n.AddComponent<CorvaneTransport>();
                                                            relay.connectOnAwake = false;
                                                            relay.clientToServerTransport = link;
                                                            n.AddComponent<TransportManager>();
                                                        }});
        join.engine.Create(root, Vector3{});
    });
    ASSERT_EQ(link->connects, 0);
    StepBoth(10);
    EXPECT_EQ(link->connects, 2 * 10) << "both player objects of the copy ask, every frame";

    link->OnClientConnected();  // the link comes up
    StepBoth(10);
    EXPECT_EQ(link->connects, 20);

    link->OnClientDisconnected();
    StepBoth(1);
    EXPECT_EQ(link->connects, 22);
}

}  // namespace
}  // namespace referee_test
