// platform/engine/Scheduler.h — the copy's waiting routines and delayed calls, resumed once a frame
// when due: earliest due first, then start order.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace engine {

class Component;
class Engine;
class Node;

class Scheduler {
public:
    explicit Scheduler(Engine& engine);
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Runs the first step at once. The routine ends with `owner` (a component's node, or a node).
    RoutineHandle Start(Routine routine, Node& owner, Component* component);
    void StopAll(const Object& owner);

    void CallLater(Component& owner, std::string name, std::function<void(Component&)> call,
                   double delay, double interval);
    void Cancel(const Component& owner, std::string_view name);  // empty name: every call
    bool IsPending(const Component& owner, std::string_view name) const;

    // The frame's routine and delayed-call step.
    void Step();
    // Drops the routines and calls whose owners are gone (after the end-of-frame destroys).
    void Purge();
    void Clear();

    double Now() const;
    unsigned long long Frame() const;
    size_t RunningCount() const { return tasks_.size(); }

private:
    struct Task {
        std::shared_ptr<detail::RoutineTask> state;
        Ref<Node> owner;
        Ref<Component> component;
        bool hasComponent = false;
        unsigned long long order = 0;
    };
    struct PendingCall {
        Ref<Component> owner;
        std::string name;
        std::function<void(Component&)> call;
        double start = 0;
        double delay = 0;
        double interval = -1;          // < 0: once
        unsigned long long count = 0;  // due times already run
        unsigned long long order = 0;
        bool cancelled = false;
        double Due() const {
            return start + delay + (interval >= 0 ? interval * static_cast<double>(count) : 0);
        }
    };

    void Resume(Task& task);
    void Finish(Task& task);
    bool OwnerLive(const Task& task) const;
    void ReportRoutineFailure(Task& task);

    Engine& engine_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::vector<std::unique_ptr<PendingCall>> calls_;
    unsigned long long nextOrder_ = 1;
};

}  // namespace engine
