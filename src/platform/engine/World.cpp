/*
 * Carries nodes and their components through awakening, starting, per-frame hooks and destruction.
 * Attachment and activation lead to AwakenComponent, which queues a start for RunStarts; the
 * update passes then call only started components. During a build, components collect in built_
 * and wake when the outermost EndBuild runs. Destroy only marks and queues, and FlushDestroys runs
 * the last hooks and frees the memory. Hooks can change the world while it is walked, so queued
 * components are held as Refs and List corrects passAt_.
 */
#include "platform/engine/World.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

#include "platform/engine/Engine.h"

namespace engine {

namespace {

void Preorder(Node& node, std::vector<Node*>& out) {
    out.push_back(&node);
    for (Node* child : node.transform.children()) Preorder(*child, out);
}

// Takes `gone`, which stand in `list` in this order, out of `list`, comparing addresses only:
// the nodes themselves are not read, so thousands of live ones cost no memory traffic.
template <typename T, typename Address>
void RemoveInOrder(std::vector<T>& list, const std::vector<Node*>& gone, Address address) {
    // Each entry of `gone` must be present in `list`: `next` waits for its match, so a missing one
    // would keep the later ones from being removed. With list A B C D and gone B D, C moves to
    // slot 1 and the resize to 2 leaves A C.
    size_t next = 0, kept = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        if (next < gone.size() && address(list[k]) == gone[next]) {
            ++next;
            continue;
        }
        if (kept != k) list[kept] = std::move(list[k]);
        ++kept;
    }
    list.resize(kept);
}
}  // namespace

World::World(Engine& engine) : engine_(engine) {}

// Called in the destructor body so that the last hooks still find the world's members alive.
World::~World() {
    DestroyAll();
}

Node& World::CreateNode(std::string name, Node* parent) {
    auto owned = std::make_unique<Node>(*this, std::move(name));
    Node& node = *owned;
    node.creationIndex_ = nextCreation_++;
    node.sceneId_ = parent ? parent->sceneId_ : activeScene_;
    nodes_.push_back(std::move(owned));
    if (parent) {
        node.transform.parent_ = parent;
        parent->transform.children_.push_back(&node);
        node.activeInHierarchy_ = parent->activeInHierarchy_;
    }
    if (node.activeInHierarchy_) List(node);
    return node;
}

void World::List(Node& node) {
    if (node.listed_ || node.dead_) return;
    node.listed_ = true;
    if (ticking_.empty() || ticking_.back()->creationIndex_ < node.creationIndex_) {
        ticking_.push_back(&node);
        return;
    }
    // With indices 1, 4, 9 listed, node 6 goes in at position 2. If the pass was at 2, on node 9,
    // passAt_ becomes 3 and node 9 is not visited twice.
    const auto at = std::upper_bound(
        ticking_.begin(), ticking_.end(), node.creationIndex_,
        [](unsigned long long index, const Node* n) { return index < n->creationIndex_; });
    const auto position = static_cast<size_t>(at - ticking_.begin());
    ticking_.insert(at, &node);
    // A running pass keeps visiting the node it was on.
    if (passAt_ != kNoPass && position <= passAt_) ++passAt_;
}

// A node without components is idle too. One component with either hook not yet known to be quiet
// keeps an active node in the passes.
bool World::Idle(const Node& node) {
    if (!node.activeInHierarchy_ || node.IsDestroying()) return true;
    for (const auto& c : node.components_)
        if (!c->quietUpdate_ || !c->quietLateUpdate_) return false;
    return true;
}

// Tests each node again, because a later hook of the same pass may have activated it or given it a
// component; List did nothing then, as the node was still listed.
void World::UnlistIdle() {
    // idle_ is in pass order, which is ticking_'s.
    std::erase_if(idle_, [](Node* n) {
        if (!n->listed_ || !Idle(*n)) return true;
        n->listed_ = false;
        return false;
    });
    if (!idle_.empty()) RemoveInOrder(ticking_, idle_, [](Node* n) { return n; });
    idle_.clear();
}

