/*
 * Passes a pointer click on to onClick while the button is interactable.
 */
#include "platform/ui/Button.h"

namespace ui {

void Button::Press() {
    if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData&) {
    Press();
}

}  // namespace ui
