/*
 * Requires both the control's own flag and its canvas groups' consent.
 */
#include "platform/ui/Selectable.h"

#include "platform/ui/CanvasGroup.h"

namespace ui {

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::AllowsInteraction(node());
}

}  // namespace ui
