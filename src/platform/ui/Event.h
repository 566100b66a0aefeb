// platform/ui/Event.h — a UI event with authored actions and actions that code adds.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/Ref.h"

namespace ui {

// A control's event (a button's click, a slider's value). Authored actions are the ones a
// template wires when it builds the control: they are copied with the node and stay when code
// removes its own. Actions run authored first, then code-added in the order added, over a
// snapshot, so an action may add or remove actions.
template <typename... Args>
class Event {
public:
    using Action = std::function<void(Args...)>;

    Event() = default;
    // A copy (a cloned control) carries the authored actions only.
    Event(const Event& o) : authored_(o.authored_) {}
    Event& operator=(const Event& o) {
        if (this != &o) {
            authored_ = o.authored_;
            added_.clear();
        }
        return *this;
    }
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    void AddAuthored(Action action) { authored_.push_back(std::move(action)); }
    // `call(target, args...)` runs only while the target lives; a method pointer serves as call.
    template <typename T, typename F>
    void AddAuthored(engine::Ref<T> target, F call) {
        authored_.push_back(Bound(std::move(target), std::move(call)));
    }

    // Returns a handle for RemoveListener.
    int AddListener(Action action) {
        added_.push_back({nextId_, std::move(action)});
        return nextId_++;
    }
    template <typename T, typename F>
    int AddListener(engine::Ref<T> target, F call) {
        return AddListener(Bound(std::move(target), std::move(call)));
    }
    void RemoveListener(int handle) {
        std::erase_if(added_, [handle](const Added& a) { return a.id == handle; });
    }
    // Removes every code-added action; the authored ones stay.
    void RemoveAllListeners() { added_.clear(); }

    size_t AuthoredCount() const { return authored_.size(); }
    size_t ListenerCount() const { return added_.size(); }

    void Invoke(Args... args) const {
        std::vector<Action> snapshot = authored_;
        snapshot.reserve(authored_.size() + added_.size());
        for (const auto& a : added_) snapshot.push_back(a.action);
        for (const auto& action : snapshot)
            if (action) action(args...);
    }

private:
    struct Added {
        int id;
        Action action;
    };

    template <typename T, typename F>
    static Action Bound(engine::Ref<T> target, F call) {
        return [target = std::move(target), call = std::move(call)](Args... args) {
            if (T* t = target.get()) std::invoke(call, *t, args...);
        };
    }

    std::vector<Action> authored_;
    std::vector<Added> added_;
    int nextId_ = 1;
};

}  // namespace ui
