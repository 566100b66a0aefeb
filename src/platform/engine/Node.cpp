/*
 * Keeps a node's active flag and components, reports changes to the world it belongs to, and looks
 * up children by path. Routines go to the engine's scheduler, reached through that world.
 */
#include "platform/engine/Node.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/World.h"

namespace engine {

Node::Node(World& world, std::string name_)
    : name(std::move(name_)), transform(*this), world_(world) {}

Node::~Node() = default;

Engine& Node::engine() const {
    return world_.engine();
}

void Node::SetActive(bool active) {
    // Only a real change reaches the world.
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    world_.ActiveChanged(*this);
}

void Node::Attach(std::unique_ptr<Component> component) {
    component->node_ = this;
    // Node and index are set before Attached, so the world receives a component that knows its
    // place.
    component->attachIndex_ = nextAttachIndex_++;
    Component& added = *component;
    components_.push_back(std::move(component));
    world_.Attached(added);
}

RoutineHandle Node::StartRoutine(Routine routine) {
    return engine().scheduler().Start(std::move(routine), *this, nullptr);
}

Node* Node::FindChild(std::string_view path) const {
    const Node* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        // Skipping children being destroyed lets a replacement of the same name be found.
        for (Node* child : at->transform.children())
            if (child->name == part && !child->IsDestroying()) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path gives null, not this node.
    return at == this ? nullptr : const_cast<Node*>(at);
}

}  // namespace engine
