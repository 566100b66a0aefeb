/*
 * Pins down the order of stages within one frame and the camera's mapping between pixels and world
 * units. The first test attaches something to each stage, such as hooks, a routine, a tween and an
 * animation, has them all write to the fixture's journal, and compares the result of a single
 * step. The second checks known screen points and a round trip.
 */
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Tween.h"
#include "platform/engine/WorldSkeleton.h"

using ::testing::ElementsAre;

namespace {

struct Stages : engine::Component {
    // Set after AddComponent returns and before the first step, since the hooks write through it
    // without a null check.
    std::vector<std::string>* journal = nullptr;
    void OnStart() override { journal->push_back("start"); }
    void Update() override { journal->push_back("update"); }
    void LateUpdate() override { journal->push_back("late"); }
    void OnContactBegin(engine::Trigger&) override { journal->push_back("contact"); }
    void OnDestroy() override { journal->push_back("destroy"); }
};

struct Frame : EngineFixture {};

TEST_F(Frame, OneFrameRunsItsStagesInOrder) {
    using engine::FrameStage;
    // Listed in the reverse of the order they should run in, so the stage and not the order of
    // registration has to decide.
    const std::pair<FrameStage, const char*> hooks[] = {{FrameStage::Present, "present"},
                                                        {FrameStage::NetworkLate, "net-late"},
                                                        {FrameStage::Input, "input"},
                                                        {FrameStage::NetworkEarly, "net-early"}};
    for (auto [stage, name] : hooks)
        engine.AddFrameHook(stage, [this, name = std::string(name)] { journal.push_back(name); });
    int fixedSteps = 0;
    engine.AddFrameHook(FrameStage::FixedStep, [&] { ++fixedSteps; });

    engine::Node& a = engine.CreateNode("a");
    a.AddComponent<engine::BoxTrigger>();
    a.AddComponent<Stages>().journal = &journal;
    engine.CreateNode("b").AddComponent<engine::BoxTrigger>();
    auto data = std::make_shared<engine::SkeletonData>();
    data->animations = {{"poof", 0.0f}};
    auto& skeleton = a.AddComponent<engine::WorldSkeleton>();
    skeleton.skeletonDataAsset = data;
    skeleton.startingAnimation = "poof";
    skeleton.startingLoop = false;
    skeleton.Initialize();
    skeleton.animationState().AddEndHandler(
        [&](engine::TrackEntry&) { journal.push_back("animation"); });
    // The journal is a parameter because the coroutine keeps its parameters in its own frame. A
    // capture would live in this temporary lambda, which is gone by the time the routine resumes.
    a.Get<Stages>()->StartRoutine([](std::vector<std::string>& j) -> engine::Routine {
        co_await engine::NextFrame();
        j.push_back("routine");
    }(journal));
    engine::Tween::Move(a, {0, 0, 0}, 0)->OnComplete([&] { journal.push_back("tween"); });
    // The delay is shorter than one frame of 1/60 s, about 0.0167, so the destroy falls due within
    // the single step below.
    engine.Destroy(a, 0.01f);

    engine.Step();
    EXPECT_THAT(journal,
                ElementsAre("net-early", "start", "input", "contact", "update", "routine", "tween",
                            "animation", "late", "net-late", "destroy", "present"));
    EXPECT_EQ(fixedSteps, 0) << "1/60 s is less than one 1/50 s step";
    // With the step above this makes 60 frames, one second, and one second holds 50 steps of 0.02
    // s.
    engine.RunFor(59);
    EXPECT_EQ(fixedSteps, 50) << "one second of frames";
}

TEST_F(Frame, TheMainCameraMapsScreenPixelsToTheBoard) {
    engine::Node& n = engine.CreateNode("camera");
    n.transform.localPosition = {1, 2, -10};
    auto& camera = n.AddComponent<engine::Camera>();
    camera.orthographicSize = 8;  // the 1920-pixel height shows 16 units
    ASSERT_EQ(engine.MainCamera(), &camera);
    const Vector3 centre = camera.ScreenToWorldPoint({540, 960, 0});
    EXPECT_FLOAT_EQ(centre.x, 1);
    EXPECT_FLOAT_EQ(centre.y, 2);
    // The half width follows from the aspect ratio: 8 * 1080 / 1920 = 4.5 units to the right of
    // the centre.
    const Vector3 topRight = camera.ScreenToWorldPoint({1080, 1920, 0});
    EXPECT_FLOAT_EQ(topRight.x, 1 + 4.5f);
    EXPECT_FLOAT_EQ(topRight.y, 2 + 8);
    const Vector3 back = camera.WorldToScreenPoint({3, -1, 0});
    const Vector3 there = camera.ScreenToWorldPoint({back.x, back.y, 0});
    EXPECT_NEAR(there.x, 3, 1e-4);
    EXPECT_NEAR(there.y, -1, 1e-4);
}

}  // namespace
