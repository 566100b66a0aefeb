/*
 * Steps a fixed-rate engine and checks in which frame or at which time suspended routines and
 * calls scheduled by name resume. Coroutine bodies write to the fixture's journal or to counters,
 * RunFor moves the engine on, and the results are compared with frames counted from the start
 * call. The other half is about endings: a destroyed node, a thrown exception and a cancelled name
 * must each stop their own work and leave other work running.
 */
#include <gmock/gmock.h>

#include <stdexcept>

#include "EngineFixture.h"
#include "platform/engine/Objects.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/Time.h"

using ::testing::ElementsAre;

namespace {

// Empty on purpose: routines need a component to run on, and its type name is what the log check
// for "Host.routine" looks for.
struct Host : engine::Component {};

struct Routines : EngineFixture {
    Host& host = engine.CreateNode("host").AddComponent<Host>();
    // "step@frame" entries, frame counted from the start call (frame 0).
    void Note(const std::string& what) {
        journal.push_back(what + "@" + std::to_string(engine.time().frame));
    }
};

TEST_F(Routines, WaitsResumeInTheFramesTheyAreDue) {
    struct Case {
        const char* why;
        // The fixture comes in as a parameter, not a capture. A coroutine keeps its parameters in
        // its own frame, while a lambda's captures stay in the closure object and must outlive
        // every resume.
        std::function<engine::Routine(Routines&)> body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"first step runs inside the start call; NextFrame resumes next frame",
         [](Routines& t) -> engine::Routine {
             t.Note("a");
             co_await engine::NextFrame();
             t.Note("b");
         },
         {"a@0", "b@1"}},
        {"Seconds(0) ends next frame, not in the frame it began",
         [](Routines& t) -> engine::Routine {
             co_await engine::Seconds(0);
             t.Note("after0");
         },
         {"after0@1"}},
        {"Seconds(0.1) at 60 fps is due in the first frame whose time reaches it",
         [](Routines& t) -> engine::Routine {
             // Six frames of 1/60 s add up to 0.1 s, hence frame 6.
             co_await engine::Seconds(0.1f);
             t.Note("after");
         },
         {"after@6"}},
        {"WaitUntil is tested at once and does not wait when it already holds",
         [](Routines& t) -> engine::Routine {
             co_await engine::WaitUntil([] { return true; });
             t.Note("now");
             const auto began = t.engine.time().frame;
             // The condition still holds in frames 1 and 2 (1 < 3, 2 < 3) and fails in frame 3,
             // which is where the routine goes on.
             co_await engine::WaitWhile([&t, began] { return t.engine.time().frame < began + 3; });
             t.Note("three");
         },
         {"now@0", "three@3"}},
        {"an awaited routine runs its first step at the await; the awaiter resumes in its last "
         "frame",
         [](Routines& t) -> engine::Routine {
             auto inner = [](Routines& t) -> engine::Routine {
                 t.Note("inner1");
                 co_await engine::NextFrame();
                 t.Note("inner2");
             };
             // The inner routine falls off its end in frame 1 and the outer one continues in that
             // same frame, so nesting costs no extra frame.
             co_await inner(t);
             t.Note("outer");
         },
         {"inner1@0", "inner2@1", "outer@1"}},
    };
    for (const auto& c : cases) {
        journal.clear();
        engine::Node& runner = engine.CreateNode("runner");
        // Read before StartRoutine, because the first step already runs inside that call. All
        // cases share one engine, so its frame number keeps growing from case to case.
        const auto start = engine.time().frame;
        runner.AddComponent<Host>().StartRoutine(c.body(*this));
        // Eight frames reach past the latest expected entry, which is at frame 6.
        engine.RunFor(8);
        // Frame numbers counted from the start call.
        std::vector<std::string> seen;
        for (const auto& j : journal) {
            const auto at = j.find('@');
            // Turns absolute frames into relative ones: with start 9, "after@15" keeps "after@"
            // and 15 - 9 gives "after@6".
            seen.push_back(j.substr(0, at + 1) +
                           std::to_string(std::stoull(j.substr(at + 1)) - start));
        }
        EXPECT_EQ(seen, c.expected) << c.why;
        engine.Destroy(runner);
        engine.Step();
    }
}

