// platform/engine/Routine.h — waiting routines as C++20 coroutines, and what they can wait for.
//
//   engine::Routine FadeIn(float seconds) {
//       while (alpha < 1) { alpha += engine::Time::delta() / seconds; co_await engine::NextFrame();
//       } co_await engine::Seconds(2); co_await Wipe();                 // another routine: its
//       first step runs here
//   }
//   StartRoutine(FadeIn(0.3f));          // first step runs inside this call
#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace engine {

class Routine;
class Scheduler;

namespace detail {
struct RoutineTask;

struct RoutinePromise {
    // The function name comes from the coroutine itself: it names the operation in error lines.
    // (The builtin rather than std::source_location, which clang cannot use with this libstdc++.)
    explicit RoutinePromise(const char* where = __builtin_FUNCTION()) : function(where) {}

    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept;
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    const char* function;
    RoutineTask* task = nullptr;           // the started routine this frame runs in
    std::coroutine_handle<> continuation;  // the routine that awaits this one, if any
};

enum class WaitKind { Running, NextFrame, Until, Predicate };

// One started routine: its outermost frame, the frame that waits now, and what it waits for.
struct RoutineTask {
    Scheduler* scheduler = nullptr;
    std::coroutine_handle<RoutinePromise> top;
    std::coroutine_handle<RoutinePromise> current;
    WaitKind wait = WaitKind::Running;
    double due = 0;                    // scaled time the wait began, or its end for a timed wait
    unsigned long long waitFrame = 0;  // the frame the wait began in; never resumed in that frame
    std::function<bool()> predicate;
    bool resumeWhen = true;  // WaitUntil resumes when the predicate is true, WaitWhile when false
    std::exception_ptr error;
    const char* failedIn = nullptr;
    bool done = false;
    bool stopped = false;
};
}  // namespace detail

class Routine {
public:
    using promise_type = detail::RoutinePromise;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    // Awaiting a routine runs it to its end; the awaiter resumes right after its last step.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume() const noexcept {}

    Handle Release() { return std::exchange(h_, {}); }

private:
    Handle h_;
};

// A started routine, to ask whether it still runs or to stop it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineTask> task) : task_(std::move(task)) {}
    bool Running() const;
    void Stop();

private:
    std::weak_ptr<detail::RoutineTask> task_;
};

// Wait one frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) const;
    void await_resume() const noexcept {}
};

// Wait s seconds of scaled time; due in the first frame whose time reaches start + s, and never in
// the frame the wait began (a wait of 0 ends next frame).
struct Seconds {
    explicit Seconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) const;
    void await_resume() const noexcept {}
    float seconds;
};

// Tested at once (no wait when it already holds), then once a frame.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return predicate(); }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> h);
    void await_resume() const noexcept {}
    std::function<bool()> predicate;
};

struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return !predicate(); }
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> h);
    void await_resume() const noexcept {}
    std::function<bool()> predicate;
};

}  // namespace engine
