/*
 * Turns a circle's offset and radius and its node's transform into a world-space circle with its
 * bounding square.
 */
#include "platform/engine/CircleTrigger.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Node.h"

namespace engine {

WorldShape CircleTrigger::Shape() const {
    const Transform& t = transform();
    const Vector3 scale = t.lossyScale();
    WorldShape s;
    s.kind = WorldShape::Kind::Circle;
    s.centre = Vector2(t.TransformPoint(Vector3(offset)));
    // Absolute values keep mirrored nodes positive: radius 0.5 under scale (2, -3) becomes 1.5.
    s.radius = std::fabs(radius) * std::max(std::fabs(scale.x), std::fabs(scale.y));
    s.minX = s.centre.x - s.radius, s.maxX = s.centre.x + s.radius;
    s.minY = s.centre.y - s.radius, s.maxY = s.centre.y + s.radius;
    return s;
}

}  // namespace engine