TEST_F(Routines, ARoutineEndsWithItsNodeNotWithDeactivation) {
    engine::Node& n = engine.CreateNode("n");
    auto& h = n.AddComponent<Host>();
    int steps = 0;
    // The captures live in this closure, so it has to stay in scope for as long as the routine can
    // resume.
    auto count = [&]() -> engine::Routine {
        for (;;) {
            ++steps;
            co_await engine::NextFrame();
        }
    };
    auto handle = h.StartRoutine(count());
    n.SetActive(false);
    engine.RunFor(2);
    // One step inside StartRoutine plus one in each of the two frames: 1 + 2 = 3.
    EXPECT_EQ(steps, 3) << "an inactive node's routine still runs";
    engine.Destroy(n);
    engine.RunFor(2);
    EXPECT_EQ(steps, 3) << "no step after Destroy";
    EXPECT_FALSE(handle.Running());
    EXPECT_EQ(engine.scheduler().RunningCount(), 0u);
}

TEST_F(Routines, AnExceptionEndsOnlyThatRoutineAndIsLogged) {
    int other = 0;
    auto failing = [&]() -> engine::Routine {
        // Waiting first moves the throw out of StartRoutine and into a resume made by the engine
        // during a frame.
        co_await engine::NextFrame();
        throw std::runtime_error("no image");
    };
    auto steady = [&]() -> engine::Routine {
        for (;;) {
            ++other;
            co_await engine::NextFrame();
        }
    };
    host.StartRoutine(failing());
    host.StartRoutine(steady());
    engine.RunFor(3);
    // One step at the start and one in each of three frames, although the other routine throws in
    // the first of them.
    EXPECT_EQ(other, 4);
    EXPECT_EQ(engine.log().Lines().size(), 1u);
    EXPECT_TRUE(engine.log().Contains("Host.routine", engine::LogLevel::Error));
    EXPECT_TRUE(engine.log().Contains("no image", engine::LogLevel::Error));
}

struct Caller : engine::Component {
    // Borrowed from the test, which must set it after AddComponent and before the first Tick,
    // since Tick uses it without a check.
    std::vector<double>* times = nullptr;
    int calls = 0;
    void Tick() {
        ++calls;
        times->push_back(engine().time().now);
    }
    // Ties the string to the member function; CallLater and CallRepeating find their target by
    // this name alone.
    void OnCreate() override { RegisterCall("Tick", &Caller::Tick); }
};

TEST_F(Routines, RepeatingCallsKeepTheirPeriodAndEndWithTheComponent) {
    std::vector<double> times;
    engine::Node& n = engine.CreateNode("c");
    auto& caller = n.AddComponent<Caller>();
    caller.times = &times;
    // First call after 1.5 s, then every 0.25 s: 1.5, 1.75, 2.0, 2.25 and 2.5, which makes five
    // calls within the 2.5 s run below.
    ASSERT_TRUE(caller.CallRepeating("Tick", 1.5f, 0.25f));
    EXPECT_EQ(caller.calls, 0) << "never inside the scheduling call";
    engine.RunForSeconds(2.5);
    ASSERT_EQ(times.size(), 5u);
    for (size_t k = 0; k < times.size(); ++k) {
        // Each due time is worked out from the start and not from the previous call, so lateness
        // that adds up would soon leave the one-frame window. For k = 3 the call must fall between
        // 2.25 and 2.25 + 1/60; the 1e-6 only absorbs rounding.
        const double due = 1.5 + 0.25 * static_cast<double>(k);
        EXPECT_GE(times[k] + 1e-6, due) << k;
        EXPECT_LT(times[k], due + 1.0 / 60.0) << "no drift at call " << k;
    }
    // A name that was not registered is reported by the return value and by an error in the log.
    EXPECT_FALSE(caller.CallLater("Missing", 0));
    EXPECT_TRUE(engine.log().Contains("Missing", engine::LogLevel::Error));
    engine.Destroy(n);
    engine.RunFor(30);
    // Thirty frames are half a second, time for two more calls if any survived. The vector belongs
    // to the test, so it can still be read once the component is gone.
    EXPECT_EQ(times.size(), 5u);
}

TEST_F(Routines, CallLaterRunsOnceAndCanBeCancelled) {
    std::vector<double> times;
    auto& caller = engine.CreateNode("c").AddComponent<Caller>();
    caller.times = &times;
    caller.CallLater("Tick", 0.5f);
    // A second call under the same name does not replace the first; both are pending until
    // cancelled or run.
    caller.CallLater("Tick", 1.0f);
    engine.RunForSeconds(0.75);
    // At 0.75 s the call due at 0.5 s has run and the one due at 1.0 s is waiting. The run that
    // follows goes on to 1.75 s, well past it.
    caller.CancelCalls("Tick");
    EXPECT_FALSE(caller.IsCallPending("Tick"));
    engine.RunForSeconds(1);
    EXPECT_EQ(times.size(), 1u);
}

}  // namespace
