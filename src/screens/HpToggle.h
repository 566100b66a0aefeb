// screens/HpToggle.h — the switch of the units' hit-point bars, for the rest of the program run.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"

class HpToggle : public engine::Component {
public:
    // Off at start and never stored; read by every unit every frame.
    static inline engine::PerCopy<bool> showHp{false};
};
