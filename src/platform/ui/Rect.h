// platform/ui/Rect.h — the area a UI node covers: its size about its node's position.
#pragma once
#include <memory>
#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

class Canvas;

// The node's Transform holds the local position (the rectangle's centre: the pivot is always the
// centre), rotation and scale; the Rect adds the size, in the units of its canvas.
class Rect : public engine::Component {
public:
    Rect() = default;
    explicit Rect(Vector2 size_) : size(size_) {}

    Vector2 size;

    Vector3 localPosition() const;
    void SetLocalPosition(Vector3 position);

    // Whether a point in this node's local space lies inside (edges included).
    bool ContainsLocal(Vector3 local) const;

    // The canvas this node is drawn on: the outermost Canvas among it and its ancestors.
    Canvas* canvas() const;
    // A screen point in this node's local space; none when the node is on no canvas.
    std::optional<Vector3> ScreenToLocal(Vector2 screen) const;
    // The screen point of this rectangle's centre (what a test or the headless driver presses).
    std::optional<Vector2> CentreOnScreen() const;

    // A point in a node's parent space, in that node's own space.
    static Vector3 ParentToLocal(const engine::Transform& transform, Vector3 point);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Rect>(*this);
    }
};

}  // namespace ui
