/*
 * Flips the state on a click if interactable; SetIsOn stores it before notifying, so handlers can
 * read it.
 */
#include "platform/ui/Toggle.h"

namespace ui {

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace ui
