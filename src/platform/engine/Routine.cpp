#include "platform/engine/Routine.h"

#include "platform/engine/Scheduler.h"

namespace engine {

namespace detail {

Routine RoutinePromise::get_return_object() {
    return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

void RoutinePromise::unhandled_exception() {
    if (task) {
        task->error = std::current_exception();
        task->failedIn = function;
    }
}

std::coroutine_handle<> RoutinePromise::FinalAwaiter::await_suspend(
    std::coroutine_handle<RoutinePromise> h) noexcept {
    RoutinePromise& p = h.promise();
    RoutineTask* task = p.task;
    // A failed step ends the whole routine: the awaiting frames do not resume.
    if (!task || task->error || !p.continuation) {
        if (task) task->done = true;
        return std::noop_coroutine();
    }
    task->current = std::coroutine_handle<RoutinePromise>::from_address(p.continuation.address());
    return p.continuation;
}

namespace {
RoutineTask& TaskOf(std::coroutine_handle<RoutinePromise> h) {
    return *h.promise().task;
}
void BeginWait(std::coroutine_handle<RoutinePromise> h, WaitKind kind, double due) {
    RoutineTask& task = TaskOf(h);
    task.current = h;
    task.wait = kind;
    task.due = due;
    task.waitFrame = task.scheduler->Frame();
}
}  // namespace

}  // namespace detail

std::coroutine_handle<> Routine::await_suspend(
    std::coroutine_handle<promise_type> parent) noexcept {
    detail::RoutineTask* task = parent.promise().task;
    h_.promise().task = task;
    h_.promise().continuation = parent;
    task->current = h_;
    return h_;
}

bool RoutineHandle::Running() const {
    auto task = task_.lock();
    return task && !task->done && !task->stopped;
}

void RoutineHandle::Stop() {
    if (auto task = task_.lock()) task->stopped = true;
}

void NextFrame::await_suspend(std::coroutine_handle<detail::RoutinePromise> h) const {
    detail::BeginWait(h, detail::WaitKind::NextFrame, detail::TaskOf(h).scheduler->Now());
}

void Seconds::await_suspend(std::coroutine_handle<detail::RoutinePromise> h) const {
    detail::BeginWait(h, detail::WaitKind::Until, detail::TaskOf(h).scheduler->Now() + seconds);
}

void WaitUntil::await_suspend(std::coroutine_handle<detail::RoutinePromise> h) {
    detail::BeginWait(h, detail::WaitKind::Predicate, detail::TaskOf(h).scheduler->Now());
    detail::TaskOf(h).predicate = std::move(predicate);
    detail::TaskOf(h).resumeWhen = true;
}

void WaitWhile::await_suspend(std::coroutine_handle<detail::RoutinePromise> h) {
    detail::BeginWait(h, detail::WaitKind::Predicate, detail::TaskOf(h).scheduler->Now());
    detail::TaskOf(h).predicate = std::move(predicate);
    detail::TaskOf(h).resumeWhen = false;
}

}  // namespace engine
