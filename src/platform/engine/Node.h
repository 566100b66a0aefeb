// platform/engine/Node.h — an object of a scene: a name, an active flag, a Transform and its
// components. The engine owns every node; code holds Ref<Node>.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Transform.h"

namespace engine {

class Engine;
class World;

class Node : public Object {
public:
    Node(World& world, std::string name);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    std::string name;
    Transform transform;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    template <typename T, typename... A>
    T& AddComponent(A&&... args) {
        auto component = std::make_unique<T>(std::forward<A>(args)...);
        T& added = *component;
        Attach(std::move(component));
        return added;
    }

    // The first component that is a T (derived types match), or null. Components are only ever
    // added, at the end, so a T once found stays the answer: the node keeps the last one found.
    template <typename T>
    T* Get() const {
        if (lastFound_.type == &kTypeKey<T>) return static_cast<T*>(lastFound_.component);
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) {
                lastFound_ = {&kTypeKey<T>, t};
                return t;
            }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetAll() const {
        std::vector<T*> found;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        return found;
    }
    // This node first, then its children depth-first; inactive nodes only when asked.
    template <typename T>
    T* FindInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = Get<T>()) return t;
        for (Node* child : transform.children())
            if (auto* t = child->FindInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> FindAllInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectInChildren(found, includeInactive);
        return found;
    }
    // A waiting routine that lives on this node and ends when it is destroyed.
    RoutineHandle StartRoutine(Routine routine);

    // A direct child by name, or a path of names ("panel/returntobase"); inactive children count.
    Node* FindChild(std::string_view path) const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    World& world() const { return world_; }
    Engine& engine() const;
    // Order of creation in this copy; Update runs in this order.
    unsigned long long creationIndex() const { return creationIndex_; }
    int sceneId() const { return sceneId_; }

private:
    friend class World;
    friend class Transform;
    friend class ContactSystem;

    // Bit k of the mask at or past 64 places: none, so those components are always read.
    static uint64_t Place(size_t k) { return k < 64 ? uint64_t{1} << k : 0; }
    // One address per type, to know which type Get last found.
    template <typename T>
    static constexpr char kTypeKey = 0;
    void Attach(std::unique_ptr<Component> component);
    template <typename T>
    void CollectInChildren(std::vector<T*>& found, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        for (Node* child : transform.children()) child->CollectInChildren(found, includeInactive);
    }

    World& world_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    unsigned long long creationIndex_ = 0;
    int sceneId_ = 0;
    unsigned nextAttachIndex_ = 0;
    bool dead_ = false;    // freed at the end of this flush
    bool listed_ = false;  // in the world's list of nodes the frame passes visit
    // Per hook, bit k is set once the component at place k is known to have the base's hook,
    // which does nothing: the frame passes and contacts then skip it without reading it.
    uint64_t quietUpdates_ = 0;
    uint64_t quietLateUpdates_ = 0;
    uint64_t quietContactBegins_ = 0;
    uint64_t quietContactEnds_ = 0;
    struct Found {
        const char* type = nullptr;
        void* component = nullptr;
    };
    mutable Found lastFound_;
};

}  // namespace engine