// The build bracket holds back OnCreate until the root has its position and rotation. When the
// template throws a std::exception, the root is still returned with whatever was built by then.
Node& World::Create(const Template& source, Vector3 position, float rotation, Node* parent) {
    BeginBuild();
    Node& root = CreateNode(source.name, parent);
    try {
        if (source.build) source.build(root);
    } catch (const std::exception& e) {
        engine_.log().Error("Template {0} failed to build: {1}", source.name, e.what());
    }
    root.transform.SetPosition(position);
    root.transform.SetRotation(rotation);
    EndBuild();
    return root;
}

Node& World::CopyHierarchy(const Node& original, Node* parent,
                           std::vector<std::pair<const Object*, Object*>>& map) {
    Node& node = CreateNode(original.name, parent);
    node.transform.localPosition = original.transform.localPosition;
    node.transform.localRotation = original.transform.localRotation;
    node.transform.localScale = original.transform.localScale;
    node.activeSelf_ = original.activeSelf_;
    // CreateNode went by the parent alone; the original's own switch counts here. An inactive copy
    // it listed leaves ticking_ with the next pass.
    node.activeInHierarchy_ = node.activeSelf_ && (!parent || parent->activeInHierarchy_);
    map.emplace_back(&original, &node);
    for (const auto& c : original.components_) {
        std::unique_ptr<Component> copy = c->Clone();
        // A class that inherits Clone without overriding it yields its base type: a subclass of
        // WorldSprite would come back as a plain WorldSprite. Comparing exact types drops such a
        // copy.
        if (!copy || typeid(*copy) != typeid(*c)) {
            engine_.log().Warning("Clone: {0} on '{1}' cannot be copied; the copy goes without it.",
                                  c->TypeName(), original.name);
            continue;
        }
        Component& added = *copy;
        node.Attach(std::move(copy));
        map.emplace_back(c.get(), &added);
    }
    for (Node* child : original.transform.children())
        if (!child->IsDestroying()) CopyHierarchy(*child, &node, map);
    return node;
}

Node& World::Clone(const Node& original, Node* parent) {
    std::vector<std::pair<const Object*, Object*>> map;
    detail::RefRemap remap;
    detail::RefRemap* previous = detail::RefRemap::Active();
    BeginBuild();
    detail::RefRemap::Active() = &remap;
    Node* copy = nullptr;
    try {
        copy = &CopyHierarchy(original, parent, map);
    } catch (...) {
        detail::RefRemap::Active() = previous;
        throw;
    }
    detail::RefRemap::Active() = previous;

    // References into the original hierarchy now point at the copies; others stay.
    std::unordered_map<const detail::Life*, Object*> copies;
    // Keyed by the original's life record, this covers nodes and components alike. Rebinding comes
    // before EndBuild so that OnCreate already meets references into the copy.
    for (const auto& [from, to] : map) copies[from->life().get()] = to;
    for (const auto& [ref, entry] : remap.refs())
        if (auto it = copies.find(entry.from); it != copies.end()) entry.rebind(ref, it->second);

    // Local values are relative to the original's parent. A copy without a parent takes the world
    // values instead; one with a parent keeps the local values under it.
    if (!parent) {
        copy->transform.SetPosition(original.transform.position());
        copy->transform.SetRotation(original.transform.rotation());
        copy->transform.localScale = original.transform.lossyScale();
    }
    EndBuild();
    return *copy;
}

void World::BeginBuild() {
    ++buildDepth_;
}

// A Create inside a template lowers the depth from 2 to 1 and returns, so its components wake with
// the outer ones. built_ is emptied before hooks run, so a build started by a hook collects its
// own list. Components wake by node creation, then by attachment.
void World::EndBuild() {
    if (--buildDepth_ > 0) return;
    auto built = std::move(built_);
    built_.clear();
    std::vector<Component*> order;
    for (auto& r : built)
        if (Component* c = r.get()) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [](const Component* a, const Component* b) {
        const auto na = a->node().creationIndex(), nb = b->node().creationIndex();
        return na != nb ? na < nb : a->attachIndex_ < b->attachIndex_;
    });
    // Hooks may destroy what comes later in the list; Refs tell.
    std::vector<Ref<Component>> live(order.begin(), order.end());
    for (auto& r : live)
        if (Component* c = r.get()) AwakenComponent(*c);
}

