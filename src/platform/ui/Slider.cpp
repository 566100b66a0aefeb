/*
 * Turns a pointer position into a value: press and drag both map the screen point into the Rect,
 * and SetValue clamps and stores it before notifying. A pointer past either end therefore holds
 * the value at 0 or 1.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Node.h"
#include "platform/ui/Rect.h"

namespace ui {

float Slider::Clamp(float value) {
    // NaN becomes 0, because std::clamp would let it through and it would never compare equal in
    // SetValue.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

void Slider::SetValue(float value) {
    const float clamped = Clamp(value);
    if (clamped == value_) return;
    value_ = clamped;
    onValueChanged.Invoke(value_);
}

void Slider::SetFromPointer(const PointerEventData& eventData) {
    if (!IsInteractable()) return;
    const Rect* rect = node().Get<Rect>();
    if (!rect || rect->size.x <= 0) return;
    const auto local = rect->ScreenToLocal(eventData.position);
    if (!local) return;
    // Local x is measured from the centre, hence the half: at width 200, x = 50 gives 50 / 200 +
    // 0.5 = 0.75.
    SetValue(local->x / rect->size.x + 0.5f);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    SetFromPointer(eventData);
}

void Slider::OnDrag(PointerEventData& eventData) {
    SetFromPointer(eventData);
}

}  // namespace ui
