/*
 * Turns a box's offset and size and its node's transform into one world-space shape with upright
 * bounds, which the contact sweep compares first.
 */
#include "platform/engine/BoxTrigger.h"

#include <cmath>

#include "platform/engine/Node.h"

namespace engine {

WorldShape BoxTrigger::Shape() const {
    const Transform& t = transform();
    const Vector3 scale = t.lossyScale();
    WorldShape s;
    s.kind = WorldShape::Kind::Box;
    s.centre = Vector2(t.TransformPoint(Vector3(offset)));
    s.half = {std::fabs(size.x * scale.x) * 0.5f, std::fabs(size.y * scale.y) * 0.5f};
    s.rotation = t.rotation();
    // The upright bounds of a turned box need its projected half sizes: halves 1 and 0.5 turned 90
    // degrees give ex 0.5 and ey 1.
    float ex = s.half.x, ey = s.half.y;
    if (s.rotation != 0) {
        const float r = s.rotation * 3.14159265358979323846f / 180.0f;
        const float c = std::fabs(std::cos(r)), n = std::fabs(std::sin(r));
        ex = s.half.x * c + s.half.y * n;
        ey = s.half.x * n + s.half.y * c;
    }
    s.minX = s.centre.x - ex, s.maxX = s.centre.x + ex;
    s.minY = s.centre.y - ey, s.maxY = s.centre.y + ey;
    return s;
}

}  // namespace engine
