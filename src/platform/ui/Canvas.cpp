/*
 * Converts points between screen pixels and a canvas's own space, by plain scaling for overlays
 * and through the main camera for boards. On creation a canvas enters its engine's EventSystem,
 * which uses PointerOrder to choose the canvas to test first and ScreenToCanvas to bring the
 * pointer into it.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/EventSystem.h"

namespace ui {

void Canvas::OnCreate() {
    EventSystem::Of(engine()).AddCanvas(*this);
}

bool Canvas::IsPersistent() const {
    return node().sceneId() == engine::World::kPersistentScene;
}

std::tuple<bool, bool, int, unsigned long long> Canvas::PointerOrder() const {
    // Tuples compare from left to right, so sortOrder counts only between canvases equal in the
    // first two fields.
    return {kind == CanvasKind::Overlay, IsPersistent(), sortOrder, node().creationIndex()};
}

float Canvas::OverlayScale() const {
    const auto& e = engine();
    // The smaller ratio lets the whole reference area fit: a 2160 x 1920 screen gives min(2, 1) =
    // 1.
    return std::min(static_cast<float>(e.screenWidth()) / kReferenceWidth,
                    static_cast<float>(e.screenHeight()) / kReferenceHeight);
}

std::optional<Vector3> Canvas::ScreenToCanvas(Vector2 screen) const {
    auto& e = engine();
    if (kind == CanvasKind::Overlay) {
        const float scale = OverlayScale();
        // A screen without width or height would make the divisions below divide by zero.
        if (scale <= 0) return std::nullopt;
        // On a 540 x 960 screen the scale is 0.5, so pixel (540, 960) becomes (540, 960) units
        // from the centre.
        return Vector3((screen.x - e.screenWidth() * 0.5f) / scale,
                       (screen.y - e.screenHeight() * 0.5f) / scale, 0);
    }
    const engine::Camera* camera = e.MainCamera();
    if (!camera) return std::nullopt;
    Vector3 world = camera->ScreenToWorldPoint(Vector3(screen.x, screen.y, 0));
    // The point is put on the world plane z = 0 before it goes into the canvas's local space.
    world.z = 0;
    return transform().InverseTransformPoint(world);
}

std::optional<Vector2> Canvas::CanvasToScreen(Vector3 point) const {
    auto& e = engine();
    if (kind == CanvasKind::Overlay) {
        const float scale = OverlayScale();
        // The inverse of ScreenToCanvas; it multiplies by the scale, so zero needs no check here.
        return Vector2(point.x * scale + e.screenWidth() * 0.5f,
                       point.y * scale + e.screenHeight() * 0.5f);
    }
    const engine::Camera* camera = e.MainCamera();
    if (!camera) return std::nullopt;
    const Vector3 screen = camera->WorldToScreenPoint(transform().TransformPoint(point));
    return Vector2(screen.x, screen.y);
}

}  // namespace ui
