// platform/engine/Transform.h — where a node stands: local position, z rotation and scale under
// its parent, and the hierarchy of children.
#pragma once
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

class Node;

class Transform {
public:
    explicit Transform(Node& node) : node_(node) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vector3 localPosition;
    float localRotation = 0;  // degrees about the axis facing the viewer
    Vector3 localScale{1, 1, 1};

    Node& node() const { return node_; }
    Node* parent() const { return parent_; }
    const std::vector<Node*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Node* GetChild(int index) const;
    Node& root() const;

    // Moves this node under `parent` (null: to the top of its scene) as the last child. With
    // keepWorldPosition the world position, rotation and scale stay as they are.
    void SetParent(Node* parent, bool keepWorldPosition = true);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();

    // World space.
    Vector3 position() const;
    void SetPosition(Vector3 world);
    float rotation() const;
    void SetRotation(float worldDegrees);
    Vector3 lossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    bool IsChildOf(const Node& ancestor) const;

private:
    friend class World;
    Node& node_;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
};

}  // namespace engine
