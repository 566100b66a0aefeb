// platform/engine/Camera.h — an orthographic camera; the scene's main camera shows the board.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

// Screen points are in pixels with the origin at the bottom left, y up; the camera's node stands
// at the centre of the view.
class Camera : public Component {
public:
    float orthographicSize = 5;  // half the view's height in world units
    bool isMain = true;

    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // World units per screen pixel.
    float UnitsPerPixel() const;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Camera>(*this); }
};

}  // namespace engine
