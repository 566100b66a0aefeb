#include "screens/HpToggle.h"

#include "platform/ui/Toggle.h"

void HpToggle::OnValueChanged(bool newCheck) {
    (void)newCheck;  // the toggle's own state is the one to follow
    if (toggle) showHp = toggle->isOn();
}