void World::Attached(Component& component) {
    if (component.node_->activeInHierarchy_) List(*component.node_);
    if (buildDepth_ > 0) {
        built_.emplace_back(component);
        return;
    }
    AwakenComponent(component);
}

// Takes a component as far as its state allows and may be called repeatedly: created_ lets
// OnCreate run once, enabledActive_ lets OnEnable run once until the next disable, and
// startQueued_ prevents a second queue entry.
void World::AwakenComponent(Component& c) {
    Node& node = *c.node_;
    if (c.IsDestroying() || !node.activeInHierarchy_) return;
    if (!c.created_) {
        c.created_ = true;
        Guard(c, "OnCreate", [&] { c.OnCreate(); });
    }
    // OnCreate may have disabled the component, switched off its node or destroyed it, so all is
    // tested again. The flag is set before OnEnable so that a nested call does not run the hook
    // twice.
    if (c.enabled && !c.enabledActive_ && node.activeInHierarchy_ && !c.IsDestroying()) {
        c.enabledActive_ = true;
        Guard(c, "OnEnable", [&] { c.OnEnable(); });
    }
    if (c.enabledActive_ && !c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.emplace_back(c);
    }
}

// Before OnCreate a change needs no hook, since AwakenComponent reads `enabled` when the component
// wakes.
void World::EnabledChanged(Component& c) {
    if (!c.created_ || c.IsDestroying()) return;
    if (c.enabled) {
        AwakenComponent(c);
    } else if (c.enabledActive_) {
        c.enabledActive_ = false;
        Guard(c, "OnDisable", [&] { c.OnDisable(); });
    }
}

// Only sets flags and collects the changed nodes, so the whole subtree is consistent before
// ActiveChanged runs a hook. A child with activeSelf_ false lands in neither list when its parent
// changes, as its result stays false.
void World::RefreshActive(Node& node, bool parentActive, std::vector<Node*>& on,
                          std::vector<Node*>& off) {
    const bool active = parentActive && node.activeSelf_;
    if (active != node.activeInHierarchy_) {
        node.activeInHierarchy_ = active;
        (active ? on : off).push_back(&node);
        if (active) List(node);
    }
    for (Node* child : node.transform.children()) RefreshActive(*child, active, on, off);
}

