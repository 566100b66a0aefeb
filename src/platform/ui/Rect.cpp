/*
 * Converts points between the screen and a node's local space through the chain of transforms
 * below its canvas. ScreenToLocal walks that chain from the canvas down, undoing each transform;
 * CentreOnScreen walks it upwards, applying them. The canvas node's own transform is left to the
 * Canvas conversions.
 */
#include "platform/ui/Rect.h"

#include <cmath>
#include <vector>

#include "platform/engine/Node.h"
#include "platform/ui/Canvas.h"

namespace ui {

Vector3 Rect::localPosition() const {
    return transform().localPosition;
}

void Rect::SetLocalPosition(Vector3 position) {
    transform().localPosition = position;
}

bool Rect::ContainsLocal(Vector3 local) const {
    return std::abs(local.x) <= size.x * 0.5f && std::abs(local.y) <= size.y * 0.5f;
}

Vector3 Rect::ParentToLocal(const engine::Transform& t, Vector3 point) {
    // Undoes position, then rotation, then scale, the reverse of CentreOnScreen. With position x
    // 10, scale 2 and no rotation, parent x 14 becomes (14 - 10) / 2 = 2.
    const Vector3 p = engine::RotateZ(point - t.localPosition, -t.localRotation);
    // An axis scaled to zero has no inverse; it yields 0 instead of infinity or NaN.
    auto safe = [](float v, float s) { return s == 0 ? 0.0f : v / s; };
    return {safe(p.x, t.localScale.x), safe(p.y, t.localScale.y), safe(p.z, t.localScale.z)};
}

Canvas* Rect::canvas() const {
    Canvas* found = nullptr;
    for (const engine::Node* at = &node(); at; at = at->transform.parent())
        if (auto* c = at->Get<Canvas>()) found = c;
    return found;
}

std::optional<Vector3> Rect::ScreenToLocal(Vector2 screen) const {
    const Canvas* c = canvas();
    if (!c) return std::nullopt;
    auto point = c->ScreenToCanvas(screen);
    if (!point) return std::nullopt;
    std::vector<const engine::Node*> chain;
    // The walk needs no null check, since canvas() found this node among the same ancestors.
    for (const engine::Node* at = &node(); at != &c->node(); at = at->transform.parent())
        chain.push_back(at);
    // Gathered from the node upwards, so read backwards: each step needs a point already in its
    // parent's space.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        *point = ParentToLocal((*it)->transform, *point);
    return point;
}

std::optional<Vector2> Rect::CentreOnScreen() const {
    const Canvas* c = canvas();
    if (!c) return std::nullopt;
    Vector3 point;
    for (const engine::Node* at = &node(); at != &c->node(); at = at->transform.parent()) {
        const auto& t = at->transform;
        point = engine::RotateZ(Vector3::Scale(point, t.localScale), t.localRotation) + t.localPosition;
    }
    return c->CanvasToScreen(point);
}

}  // namespace ui
