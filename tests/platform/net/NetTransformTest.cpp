// Position snapshots from the host and their interpolation on the joining copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "NetTestObjects.h"
#include "platform/net/Clock.h"

namespace nettest {
namespace {

// All four times run against one synchroniser, and StepInterpolation drops snapshots it has
// passed, so the cases must stay in ascending time: each size in the table depends on the steps
// before it.
TEST(TransformSyncSteps, InterpolatesBetweenTheSnapshotsAroundTheShownMoment) {
    engine::Engine e{std::make_unique<engine::FixedClock>()};
    engine::Engine::Scope scope(e);
    auto& sync = e.CreateNode("unit").AddComponent<OpenTransformSync>();
    sync.snapshots() = {{1.0, {0, 0, 0}, 350, {1, 1, 1}}, {2.0, {0, 2, 0}, 10, {3, 3, 3}},
                        {3.0, {0, 6, 0}, 10, {3, 3, 3}}};
    struct Case { double time; float y; float rotation; size_t left; const char* why; };
    // At 1.5 the fraction between times 1 and 2 is 0.5, so y is 0 + 0.5 * 2 = 1, and the turn from
    // 350 to 10 is +20 the short way, giving 360, which is 0. At 2.5 the pair is the second and
    // third snapshot, so y is 2 + 0.5 * 4 = 4.
    const Case cases[] = {
        {0.5, 0, 350, 3, "before the first snapshot: held at the first"},
        {1.5, 1, 0, 3, "halfway between the first two, turning the short way through 0"},
        {2.5, 4, 10, 2, "the first is dropped once the shown moment has passed the second"},
        {9.0, 6, 10, 1, "past the last: held at the last"},
    };
    for (const auto& c : cases) {
        const auto step = sync.StepInterpolation(c.time);
        const auto shown = OpenTransformSync::Interpolate(step.from, step.to, step.t);
        EXPECT_NEAR(shown.position.y, c.y, 1e-4) << c.why;
        // Rotation is compared modulo a full turn, so 360 counts as 0. The 360 added first brings
        // a small negative angle into range, because fmod keeps the sign of its first argument.
        EXPECT_NEAR(std::fmod(shown.rotation + 360, 360.0f), c.rotation, 1e-3) << c.why;
        EXPECT_EQ(sync.snapshots().size(), c.left) << c.why;
    }
}

// A synchroniser that shows the board mirrored (y to -y) on a joining copy, through the two
// overridable operations, as the game's unit synchroniser does.
class MirrorSync : public OpenTransformSync {
protected:
    // Mirrors both ends of the step before interpolating, so the whole path between them is
    // mirrored too. With an empty buffer there is no pair to interpolate, hence the early return.
    void ClientStep() override {
        if (snapshots().empty()) return;
        auto step = StepInterpolation(net::Clock::Now() - bufferTime());
        step.from.position.y = -step.from.position.y;
        step.to.position.y = -step.to.position.y;
        Apply(Interpolate(step.from, step.to, step.t), step.to);
    }
    // Undoes the flip of ClientStep when the transform is read back on a joining copy: a host y of
    // 0.5 is shown as -0.5 and read as 0.5 again. Without it, a correction snapshot taken from the
    // shown position would land on the wrong side of the board. The server's transform is never
    // flipped, so it is returned as it is.
    Vector3 ReadPosition() const override {
        Vector3 p = transform().position();
        if (!isServer()) p.y = -p.y;
        return p;
    }
};

class FixedStepSync : public OpenTransformSync {
public:
    // Set in the constructor because SpawnUnit adds the component without arguments on both
    // copies.
    FixedStepSync() { useFixedStep = true; }
};

// SpawnUnit must run first in each test: it connects the copies, sets hostUnit and waits for the
// joining copy's unit, which JoinUnit and JoinSync then look up by net id.
class Transforms : public TwoCopies {
protected:
    engine::Ref<net::Identity> hostUnit;

