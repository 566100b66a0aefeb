#include "units/SheepBehaviour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "match/AnimalType.h"

namespace {
constexpr int kFirstBonusLevel = 3;
}

void SheepBehaviour::ApplyLevelHealth() {
    if (level < kFirstBonusLevel || !animalData) return;
    // Wide enough for any level; the top of int is as strong as a sheep gets.
    const int64_t wide =
        static_cast<int64_t>(animalData->hp_animal) + 2 * static_cast<int64_t>(level) - 4;
    const int hp = static_cast<int>(std::min<int64_t>(wide, std::numeric_limits<int>::max()));
    currHp = hp;
    ogHp = hp;
}

void SheepBehaviour::Setup(int direction, int level) {
    EntityBaseBehaviour::Setup(direction, level);
    ApplyLevelHealth();
}

void SheepBehaviour::OnStartServer() {
    EntityBaseBehaviour::OnStartServer();
    ApplyLevelHealth();
}

void SheepBehaviour::OnEncounterEnemy(EntityBaseBehaviour& enemy) {
    // The host-side unit resolves every meeting; this side sends nothing, not even a fight call.
    if (direction <= 0) return;
    const bool dragon = enemy.animalData && std::find(dragonTypes.begin(), dragonTypes.end(),
                                                      enemy.animalData) != dragonTypes.end();
    if (!dragon) {
        EntityBaseBehaviour::OnEncounterEnemy(enemy);
        return;
    }
    // The dragon's own rule seen from the other side: the same result for the pair.
    ogHp = currHp;
    const int enemyHp = enemy.currHp;
    OnTakeDamage(2 * enemyHp);
    enemy.OnTakeDamage(static_cast<int>(std::floor(ogHp / 2.0)));
}
