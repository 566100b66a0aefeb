/*
 * Compares the node's height with last frame's and sets the sign of the picture's horizontal
 * scale.
 */
#include "content/FacesItsWay.h"

#include <cmath>

#include "platform/engine/Node.h"

namespace {
constexpr float kMoved = 1e-4f;  // world units a frame that count as walking
}

void FacesItsWay::LateUpdate() {
    const float y = transform().position().y;
    // A move of 1e-4 or less keeps the earlier facing.
    if (!lastY_) opponents_ = y > 0;
    else if (std::abs(y - *lastY_) > kMoved) opponents_ = y < *lastY_;
    lastY_ = y;
    if (!picture) return;
    float& x = picture->transform.localScale.x;
    x = opponents_ ? -std::abs(x) : std::abs(x);
}
