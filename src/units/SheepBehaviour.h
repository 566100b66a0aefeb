// units/SheepBehaviour.h — the sheep: more hit points from level 3 on, and the counterpart of the
// dragon's exchange against the kinds it lists.
#pragma once
#include <memory>
#include <vector>

#include "units/EntityBaseBehaviour.h"

class SheepBehaviour : public EntityBaseBehaviour {
public:
    // The kinds its special exchange applies to, recognised by reference; usually empty.
    std::vector<std::shared_ptr<AnimalType>> dragonTypes;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<SheepBehaviour>(*this);
    }

    void Setup(int direction, int level) override;
    // The base's start, then the level bonus again, so the spawned sheep carries it.
    void OnStartServer() override;

protected:
    // Host side against a listed kind: loses twice the enemy's hit points, deals half its own.
    void OnEncounterEnemy(EntityBaseBehaviour& enemy) override;

private:
    // Level 3 and up: the kind's hit points + 2 * level - 4.
    void ApplyLevelHealth();
};
