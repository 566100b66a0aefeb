#include "units/DragonBehaviour.h"

#include <cmath>

#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "units/ChickenBehaviour.h"

void DragonBehaviour::Setup(int direction, int level) {
    EntityBaseBehaviour::Setup(direction, level);
    if (!GameManager::instance) return;
    // The dragon is not listed yet; the other side's eggs are left alone.
    const auto units = GameManager::instance->entities;
    for (const auto& unit : units) {
        if (!unit || unit->GetDirection() != direction) continue;
        if (auto* chicken = dynamic_cast<ChickenBehaviour*>(unit.get())) chicken->Hatch();
    }
}

void DragonBehaviour::OnEncounterEnemy(EntityBaseBehaviour& enemy) {
    // The host-side unit resolves every meeting; this side sends nothing, not even a fight call.
    if (direction <= 0) return;
    const bool ball = cottonBallOfSheeps && enemy.animalData &&
                      enemy.animalData->entityID == cottonBallOfSheeps->entityID;
    if (!ball) {
        EntityBaseBehaviour::OnEncounterEnemy(enemy);
        return;
    }
    // Both hits come from the hit points before the exchange; no ogHp is brought up to date
    // afterwards and no fight call goes out.
    ogHp = currHp;
    const int enemyHp = enemy.currHp;
    OnTakeDamage(static_cast<int>(std::floor(enemyHp / 2.0)));
    enemy.OnTakeDamage(2 * ogHp);
}
