/*
 * Converts points between screen pixels and world units around the camera node's position, both
 * ways through one scale taken from the view height; the node's rotation plays no part.
 */
#include "platform/engine/Camera.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

namespace engine {

float Camera::UnitsPerPixel() const {
    const int h = engine().screenHeight();
    // Size 5 on a 1000 pixel high screen gives 0.01 units per pixel; a height of 0 gives 0.
    return h > 0 ? 2 * orthographicSize / static_cast<float>(h) : 0;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    const Engine& e = engine();
    const float unit = UnitsPerPixel();
    const Vector3 centre = transform().position();
    return {centre.x + (screen.x - e.screenWidth() * 0.5f) * unit,
            centre.y + (screen.y - e.screenHeight() * 0.5f) * unit, centre.z + screen.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Engine& e = engine();
    const float unit = UnitsPerPixel();
    const Vector3 centre = transform().position();
    // Without a screen height the divisions below would be by zero.
    if (unit == 0) return {};
    return {(world.x - centre.x) / unit + e.screenWidth() * 0.5f,
            (world.y - centre.y) / unit + e.screenHeight() * 0.5f, world.z - centre.z};
}

}  // namespace engine
