/*
 * Writes the two health totals to their labels as decimal text, skipping a label that is unset.
 */
#include "match/HealthUI.h"

#include <string>

void HealthUI::OnCreate() {
    instance = this;
}

void HealthUI::UpdateUI(int32_t newPlayerHealth, int32_t newEnemyHealth) {
    if (playerHealth) playerHealth->text = std::to_string(newPlayerHealth);
    if (enemyHealth) enemyHealth->text = std::to_string(newEnemyHealth);
}
