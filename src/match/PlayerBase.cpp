#include "match/PlayerBase.h"

#include "match/GameManager.h"
#include "match/PlayerController.h"
#include "platform/engine/Node.h"
#include "platform/engine/Trigger.h"
#include "units/EntityBaseBehaviour.h"

void PlayerBase::OnContactBegin(engine::Trigger& other) {
    // Only the host referees; a copy without its own player object yet cannot tell.
    PlayerController* local = PlayerController::localPlayer.Get().get();
    if (!local || !local->isServer()) return;
    auto* unit = other.node().Get<EntityBaseBehaviour>();
    if (!unit || unit->GetDirection() == direction) return;
    if (GameManager* referee = GameManager::instance.Get().get()) referee->ReachedSpawn(*unit);
}
