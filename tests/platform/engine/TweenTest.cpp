/*
 * Runs tweens and sequences on a fixed clock and compares node transforms, callbacks and lifetimes
 * with values worked out by hand. A tween is created against a node, changed through chained
 * setters and then advanced by the engine's frames; callbacks write to the journal, so their order
 * and the values they see can be checked. Sequences chain tweens, pauses and callbacks, and both
 * kinds must stop when their target node is destroyed.
 */
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "platform/engine/Sequence.h"
#include "platform/engine/Tween.h"
#include "platform/engine/TweenRunner.h"

using ::testing::ElementsAre;

namespace {

struct Tweens : EngineFixture {
    engine::Node& node = engine.CreateNode("n");
};

TEST_F(Tweens, FinishingTweensWriteTheirEndValueThenCallBackInCreationOrder) {
    engine::Node& other = engine.CreateNode("other");
    // 0.25 s are 15 frames, so the checks after 5 and 25 frames fall inside and beyond the tween.
    engine::Tween::Move(node, {3, 4, 0}, 0.25f)->OnComplete([&] {
        // Reads the position at the time of the call, so the journal text shows that the end value
        // was written before the callback ran.
        journal.push_back(fmt::format("move {}", node.transform.position()));
    });
    engine::Tween::Scale(other, 2, 0.25f)->OnComplete([&] {
        journal.push_back(fmt::format("scale {}", other.transform.localScale));
    });
    engine.RunFor(5);
    EXPECT_TRUE(journal.empty());
    const Vector3 halfway = node.transform.position();
    EXPECT_GT(halfway.x, 0);
    EXPECT_LT(halfway.x, 3);
    engine.RunFor(20);
    EXPECT_THAT(journal, ElementsAre("move (3.00, 4.00, 0.00)", "scale (2.00, 2.00, 2.00)"));
    EXPECT_EQ(engine.tweens().Count(), 0u) << "finished tweens are let go";
}

TEST_F(Tweens, CurvesLoopsAndSnapping) {
    struct Case {
        const char* why;
        engine::Ease ease;
        int loops;
        engine::LoopType type;
        float atHalf;  // x at 0.5 s of a 1 s tween from 0 to 10
        float atEnd;   // x after every loop
    };
    // Worked values at half time: out-quad gives 1 - 0.5 * 0.5 = 0.75, so x is 7.5. Out-bounce
    // gives 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625, so x is 7.65625. An even number of yoyo
    // passes ends where it began.
    const Case cases[] = {
        {"default out-quad", engine::Ease::OutQuad, 1, engine::LoopType::Restart, 7.5f, 10},
        {"in-out-sine is half way at half time", engine::Ease::InOutSine, 1,
         engine::LoopType::Restart, 5, 10},
        {"in-out-cubic too", engine::Ease::InOutCubic, 1, engine::LoopType::Restart, 5, 10},
        {"out-bounce", engine::Ease::OutBounce, 1, engine::LoopType::Restart, 7.65625f, 10},
        {"there and back ends at the start", engine::Ease::Linear, 2, engine::LoopType::Yoyo, 5, 0},
        {"restart loops end at the end", engine::Ease::Linear, 3, engine::LoopType::Restart, 5, 10},
    };
    engine::FixedClock& clock = static_cast<engine::FixedClock&>(engine.clock());
    // A quarter second is exact in binary, so two frames land on 0.5 s and four make one whole
    // loop without rounding.
    clock.SetStep(0.25);
    for (const auto& c : cases) {
        // A tween starts from where the node stands, so each case has to begin at 0 again.
        node.transform.localPosition = {};
        engine::Tween::LocalMoveX(node, 10, 1)->SetEase(c.ease)->SetLoops(c.loops, c.type);
        engine.RunFor(2);
        EXPECT_NEAR(node.transform.localPosition.x, c.atHalf, 1e-3) << c.why;
        // Four frames for each loop on top of the two already run: every case goes half a second
        // past its end.
        engine.RunFor(4 * c.loops);
        EXPECT_NEAR(node.transform.localPosition.x, c.atEnd, 1e-4) << c.why;
    }
    clock.SetStep(0.1);
    node.transform.localPosition = {};
    auto endless = engine::Tween::LocalMoveX(node, 1, 1)
                       ->SetLoops(-1, engine::LoopType::Yoyo)
                       ->SetEase(engine::Ease::Linear);
    // 100 steps of 0.1 s make ten passes of one second. Ten is even, so the yoyo is back at 0, and
    // a loop count of -1 keeps it playing.
    engine.RunFor(100);
    EXPECT_TRUE(endless->IsPlaying());
    EXPECT_NEAR(node.transform.localPosition.x, 0, 1e-3);
    // An endless tween would go on writing x and disturb the snapping check below.
    endless->Kill();

    node.transform.localPosition = {};
    engine::Tween::LocalMoveX(node, 10, 1)->SetSnapping(true)->SetEase(engine::Ease::Linear);
    engine.RunFor(3);
    EXPECT_FLOAT_EQ(node.transform.localPosition.x, 3) << "0.3 of the way snaps to a whole unit";
}

TEST_F(Tweens, AKeptSequenceRestartsFromItsStartValues) {
    node.transform.localScale = {1, 1, 1};
    auto appear = engine::Sequence::Create();
    // The zero-length tween puts x at 0 when the sequence starts, so the visible growth runs from
    // 0 to 0.85 and not from the node's own 1.
    appear->Append(engine::Tween::Scale(node, Vector3(0, 0, 1), 0))
        ->Append(engine::Tween::Scale(node, Vector3(0.85f, 0.85f, 1), 1)
                     ->SetEase(engine::Ease::OutBounce))
        ->AppendCallback([&] { journal.push_back("appeared"); });
    // Keeps the sequence after it completes; Restart needs it alive.
    appear->SetAutoKill(false);
    engine.RunFor(2);
    EXPECT_LT(node.transform.localScale.x, 0.85f);
    engine.RunFor(70);
    EXPECT_FLOAT_EQ(node.transform.localScale.x, 0.85f);
    EXPECT_THAT(journal, ElementsAre("appeared"));
    EXPECT_TRUE(appear->IsComplete());

    appear->Restart();
    // The value from before the sequence comes back, not the 0 that its first tween writes.
    EXPECT_FLOAT_EQ(node.transform.localScale.x, 1) << "rewound to the start at once";
    engine.RunFor(70);
    EXPECT_FLOAT_EQ(node.transform.localScale.x, 0.85f);
    EXPECT_THAT(journal, ElementsAre("appeared", "appeared"));
}

TEST_F(Tweens, ATweenWhoseTargetIsGoneStopsWithoutItsCallback) {
    engine::Node& doomed = engine.CreateNode("doomed");
    auto t = engine::Tween::Move(doomed, {5, 0, 0}, 0.5f)->OnComplete([&] {
        journal.push_back("done");
    });
    auto seq = engine::Sequence::Create();
    // The callback would come at 0.2 + 0.1 = 0.3 s and does not touch the node itself. It must
    // stay silent because the sequence ends with the target of its tween.
    seq->Append(engine::Tween::RotateZ(doomed, 90, 0.2f))
        ->AppendInterval(0.1f)
        ->AppendCallback([&] { journal.push_back("seq"); });
    engine.RunFor(3);
    engine.Destroy(doomed);
    // One second is beyond the end of both, so a callback that survived would have shown up.
    engine.RunFor(60);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(t->IsKilled());
    EXPECT_TRUE(seq->IsKilled());
}

}  // namespace
