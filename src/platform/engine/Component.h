// platform/engine/Component.h — behaviour attached to a node; the engine calls its hooks in the
// frame order of docs/engine.md.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace engine {

class Engine;
class Node;
class Transform;
class Trigger;

class Component : public Object {
public:
    // `enabled` reads and writes like a field; a write runs OnEnable / OnDisable as it should.
    class EnabledFlag {
    public:
        explicit EnabledFlag(Component& owner) : owner_(owner) {}
        EnabledFlag& operator=(bool value);
        EnabledFlag& operator=(const EnabledFlag& o) { return *this = static_cast<bool>(o); }
        operator bool() const { return value_; }  // NOLINT

    private:
        friend class Component;
        Component& owner_;
        bool value_ = true;
    };

    Component() : enabled(*this) {}
    // Copies carry the field values of the original but none of its engine state.
    Component(const Component& o);
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    EnabledFlag enabled;

    Node& node() const { return *node_; }
    Transform& transform() const;
    Engine& engine() const;
    bool isActiveAndEnabled() const;
    // The class name of the most derived type ("GridManager"), for log lines.
    std::string TypeName() const;

    // Clone copies a node's components through this hook: a class that may be copied overrides it
    // as `return std::make_unique<MyClass>(*this);`. The default refuses (null).
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }

    // Waiting routines live on this component's node and end when it is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopAllRoutines();

    // Delayed calls by method name. Methods are registered once (a copy made by Clone keeps them):
    //   RegisterCall("ChangeScene", &LobbyManager::ChangeScene);
    template <typename C>
    void RegisterCall(std::string name, void (C::*method)()) {
        static_assert(std::is_base_of_v<Component, C>);
        SetCall(std::move(name), [method](Component& self) { (static_cast<C&>(self).*method)(); });
    }
    // False (with an error line) when no method of that name is registered.
    bool CallLater(std::string_view name, float delay);
    bool CallRepeating(std::string_view name, float delay, float interval);
    void CancelCalls();
    void CancelCalls(std::string_view name);
    bool IsCallPending(std::string_view name) const;

protected:
    // When the node is created active (inside Create, once the whole template or scene exists), or
    // when it is first activated.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    // Before the first Update, in the frame after the component became active.
    virtual void OnStart() {}
    // The base hooks do nothing; running one marks the component so the frame passes may skip it.
    virtual void Update() { quietUpdate_ = true; }
    virtual void LateUpdate() { quietLateUpdate_ = true; }
    // At the end of the frame of Destroy, after every Ref to it reads null.
    virtual void OnDestroy() {}
    // Trigger contacts of this node's shapes; `other` is the partner shape. The base hooks mark
    // themselves like Update's.
    virtual void OnContactBegin(Trigger& other) {
        (void)other;
        quietContactBegin_ = true;
    }
    virtual void OnContactEnd(Trigger& other) {
        (void)other;
        quietContactEnd_ = true;
    }

private:
    friend class World;
    friend class ContactSystem;
    friend class Node;

    using Call = std::function<void(Component&)>;
    void SetCall(std::string name, Call call);
    const Call* FindCall(std::string_view name) const;
    void EnabledChanged();

    Node* node_ = nullptr;
    unsigned attachIndex_ = 0;
    bool created_ = false;        // OnCreate has run
    bool enabledActive_ = false;  // OnEnable ran and no OnDisable since
    bool started_ = false;
    bool startQueued_ = false;
    bool quietUpdate_ = false;      // its Update is the base's
    bool quietLateUpdate_ = false;  // its LateUpdate is the base's
    bool quietContactBegin_ = false;
    bool quietContactEnd_ = false;
    std::vector<std::pair<std::string, Call>> calls_;
};

}  // namespace engine
