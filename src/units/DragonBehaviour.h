// units/DragonBehaviour.h — the dragon: it hatches its side's eggs when deployed, and has its own
// exchange against the sheep ball.
#pragma once
#include <memory>

#include "units/EntityBaseBehaviour.h"

class DragonBehaviour : public EntityBaseBehaviour {
public:
    // The kind its special exchange applies to, recognised by entity id.
    std::shared_ptr<AnimalType> cottonBallOfSheeps;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<DragonBehaviour>(*this);
    }

    // Also forces every egg of its side on the board to hatch.
    void Setup(int direction, int level) override;

protected:
    // Host side against the ball: loses half the ball's hit points and deals twice its own.
    void OnEncounterEnemy(EntityBaseBehaviour& enemy) override;
};
