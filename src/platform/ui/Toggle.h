// platform/ui/Toggle.h — an on/off switch.
#pragma once
#include <memory>

#include "platform/ui/Event.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"

namespace ui {

class Toggle : public Selectable, public IPointerClickHandler {
public:
    Toggle() = default;
    explicit Toggle(bool on) : isOn_(on) {}

    // Raised with the new state after the state has changed, so a handler reading isOn() sees it.
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Raises the event only when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }

    void OnPointerClick(PointerEventData& eventData) override;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Toggle>(*this);
    }

private:
    bool isOn_ = false;
};

}  // namespace ui
