/*
 * Keeps the fill share in [0, 1]; NaN, which std::clamp would pass through, changes nothing.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace ui {

void Image::SetFillAmount(float amount) {
    if (std::isnan(amount)) return;
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

}  // namespace ui
