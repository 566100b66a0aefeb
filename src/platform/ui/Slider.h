// platform/ui/Slider.h — a horizontal control for a value from 0 to 1.
#pragma once
#include <memory>

#include "platform/ui/Event.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"

namespace ui {

// Pressing or dragging on the slider's Rect sets the value from the pointer's place, left end 0,
// right end 1.
class Slider : public Selectable, public IDragHandler {
public:
    Slider() = default;
    explicit Slider(float value) : value_(Clamp(value)) {}

    Event<float> onValueChanged;

    float value() const { return value_; }
    // Clamped to [0, 1]; the event is raised only when the value changes.
    void SetValue(float value);
    void SetValueWithoutNotify(float value) { value_ = Clamp(value); }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Slider>(*this);
    }

private:
    static float Clamp(float value);
    void SetFromPointer(const PointerEventData& eventData);

    float value_ = 0;
};

}  // namespace ui
