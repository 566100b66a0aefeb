/*
 * Checks how one animation entry gives way to the next on a track and for which entries the end
 * handlers are called. The fixture builds a skeleton with three short animations and starts a
 * looping one; tests then set or queue entries, step a counted number of frames and compare the
 * recorded ends. Frame counts are chosen just before and just after an animation's length.
 */
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "platform/engine/WorldSkeleton.h"

using ::testing::ElementsAre;

namespace {

struct Skeletons : EngineFixture {
    Skeletons() {
        auto data = std::make_shared<engine::SkeletonData>();
        data->name = "bull";
        // Lengths are in seconds and the tests count them in frames: at 60 frames a second "jump"
        // lasts 30.
        data->animations = {{"idle", 1.0f}, {"jump", 0.5f}, {"walk", 0.8f}};
        skeleton.skeletonDataAsset = data;
        skeleton.startingAnimation = "idle";
        skeleton.Initialize();
    }
    // Members are initialised in this order and before the constructor body, so the state can be
    // bound to the skeleton and both are ready when Initialize runs.
    engine::WorldSkeleton& skeleton =
        engine.CreateNode("bull").AddComponent<engine::WorldSkeleton>();
    engine::AnimationState& state = skeleton.animationState();
    std::vector<std::string> ends;
};

TEST_F(Skeletons, TheEndEventFiresOnceForAFinishedEntryAndNotForAReplacedOne) {
    state.AddEndHandler([&](engine::TrackEntry& e) { ends.push_back(e.animation); });
    EXPECT_TRUE(state.GetCurrent(0)->loop) << "Initialize loops the starting animation";
    // About 2.17 s, so the one-second loop has wrapped twice.
    engine.RunFor(130);
    EXPECT_TRUE(ends.empty()) << "a looping entry never ends by itself";

    auto idle = state.GetCurrent(0);
    // Makes idle due to end at once, yet it is replaced before any update sees that.
    idle->SetTrackEnd(idle->AnimationTime());
    state.SetAnimation(0, "jump", false);  // replaces idle: nothing raised for it
    engine.RunFor(60);
    EXPECT_THAT(ends, ElementsAre("jump"));
    EXPECT_FLOAT_EQ(state.GetCurrent(0)->AnimationTime(), 0.5f) << "holds its last pose";

    // An entry told to end where it stands ends on the next update.
    state.SetAnimation(0, "walk", false)->SetTrackEnd(0);
    // One frame is far too short for the 0.8 s "walk"; only the track end of 0 can finish it.
    engine.Step();
    EXPECT_THAT(ends, ElementsAre("jump", "walk"));
}

TEST_F(Skeletons, AQueuedEntryStartsWhenTheCurrentOneEnds) {
    state.SetAnimation(0, "jump", false);
    state.AddAnimation(0, "walk", true);
    engine.RunFor(29);  // 0.483 s
    EXPECT_EQ(state.GetCurrent(0)->animation, "jump");
    // 31 frames are 0.517 s, just past the 0.5 s of "jump".
    engine.RunFor(2);
    EXPECT_EQ(state.GetCurrent(0)->animation, "walk");

    // Behind a looping entry, at the end of the loop that runs.
    state.SetAnimation(0, "idle", true);
    engine.RunFor(30);
    // Idle is 0.5 s into its one-second loop here. After 59 frames (0.983 s) it still runs, after
    // 61 (1.017 s) the queued entry has taken over.
    state.AddAnimation(0, "jump", false);
    engine.RunFor(29);
    EXPECT_EQ(state.GetCurrent(0)->animation, "idle");
    engine.RunFor(2);
    EXPECT_EQ(state.GetCurrent(0)->animation, "jump");
}

TEST_F(Skeletons, AHandlerMayRemoveItselfAndOthersStillRun) {
    // Declared first because the handler captures it by reference; the id is read only when the
    // event fires, after AddEndHandler has returned it.
    engine::AnimationState::HandlerId self = 0;
    self = state.AddEndHandler([&](engine::TrackEntry& e) {
        ends.push_back("once:" + e.animation);
        state.RemoveEndHandler(self);
        state.SetAnimation(0, "walk", true);  // as a jump's end handler does
    });
    // Must still be called in the same round, and with the entry that ended: it records "jump"
    // even though the first handler has already put "walk" on the track.
    state.AddEndHandler([&](engine::TrackEntry& e) { ends.push_back("always:" + e.animation); });
    state.SetAnimation(0, "jump", false);
    engine.RunFor(40);
    state.SetAnimation(0, "jump", false);
    engine.RunFor(40);
    EXPECT_THAT(ends, ElementsAre("once:jump", "always:jump", "always:jump"));
    EXPECT_EQ(state.EndHandlerCount(), 1u);

    state.SetAnimation(0, "missing", false);
    EXPECT_TRUE(engine.log().Contains("Animation not found: missing", engine::LogLevel::Error));
}

}  // namespace