void World::ActiveChanged(Node& node) {
    std::vector<Node*> on, off;
    const Node* parent = node.transform.parent();
    RefreshActive(node, !parent || parent->activeInHierarchy_, on, off);
    // Nodes switched on during a build wait for EndBuild. A component may then stand in built_
    // twice; the flags in AwakenComponent make the second visit do nothing.
    if (buildDepth_ > 0 && !on.empty()) {
        for (Node* n : on)
            for (auto& c : n->components_) built_.emplace_back(*c);
        on.clear();
    }
    std::vector<Ref<Component>> changed;
    for (Node* n : off)
        for (auto& c : n->components_)
            if (c->enabledActive_) changed.emplace_back(*c);
    // An earlier OnDisable in this loop may already have disabled or destroyed a later entry,
    // hence the second test.
    for (auto& r : changed)
        if (Component* c = r.get(); c && c->enabledActive_) {
            c->enabledActive_ = false;
            Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
    changed.clear();
    for (Node* n : on)
        for (auto& c : n->components_) changed.emplace_back(*c);
    for (auto& r : changed)
        if (Component* c = r.get()) AwakenComponent(*c);
}

void World::ParentChanged(Node& node) {
    const Node* parent = node.transform.parent();
    if (parent) SetScene(node, parent->sceneId_);
    ActiveChanged(node);
}

void World::SetScene(Node& node, int sceneId) {
    node.sceneId_ = sceneId;
    for (Node* child : node.transform.children()) SetScene(*child, sceneId);
}

void World::KeepAcrossScenes(Node& node) {
    // Unloading picks roots by scene and takes their subtrees along, so marking a child would not
    // keep it.
    if (node.transform.parent()) {
        engine_.log().Warning("KeepAcrossScenes only keeps root nodes; '{0}' has a parent.",
                              node.name);
        return;
    }
    // Active scene ids start at 1 and grow, so id 0 never matches in UnloadActiveScene.
    SetScene(node, kPersistentScene);
}

Node* World::Find(std::string_view name) const {
    for (const auto& n : nodes_)
        if (n->name == name && n->activeInHierarchy_ && !n->IsDestroying()) return n.get();
    return nullptr;
}

void World::MarkDestroying(Node& node) {
    node.MarkDestroying();
    for (auto& c : node.components_) c->MarkDestroying();
    for (Node* child : node.transform.children()) MarkDestroying(*child);
}

// The subtree is marked at once, so lookups and updates skip it, while hooks and memory wait for
// FlushDestroys. A second call does nothing.
void World::Destroy(Node& node) {
    if (node.IsDestroying()) return;
    MarkDestroying(node);
    destroyQueue_.emplace_back(node);
}

void World::Destroy(Node& node, float seconds) {
    if (seconds <= 0) {
        Destroy(node);
        return;
    }
    timedDestroys_.push_back({Ref<Node>(node), engine_.time().now + seconds});
}

void World::QueueDueTimedDestroys(double now) {
    std::erase_if(timedDestroys_, [&](TimedDestroy& t) {
        Node* node = t.node.get();
        if (!node) return true;
        // The tolerance absorbs rounding: a node due at 2.0 goes at 1.9999995 instead of a frame
        // later.
        if (now + 1e-6 < t.due) return false;
        Destroy(*node);
        return true;
    });
}

// Leaves the memory to FlushDestroys, so the pointers in `subtree` stay valid while hooks run.
// OnDestroy reaches only components whose OnCreate was called, after OnDisable if they were still
// enabled.
void World::DestroyNow(Node& root) {
    std::vector<Node*> subtree;
    Preorder(root, subtree);
    // Refs read null before any OnDestroy runs.
    for (Node* n : subtree) {
        n->life()->object = nullptr;
        for (auto& c : n->components_) c->life()->object = nullptr;
    }
    for (Node* n : subtree)
        for (auto& c : n->components_) {
            if (c->enabledActive_) {
                c->enabledActive_ = false;
                Guard(*c, "OnDisable", [&] { c->OnDisable(); });
            }
            if (c->created_) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
        }
    if (Node* parent = root.transform.parent_) {
        std::erase(parent->transform.children_, &root);
        root.transform.parent_ = nullptr;
    }
    for (Node* n : subtree) n->dead_ = true;
    freed_.insert(freed_.end(), subtree.begin(), subtree.end());
}

void World::FlushDestroys() {
    // Hooks may queue more nodes, so this repeats until none are left.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : queue)
            if (Node* n = r.get()) DestroyNow(*n);
    }
    if (freed_.empty()) return;
    // Both lists are in creation order.
    std::sort(freed_.begin(), freed_.end(), [](const Node* a, const Node* b) {
        return a->creationIndex_ < b->creationIndex_;
    });
    freed_.erase(std::unique(freed_.begin(), freed_.end()), freed_.end());
    // RemoveInOrder would stall on a node that is not in ticking_, so only listed ones are passed.
    // ticking_ goes first, while the nodes exist; removal from nodes_ frees them.
    std::vector<Node*> listed;
    for (Node* n : freed_)
        if (n->listed_) listed.push_back(n);
    RemoveInOrder(ticking_, listed, [](Node* n) { return n; });
    RemoveInOrder(nodes_, freed_, [](const std::unique_ptr<Node>& n) { return n.get(); });
    freed_.clear();
}

