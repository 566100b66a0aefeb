// screens/HpToggle.h — the switch of the units' hit-point bars, for the rest of the program run.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

namespace ui {
class Toggle;
}

// A new panel's toggle shows its own authored state; only a change by the player moves the flag,
// so the bars stay as the player last chose them across scene loads and new panels.
class HpToggle : public engine::Component {
public:
    // Off at start and never stored; read by every unit every frame.
    static inline engine::PerCopy<bool> showHp{false};

    engine::Ref<ui::Toggle> toggle;  // the switch shown in the panel

    // Bound to the toggle's change event: the flag follows the toggle's state as it is now.
    void OnValueChanged(bool newCheck);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<HpToggle>(*this);
    }
};
