// platform/ui/Selectable.h — what the controls share: whether they respond, and taking the press.
#pragma once
#include "platform/engine/Component.h"
#include "platform/ui/EventHandlers.h"

namespace ui {

// A control responds to the player only while its own flag is set and every canvas group above
// it is interactable. Setting its value from code works either way. A control takes the press
// itself, so a press handler on a panel around it never steals its click.
class Selectable : public engine::Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable = true;

    bool IsInteractable() const;

    void OnPointerDown(PointerEventData&) override {}
    void OnPointerUp(PointerEventData&) override {}

protected:
    Selectable() = default;
};

}  // namespace ui
