// platform/ui/Button.h — a control that raises its click event when pressed and released.
#pragma once
#include <memory>

#include "platform/ui/Event.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"

namespace ui {

class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;

    // What a click does; also for code that presses the button on the player's behalf.
    void Press();

    void OnPointerClick(PointerEventData& eventData) override;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Button>(*this);
    }
};

}  // namespace ui
