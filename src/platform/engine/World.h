// platform/engine/World.h — the nodes of one copy and their lifecycle: creation, activation,
// start, update, destruction at the end of the frame, scenes they belong to, and lookups.
#pragma once
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Node.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Template.h"

namespace engine {

class Engine;

class World {
public:
    static constexpr int kPersistentScene = 0;

    explicit World(Engine& engine);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    Engine& engine() const { return engine_; }

    // A new empty node, active, in the active scene (or its parent's), appended under `parent`.
    Node& CreateNode(std::string name, Node* parent = nullptr);
    // Runs the template; the root stands at the world `position` and `rotation`.
    Node& Create(const Template& source, Vector3 position, float rotation = 0,
                 Node* parent = nullptr);
    // Copies a live node with its children: component field values as they are now, references
    // into the copied hierarchy pointed at the copy. Routines, calls and tweens are not copied.
    Node& Clone(const Node& original, Node* parent = nullptr);

    void Destroy(Node& node);
    void Destroy(Node& node, float seconds);
    void KeepAcrossScenes(Node& node);

    // Lookups skip nodes that are being destroyed.
    Node* Find(std::string_view name) const;
    template <typename T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> found;
        for (const auto& n : nodes_) {
            if (n->IsDestroying() || (!includeInactive && !n->activeInHierarchy())) continue;
            for (const auto& c : n->components())
                if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        }
        return found;
    }
    template <typename T>
    T* FindFirst(bool includeInactive = false) const {
        for (const auto& n : nodes_) {
            if (n->IsDestroying() || (!includeInactive && !n->activeInHierarchy())) continue;
            if (auto* t = n->Get<T>()) return t;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Node>>& nodes() const { return nodes_; }
    int activeSceneId() const { return activeScene_; }

    // Frame steps, called by the Engine in its order.
    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    // Update or LateUpdate of every started, enabled component of an active node.
    void RunEveryFrame(void (Component::*hook)(), bool Component::*quietHook,
                       uint64_t Node::*quietPlaces, const char* operation);
    void QueueDueTimedDestroys(double now);
    void FlushDestroys();
    // The scene load: every node of the active scene goes, a new scene id becomes active.
    void UnloadActiveScene();
    void BeginBuild();
    // OnCreate for every node built since BeginBuild (outermost build only).
    void EndBuild();
    void DestroyAll();

    // Runs a component hook, logging an exception as an error that names the component and hook.
    template <typename F>
    void Guard(Component& c, const char* operation, F&& hook);
    void ReportFailure(const Component& c, std::string_view operation, const char* what);

    // Called by Node, Component and Transform.
    void Attached(Component& component);
    void EnabledChanged(Component& component);
    void ActiveChanged(Node& node);
    void ParentChanged(Node& node);

private:
    void Awaken(Node& node);
    void AwakenComponent(Component& c);
    void Deactivate(Node& node);
    void RefreshActive(Node& node, bool parentActive, std::vector<Node*>& on,
                       std::vector<Node*>& off);
    void SetScene(Node& node, int sceneId);
    void MarkDestroying(Node& node);
    void DestroyNow(Node& root);
    Node& CopyHierarchy(const Node& original, Node* parent,
                        std::vector<std::pair<const Object*, Object*>>& map);
    // Puts the node into ticking_ (in creation order) unless it is there.
    void List(Node& node);
    // Takes the nodes a pass found idle out of ticking_, if they still are.
    void UnlistIdle();
    static bool Idle(const Node& node);

    Engine& engine_;
    std::vector<std::unique_ptr<Node>> nodes_;  // creation order
    // The nodes the Update and LateUpdate passes visit, in creation order: every live node but
    // those a pass found inactive or holding only components whose hooks are the base's. A node
    // is listed again when it becomes active or gains a component, so hundreds of idle children
    // (hit-point bars, effects, labels) cost the passes nothing.
    std::vector<Node*> ticking_;
    std::vector<Node*> idle_;  // found idle by the running pass
    static constexpr size_t kNoPass = static_cast<size_t>(-1);
    size_t passAt_ = kNoPass;  // the index in ticking_ that the running pass visits
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<Node>> destroyQueue_;
    struct TimedDestroy {
        Ref<Node> node;
        double due;
    };
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<Ref<Component>> built_;  // components awaiting OnCreate at the end of a build
    int buildDepth_ = 0;
    int activeScene_ = 1;
    int nextScene_ = 2;
    unsigned long long nextCreation_ = 1;
    std::vector<Node*> freed_;  // destroyed since the last flush, to leave nodes_ and ticking_
};

template <typename F>
void World::Guard(Component& c, const char* operation, F&& hook) {
    try {
        hook();
    } catch (const std::exception& e) {
        ReportFailure(c, operation, e.what());
    } catch (...) {
        ReportFailure(c, operation, "unknown exception");
    }
}

}  // namespace engine