// Destroying the roots is enough, as their subtrees go with them. The first unload moves the
// active id from 1 to 2.
void World::UnloadActiveScene() {
    for (const auto& n : nodes_)
        if (!n->transform.parent() && n->sceneId_ == activeScene_) Destroy(*n);
    FlushDestroys();
    activeScene_ = nextScene_++;
}

void World::DestroyAll() {
    // Hooks may make new nodes while the last ones go; give up after a few rounds.
    for (int round = 0; round < 8 && !nodes_.empty(); ++round) {
        std::vector<Node*> roots;
        for (const auto& n : nodes_)
            if (!n->transform.parent()) roots.push_back(n.get());
        for (Node* n : roots) Destroy(*n);
        FlushDestroys();
    }
    startQueue_.clear();
    timedDestroys_.clear();
    built_.clear();
}

// Components that wake during an OnStart land in the emptied startQueue_ and wait for the next
// call.
void World::RunStarts() {
    auto queue = std::move(startQueue_);
    startQueue_.clear();
    std::vector<Component*> order;
    for (auto& r : queue)
        if (Component* c = r.get()) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [](const Component* a, const Component* b) {
        const auto na = a->node().creationIndex(), nb = b->node().creationIndex();
        return na != nb ? na < nb : a->attachIndex_ < b->attachIndex_;
    });
    std::vector<Ref<Component>> live(order.begin(), order.end());
    for (auto& r : live) {
        Component* c = r.get();
        if (!c) continue;
        // Cleared even when the start is skipped, so a component disabled before its start is
        // queued again when next enabled.
        c->startQueued_ = false;
        if (c->started_ || c->IsDestroying() || !c->enabledActive_) continue;
        c->started_ = true;
        Guard(*c, "OnStart", [&] { c->OnStart(); });
    }
}

void World::RunUpdates() {
    RunEveryFrame(&Component::Update, &Component::quietUpdate_, &Node::quietUpdates_, "Update");
}

void World::RunLateUpdates() {
    RunEveryFrame(&Component::LateUpdate, &Component::quietLateUpdate_, &Node::quietLateUpdates_,
                  "LateUpdate");
}

void World::RunEveryFrame(void (Component::*hook)(), bool Component::*quietHook,
                          uint64_t Node::*quietPlaces, const char* operation) {
    // Nodes and components added during the pass wait for the next frame.
    const unsigned long long newest = nextCreation_;
    for (passAt_ = 0; passAt_ < ticking_.size(); ++passAt_) {
        Node* n = ticking_[passAt_];
        // ticking_ is sorted by creation, so no older node can follow this one.
        if (n->creationIndex_ >= newest) break;
        if (!n->activeInHierarchy_ || n->IsDestroying()) {
            idle_.push_back(n);
            continue;
        }
        const size_t components = n->components_.size();
        // A node turns idle only when both hooks of every component are quiet. If a place is known
        // quiet for Update but not yet for LateUpdate, its bit is missing here and the node stays.
        const uint64_t bothQuiet = n->quietUpdates_ & n->quietLateUpdates_;
        bool quiet = true;
        for (size_t j = 0; j < components; ++j) {
            const uint64_t place = Node::Place(j);
            // A component known to have the base's hook is not called again, nor read.
            if (n->*quietPlaces & place) {
                quiet = quiet && (bothQuiet & place);
                continue;
            }
            Component* c = n->components_[j].get();
            if (!(c->*quietHook) && c->started_ && c->enabledActive_ && !c->IsDestroying())
                Guard(*c, operation, [&] { (c->*hook)(); });
            // Read after the call, so a flag set during it counts at once; later passes skip the
            // component by its bit.
            if (c->*quietHook) n->*quietPlaces |= place;
            quiet = quiet && c->quietUpdate_ && c->quietLateUpdate_;
        }
        if (quiet) idle_.push_back(n);
    }
    passAt_ = kNoPass;
    UnlistIdle();
}

void World::ReportFailure(const Component& c, std::string_view operation, const char* what) {
    engine_.log().Error("{0}.{1} on '{2}' threw: {3}", c.TypeName(), operation, c.node().name,
                        what);
}

}  // namespace engine
