/*
 * Converts between local and world space by walking the parent links, and edits the hierarchy.
 * World values are worked out from the local ones on every call, so changing a local field moves
 * the whole subtree. A node's parent_ and its parent's children_ must change together.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Node.h"
#include "platform/engine/World.h"

namespace engine {

Node* Transform::GetChild(int index) const {
    return index >= 0 && index < childCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

Node& Transform::root() const {
    Node* at = &node_;
    while (at->transform.parent_) at = at->transform.parent_;
    return *at;
}

// A node counts as a child of itself, which also makes SetParent refuse the node as its own
// parent.
bool Transform::IsChildOf(const Node& ancestor) const {
    for (const Node* at = &node_; at; at = at->transform.parent_)
        if (at == &ancestor) return true;
    return false;
}

// Scale, then rotate, then move, then the same in each parent. With scale 2, no rotation and
// position (5, 0, 0), local (1, 0, 0) becomes (7, 0, 0).
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 p = RotateZ(Vector3::Scale(local, localScale), localRotation) + localPosition;
    return parent_ ? parent_->transform.TransformPoint(p) : p;
}

// Undoes TransformPoint in the opposite order, outermost parent first. An axis with zero scale
// can't be undone and gives 0.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 p = parent_ ? parent_->transform.InverseTransformPoint(world) : world;
    p = RotateZ(p - localPosition, -localRotation);
    auto safe = [](float v, float s) { return s == 0 ? 0.0f : v / s; };
    return {safe(p.x, localScale.x), safe(p.y, localScale.y), safe(p.z, localScale.z)};
}

Vector3 Transform::position() const {
    return parent_ ? parent_->transform.TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vector3 world) {
    localPosition = parent_ ? parent_->transform.InverseTransformPoint(world) : world;
}

float Transform::rotation() const {
    return parent_ ? parent_->transform.rotation() + localRotation : localRotation;
}

void Transform::SetRotation(float worldDegrees) {
    localRotation = parent_ ? worldDegrees - parent_->transform.rotation() : worldDegrees;
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->transform.lossyScale(), localScale) : localScale;
}

void Transform::SetParent(Node* parent, bool keepWorldPosition) {
    if (parent == parent_) return;
    if (parent && parent->transform.IsChildOf(node_)) return;  // no cycles
    // Read before relinking, because all three depend on the old parent.
    const Vector3 worldPos = position();
    const float worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    if (parent_) std::erase(parent_->transform.children_, &node_);
    parent_ = parent;
    if (parent_) parent_->transform.children_.push_back(&node_);
    if (keepWorldPosition) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const Vector3 ps = parent_ ? parent_->transform.lossyScale() : Vector3::one();
        auto safe = [](float v, float s) { return s == 0 ? 0.0f : v / s; };
        // World scale 2 under a parent scaled 4 needs a local scale of 0.5.
        localScale = {safe(worldScale.x, ps.x), safe(worldScale.y, ps.y), safe(worldScale.z, ps.z)};
    }
    node_.world().ParentChanged(node_);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->transform.children_;
    return static_cast<int>(std::find(s.begin(), s.end(), &node_) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->transform.children_;
    // Removed first, so `index` counts among the other siblings: moving A to 1 in A, B, C gives B,
    // A, C.
    std::erase(s, &node_);
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, &node_);
}

void Transform::SetAsLastSibling() {
    // Relies on the clamp in SetSiblingIndex to land at the end.
    SetSiblingIndex(1 << 30);
}

}  // namespace engine
