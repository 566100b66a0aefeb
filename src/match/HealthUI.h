// match/HealthUI.h — the two health numbers of a match, on each copy: this copy's own player's
// and the other player's.
#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Label.h"

class HealthUI : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<HealthUI>> instance;

    engine::Ref<ui::Label> playerHealth;  // this copy's own player
    engine::Ref<ui::Label> enemyHealth;   // the other player

    // Plain decimal numbers; the caller has decided which value is this copy's own.
    void UpdateUI(int32_t newPlayerHealth, int32_t newEnemyHealth);

protected:
    void OnCreate() override;
};
