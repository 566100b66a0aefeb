/*
 * Runs coroutines and named delayed calls against the engine's clock. Start and CallLater append
 * to two lists; Step collects the entries that are due, orders them by due time and then by the
 * shared nextOrder_ counter, and resumes or calls them. StopAll and Cancel only set flags, because
 * Step holds raw pointers to the entries while they run. Purge erases flagged entries and destroys
 * their coroutine frames, so neither it nor Clear may run from inside a Step.
 */
#include "platform/engine/Scheduler.h"

#include <algorithm>
#include <queue>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

namespace engine {

namespace {
// Frame times add up in steps that rarely hit a due time exactly.
constexpr double kTimeSlack = 1e-6;

// "engine::Routine Overlay::Fade(bool)" -> "Overlay::Fade"
std::string OperationName(const char* function) {
    std::string_view f = function ? function : "routine";
    // The parameter list goes first, so a space between parameters is not taken for the one after
    // the return type.
    if (auto paren = f.find('('); paren != std::string_view::npos) f = f.substr(0, paren);
    if (auto space = f.rfind(' '); space != std::string_view::npos) f = f.substr(space + 1);
    return std::string(f);
}
}  // namespace

Scheduler::Scheduler(Engine& engine) : engine_(engine) {}

Scheduler::~Scheduler() {
    Clear();
}

double Scheduler::Now() const {
    return engine_.time().now;
}
unsigned long long Scheduler::Frame() const {
    return engine_.time().frame;
}

// Takes the coroutine frame over from `routine`; the returned handle shares the task's state. If
// the owner is already being destroyed, the body gets no first step and the task is marked done
// for Purge.
RoutineHandle Scheduler::Start(Routine routine, Node& owner, Component* component) {
    auto handle = routine.Release();
    if (!handle) return {};
    auto state = std::make_shared<detail::RoutineTask>();
    state->scheduler = this;
    state->top = handle;
    state->current = handle;
    handle.promise().task = state.get();

    auto task = std::make_unique<Task>();
    task->state = state;
    task->owner = Ref<Node>(owner);
    task->component = Ref<Component>(component);
    // Tells "started without a component" from "the component is gone", which both leave a null
    // reference.
    task->hasComponent = component != nullptr;
    task->order = nextOrder_++;
    // The first step may start more routines and reallocate tasks_; the Task is on the heap, so
    // this reference holds.
    Task& started = *task;
    tasks_.push_back(std::move(task));
    if (OwnerLive(started))
        Resume(started);
    else
        started.state->done = true;
    return RoutineHandle(state);
}

// Each task keeps both its node and its component, so passing a node also stops routines started
// through its components. Flagging alone lets a routine stop itself without losing the frame it
// runs in.
void Scheduler::StopAll(const Object& owner) {
    for (auto& t : tasks_) {
        const Object* node = t->owner.get();
        const Object* comp = t->component.get();
        if (node == &owner || comp == &owner) t->state->stopped = true;
    }
}

bool Scheduler::OwnerLive(const Task& task) const {
    if (task.owner.IsDestroying()) return false;
    return !task.hasComponent || !task.component.IsDestroying();
}

void Scheduler::Resume(Task& task) {
    auto& state = *task.state;
    // Reset before resuming: doing it afterwards would wipe a wait the routine set during this
    // step.
    state.wait = detail::WaitKind::Running;
    state.predicate = nullptr;
    state.current.resume();
    if (state.error) {
        ReportRoutineFailure(task);
        state.done = true;
    }
}

// Rethrows the stored exception to get at its message; one not derived from std::exception keeps
// the placeholder text. The error is cleared so it is reported once.
void Scheduler::ReportRoutineFailure(Task& task) {
    auto& state = *task.state;
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(state.error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    state.error = nullptr;
    const std::string operation = OperationName(state.failedIn);
    if (Component* c = task.component.get())
        engine_.world().ReportFailure(*c, "routine " + operation, what.c_str());
    else
        engine_.log().Error("Routine {0} on '{1}' threw: {2}", operation,
                            task.owner ? task.owner->name : std::string("?"), what);
}

void Scheduler::CallLater(Component& owner, std::string name, std::function<void(Component&)> call,
                          double delay, double interval) {
    auto pending = std::make_unique<PendingCall>();
    pending->owner = Ref<Component>(owner);
    pending->name = std::move(name);
    pending->call = std::move(call);
    pending->start = Now();
    pending->delay = std::max(0.0, delay);
    pending->interval = interval;
    pending->order = nextOrder_++;
    calls_.push_back(std::move(pending));
}

// Step looks at the flag again right before calling, so a call cancelled by an earlier entry of
// the same step does not run.
void Scheduler::Cancel(const Component& owner, std::string_view name) {
    for (auto& c : calls_)
        if (c->owner == &owner && (name.empty() || c->name == name)) c->cancelled = true;
}

bool Scheduler::IsPending(const Component& owner, std::string_view name) const {
    for (const auto& c : calls_)
        if (!c->cancelled && c->owner == &owner && (name.empty() || c->name == name)) return true;
    return false;
}

void Scheduler::Step() {
    const double now = Now() + kTimeSlack;
    const unsigned long long frame = Frame();

    struct Due {
        double due;
        unsigned long long order;
        Task* task;
        PendingCall* call;
        bool operator>(const Due& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    // std::greater turns the default max-heap round, so top() is the earliest due time and, on a
    // tie, the lowest order.
    std::priority_queue<Due, std::vector<Due>, std::greater<>> queue;

    for (auto& t : tasks_) {
        const auto& s = *t->state;
        if (s.done || s.stopped || s.waitFrame >= frame || !OwnerLive(*t)) continue;
        if (s.wait == detail::WaitKind::Until && s.due > now) continue;
        if (s.wait == detail::WaitKind::Running) continue;
        queue.push({s.due, t->order, t.get(), nullptr});
    }
    for (auto& c : calls_)
        if (!c->cancelled && c->Due() <= now) queue.push({c->Due(), c->order, nullptr, c.get()});

    while (!queue.empty()) {
        const Due next = queue.top();
        queue.pop();
        if (Task* t = next.task) {
            auto& s = *t->state;
            // Checked again because entries run earlier in this step may have stopped the routine
            // or begun destroying its owner.
            if (s.done || s.stopped || s.waitFrame >= frame || !OwnerLive(*t)) continue;
            // Evaluated here and not while collecting, so the predicate sees what earlier entries
            // changed. If it throws, the routine ends as if its own body had thrown.
            if (s.wait == detail::WaitKind::Predicate) {
                bool holds = false;
                try {
                    holds = s.predicate() == s.resumeWhen;
                } catch (...) {
                    s.error = std::current_exception();
                    s.failedIn = s.current.promise().function;
                    ReportRoutineFailure(*t);
                    s.done = true;
                    continue;
                }
                if (!holds) continue;
            }
            Resume(*t);
            continue;
        }
        PendingCall& c = *next.call;
        if (c.cancelled) continue;
        Component* owner = c.owner.get();
        if (!owner || owner->IsDestroying()) {
            c.cancelled = true;
            continue;
        }
        // Counted before the call, so Due() already gives the next time, and a one-time call no
        // longer shows up in IsPending while it runs.
        ++c.count;
        if (c.interval < 0) c.cancelled = true;
        // Copy: the call may cancel or re-register itself while it runs.
        auto call = c.call;
        engine_.world().Guard(*owner, c.name.c_str(), [&] { call(*owner); });
        // Catches up on missed times after a long frame. With start 0, delay 1 and interval 0.1, a
        // step at 1.25 runs the calls due at 1.0, 1.1 and 1.2, in order with the other entries;
        // 1.3 waits.
        if (!c.cancelled && c.interval >= 0 && c.Due() <= now)
            queue.push({c.Due(), c.order, nullptr, &c});
    }
}

void Scheduler::Purge() {
    std::erase_if(tasks_, [](const std::unique_ptr<Task>& t) {
        const bool gone =
            t->state->done || t->state->stopped || !t->owner || (t->hasComponent && !t->component);
        if (gone && t->state->top) {
            // Emptied before destroying, since a RoutineHandle may still share this state and
            // would otherwise see a dead frame.
            auto top = std::exchange(t->state->top, {});
            top.destroy();
        }
        return gone;
    });
    std::erase_if(calls_,
                  [](const std::unique_ptr<PendingCall>& c) { return c->cancelled || !c->owner; });
}

void Scheduler::Clear() {
    for (auto& t : tasks_)
        if (t->state->top) std::exchange(t->state->top, {}).destroy();
    tasks_.clear();
    calls_.clear();
}

}  // namespace engine