    // Spawns a unit made of an identity and the given synchroniser at y = 0.5.
    template <typename Sync>
    void SpawnUnit() {
        const engine::Template t{"MovingUnit", 21, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<Sync>();
                                 }};
        // Both engines get the same template before connecting, so the joining copy can build the
        // unit when the spawn reaches it.
        host.engine.RegisterTemplate(t);
        join.engine.RegisterTemplate(t);
        Connect();
        In(host, [&] {
            engine::Node& n = host.engine.Create(*host.engine.FindTemplate("MovingUnit"), Vector3{1, 0.5f, 0});
            net::Network::Current().server().Spawn(n);
            hostUnit = n.Get<net::Identity>();
        });
        // The spawn takes some frames to arrive. ASSERT_TRUE leaves only this function, and it
        // compiles here only because the function returns void.
        ASSERT_TRUE(StepUntil([&] { return JoinUnit() != nullptr; }));
    }
    // Searches afresh on each call and returns null until an identity with the host unit's net id
    // exists on the joining copy.
    engine::Node* JoinUnit() {
        for (net::Identity* id : join.All<net::Identity>())
            if (id->netId() == hostUnit->netId()) return &id->node();
        return nullptr;
    }
    // Dereferences without a check, so the unit must already have arrived. Asking for the base
    // class also finds MirrorSync and FixedStepSync.
    OpenTransformSync& JoinSync() { return *JoinUnit()->Get<OpenTransformSync>(); }
};

TEST_F(Transforms, TheSpawnCarriesAFirstSnapshotAndAJumpIsShownHalfwayBetweenTwoSnapshots) {
    SpawnUnit<OpenTransformSync>();
    EXPECT_EQ(JoinSync().snapshots().size(), 1u) << "the spawn state is the first snapshot";
    StepBoth(20);
    EXPECT_EQ(JoinUnit()->transform.position(), (Vector3{1, 0.5f, 0}));

    // After a pause the host jumps to y = 2.5: the client inserts a correction at its current
    // position one interval before the new snapshot and moves between the two, shown
    // bufferTime behind network time.
    hostUnit->node().transform.SetPosition(Vector3{1, 2.5f, 0});
    // Zero means that the jump has not arrived yet; afterwards this holds the remote time of the
    // first snapshot at y = 2.5, a value a float holds exactly.
    double jumpTime = 0;
    int between = 0;
    for (int i = 0; i < 20; ++i) {
        StepBoth();
        auto& buffer = JoinSync().snapshots();
        if (jumpTime == 0 && buffer.back().position.y == 2.5f) jumpTime = buffer.back().remoteTime;
        if (jumpTime == 0) continue;
        double shownAt = 0;
        // The clock is read inside the joining copy's scope, since the shown moment depends on
        // that copy's view of network time.
        In(join, [&] { shownAt = net::Clock::Now() - JoinSync().bufferTime(); });
        const double interval = JoinSync().sendInterval();
        // With an interval of 0.04, a jump time of 2.0 and a shown moment of 1.97, t is (1.97 -
        // 1.96) / 0.04 = 0.25 and the expected y is 0.5 + 2 * 0.25 = 1. The clamp covers frames
        // before the correction and after the jump.
        const double t = std::clamp((shownAt - (jumpTime - interval)) / interval, 0.0, 1.0);
        const float y = JoinUnit()->transform.position().y;
        EXPECT_NEAR(y, 0.5 + 2.0 * t, 1e-4) << "frame " << i;
        // Counts frames strictly inside the interval; without one, the loop would have compared
        // only the two end positions.
        if (t > 0 && t < 1) ++between;
    }
    EXPECT_GT(jumpTime, 0) << "the jump arrived";
    EXPECT_GE(between, 1) << "at least one frame lies between the two snapshots";
    EXPECT_NEAR(JoinUnit()->transform.position().y, 2.5f, 1e-5);
}

TEST_F(Transforms, SendsThirtySnapshotsASecondWhileMovingAndNoneWhileStill) {
    SpawnUnit<OpenTransformSync>();
    auto& log = JoinSync();
    size_t received = 0;
    double last = log.snapshots().back().remoteTime;
    // Counts by remote time, not by buffer size, because old snapshots leave the buffer as they
    // are passed. The small margin keeps the last counted one from counting twice.
    auto countNew = [&] {
        for (const auto& s : log.snapshots())
            if (s.remoteTime > last + 1e-9) {
                ++received;
                last = s.remoteTime;
            }
    };
    for (int frame = 0; frame < 60; ++frame) {  // one second at 60 frames a second
        Vector3 p = hostUnit->node().transform.position();
        hostUnit->node().transform.SetPosition(p + Vector3{0, 0.05f, 0});
        StepBoth();
        countNew();
    }
    EXPECT_NEAR(static_cast<double>(received), 30.0, 1.0);
    // Snapshots still on their way must arrive before the baseline is taken, or they would look
    // like traffic from a unit standing still.
    StepBoth(5);
    countNew();
    const size_t moving = received;
    StepBoth(60);
    countNew();
    EXPECT_EQ(received, moving) << "an object standing still sends nothing";
}

TEST_F(Transforms, DerivedClientStepAndPositionReadShowAMirroredBoard) {
    SpawnUnit<MirrorSync>();
    StepBoth(3);
    EXPECT_NEAR(JoinUnit()->transform.position().y, -0.5f, 1e-5) << "even a unit that never moved";
    EXPECT_NEAR(JoinUnit()->transform.position().x, 1.0f, 1e-5);
    hostUnit->node().transform.SetPosition(Vector3{1, 2, 0});
    StepBoth(20);
    EXPECT_NEAR(JoinUnit()->transform.position().y, -2.0f, 1e-5);
    // The correction snapshot was read back through the override: it lies in the host's space.
    for (const auto& s : JoinSync().snapshots()) EXPECT_GE(s.position.y, 0.5f - 1e-5);
    EXPECT_NEAR(hostUnit->node().transform.position().y, 2.0f, 1e-6) << "the host shows its own space";
}

TEST_F(Transforms, WithTheFixedStepOptionTheObjectMovesOnlyInFixedSteps) {
    SpawnUnit<FixedStepSync>();
    StepBoth(5);
    hostUnit->node().transform.SetPosition(Vector3{1, 2.5f, 0});
    int stillFrames = 0;
    for (int i = 0; i < 30; ++i) {
        const double fixedBefore = join.engine.time().fixedNow;
        const float before = JoinUnit()->transform.position().y;
        StepBoth();
        // At 60 frames and 50 fixed steps a second, six frames span five steps, so about one frame
        // in six has none. Comparing for exact equality works because fixedNow keeps its value
        // when no step runs.
        if (join.engine.time().fixedNow == fixedBefore) {
            ++stillFrames;
            EXPECT_EQ(JoinUnit()->transform.position().y, before) << "no fixed step, no move (frame " << i << ")";
        }
    }
    EXPECT_GT(stillFrames, 0) << "at 60 frames a second some frames have no 1/50 s step";
    EXPECT_NEAR(JoinUnit()->transform.position().y, 2.5f, 1e-5);
}

}  // namespace
}  // namespace nettest
