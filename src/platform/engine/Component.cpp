/*
 * Connects a component to the engine through its node: enabled changes go to the world, routines
 * and delayed calls to the scheduler. Delayed calls are looked up by name in the component's own
 * table, so a name must be registered before it is scheduled. The engine is reached through the
 * node, so scheduling needs an attached component, while the enabled flag may be written before
 * that.
 */
#include "platform/engine/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/World.h"

namespace engine {

Component::EnabledFlag& Component::EnabledFlag::operator=(bool value) {
    // Writing the value it already has stops here, so the world hears of real changes only.
    if (value_ == value) return *this;
    value_ = value;
    owner_.EnabledChanged();
    return *this;
}

// The flag is built anew because it holds a reference to its owner; its value is then set
// directly, which runs no hook. The node pointer and lifecycle flags keep their defaults.
Component::Component(const Component& o) : Object(o), enabled(*this), calls_(o.calls_) {
    enabled.value_ = o.enabled.value_;
}

Transform& Component::transform() const {
    return node_->transform;
}

Engine& Component::engine() const {
    return node_->engine();
}

bool Component::isActiveAndEnabled() const {
    return enabled && node_ && node_->activeInHierarchy();
}

std::string Component::TypeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates the buffer, so it is freed once copied; on failure the raw name is
    // used and freeing null does nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Platform classes read better without their namespace in log lines.
    if (name.rfind("engine::", 0) == 0) name.erase(0, 8);
    return name;
}

void Component::EnabledChanged() {
    // Before attachment there is no world to tell, so just the stored value changes.
    if (node_) node_->world().EnabledChanged(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return engine().scheduler().Start(std::move(routine), *node_, this);
}

void Component::StopAllRoutines() {
    engine().scheduler().StopAll(*this);
}

void Component::SetCall(std::string name, Call call) {
    // Registering a name again replaces its call, so names stay unique in the table.
    for (auto& [n, c] : calls_)
        if (n == name) {
            c = std::move(call);
            return;
        }
    calls_.emplace_back(std::move(name), std::move(call));
}

const Component::Call* Component::FindCall(std::string_view name) const {
    for (const auto& [n, c] : calls_)
        if (n == name) return &c;
    return nullptr;
}

bool Component::CallLater(std::string_view name, float delay) {
    const Call* call = FindCall(name);
    if (!call) {
        engine().log().Error("Trying to call method {0}.{1}, which is not registered.", TypeName(),
                             name);
        return false;
    }
    // CallRepeating passes its interval where this has -1 and accepts only values above 0, so the
    // two cannot be mistaken.
    engine().scheduler().CallLater(*this, std::string(name), *call, delay, -1);
    return true;
}

bool Component::CallRepeating(std::string_view name, float delay, float interval) {
    const Call* call = FindCall(name);
    if (!call) {
        engine().log().Error("Trying to call method {0}.{1}, which is not registered.", TypeName(),
                             name);
        return false;
    }
    // Written as a negation so that NaN is refused along with zero and negative intervals.
    if (!(interval > 0)) {
        engine().log().Error("Repeating call {0}.{1} needs an interval above 0.", TypeName(), name);
        return false;
    }
    engine().scheduler().CallLater(*this, std::string(name), *call, delay, interval);
    return true;
}

void Component::CancelCalls() {
    engine().scheduler().Cancel(*this, {});
}

void Component::CancelCalls(std::string_view name) {
    // The overload without a name passes an empty one, so an empty name is ignored here rather
    // than sent on as that same request.
    if (!name.empty()) engine().scheduler().Cancel(*this, name);
}

bool Component::IsCallPending(std::string_view name) const {
    return engine().scheduler().IsPending(*this, name);
}

}  // namespace engine
