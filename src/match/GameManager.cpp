/*
 * Runs the match rules on the host: creates units, takes a unit's remaining hit points off the
 * base it reaches, drains both sides once the match clock has run down, and settles the winner.
 * Health changes and results go out as client calls through the host's own player object; when
 * there is none, the state still changes and only a warning is logged. EndMatch sets hasEnded,
 * which stops the clock, further base damage and later forfeits. A joining copy decides an ending
 * here only in OpponentLost, when it has no host to hear it from.
 */
#include "match/GameManager.h"

#include "lobby/TransportManager.h"
#include "match/AnimalType.h"
#include "match/GridManager.h"
#include "match/InventoryManager.h"
#include "match/PlayerController.h"
#include "match/TutorialPlayer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Template.h"
#include "platform/engine/Time.h"
#include "platform/net/Guards.h"
#include "platform/net/Network.h"
#include "screens/EndScreenManager.h"
#include "units/BullBehaviour.h"
#include "units/EntityBaseBehaviour.h"

#include <algorithm>

namespace {
// Camera target for endings without a base contact: drains and forfeits.
constexpr Vector3 kWorldOrigin{0, 0, 0};
}

// Neither health total is set here, and listeners already in onEntitySpawn stay subscribed.
// createdAt_ is the zero point of the elapsed time that AcceptJoinerSpawn hands to the check.
void GameManager::OnCreate() {
    instance = this;
    hasEnded = false;
    currTime = 0;
    lifeLostInterval = 0;
    entities.clear();
    createdAt_ = engine::Time::now();
}

bool GameManager::AcceptJoinerSpawn(int sender, int entityID, Vector3& position, int level) {
    const GridManager* board = GridManager::instance.Get().get();
    // Learning waits for a spawn request and is tried again on the next one as long as no hand has
    // been found.
    if (!joinerSpawns_.learned()) {
        // The host's own hand holds the same deal data as the joining copy's.
        const InventoryManager* hand = InventoryManager::m_instance.Get().get();
        if (hand) {
            const SpawnCheck::Deals deals{hand->base_animal_types, hand->firstDealDelay,
                                          hand->spawn_interval};
            joinerSpawns_.Learn(animalTypes, deals);
        }
    }
    // An empty string means the spawn is accepted; any text is the reason that gets logged.
    std::string why;
    if (!board || !joinerSpawns_.learned())
        why = "no match with a hand is running";
    else
        why = joinerSpawns_.Check(sender, entityID, position, level,
                                  engine::Time::now() - createdAt_, *board);
    if (why.empty()) return true;
    joinerSpawns_.LogRefusal(engine().log(), sender, why, engine::Time::realNow());
    return false;
}

engine::Ref<engine::Node> GameManager::SpawnEntity(int entityID, Vector3 position, int dir, int level) {
    if (!net::RequireServer("GameManager.SpawnEntity")) return nullptr;
    engine().log().Info("{0}, {1}, {2}, {3}", entityID, position, dir, level);
    // The negative test comes first because the cast would turn -1 into a huge index. With four
    // kinds, ids 0 to 3 pass unless their slot is empty.
    if (entityID < 0 || static_cast<size_t>(entityID) >= animalTypes.size() || !animalTypes[entityID])
        return nullptr;

    const engine::Template* prefab = animalTypes[entityID]->PrefabToSpawn();
    if (!prefab) {
        engine().log().Error("GameManager.SpawnEntity: kind {0} has no unit template", entityID);
        return nullptr;
    }
    engine::Node& node = engine().Create(*prefab, position, 0);
    auto* unit = node.Get<EntityBaseBehaviour>();
    if (!unit) {
        engine().log().Error("GameManager.SpawnEntity: the template of kind {0} carries no unit", entityID);
        engine().Destroy(node);
        return nullptr;
    }
    unit->Setup(dir, level);

    const std::shared_ptr<AnimalType> kind = unit->GetData();
    // A unit that does not move keeps its cell, so the cell under its position is announced as
    // occupied, along with the host player's net id.
    if (kind && kind->Speed() <= 0) {
        GridManager* board = GridManager::instance.Get().get();
        PlayerController* caller = Caller("GameManager.SpawnEntity");
        if (board && caller)
            caller->SendClientCall<&PlayerController::RegisterStationaryObject>(
                board->GetGridCoordinate(position), caller->GetNetId());
    }
    // Listed first, so the unit is already in entities when the listeners run.
    entities.emplace_back(unit);
    net::Network::Current().server().Spawn(node);
    RaiseEntitySpawn(*unit);
    return engine::Ref<engine::Node>(node);
}

// Direction 1 marks a unit attacking the joining player's base; any other direction hits the
// host's. A base with 30 health reached by a unit with 40 hit points goes to -10, is set to 0, and
// the match ends with the camera at the contact point.
void GameManager::ReachedSpawn(EntityBaseBehaviour& entity) {
    if (!net::RequireServer("GameManager.ReachedSpawn")) return;
    // A unit already on its way out (died in this contact step, or touched a base twice) has
    // dealt all it will deal.
    if (entity.IsDestroying()) return;

    if (auto* bull = dynamic_cast<BullBehaviour*>(&entity); bull && (!bull->GetHasJumped() || bull->GetIsJumping()))
        bull->RemoveJump();  // restores its hit points before they are dealt

    // Taken now because the camera and the poof both need it and the node is destroyed at the end.
    const Vector3 position = entity.transform().position();
    // After the end a contact costs no health, but the unit is still removed with its poof.
    if (!hasEnded) {
        if (entity.GetDirection() == 1) {
            playerTwoHealth -= entity.GetHealth();
            if (TransportManager::InTutorial()) {
                TutorialPlayer* tutorial = TutorialPlayer::instance.Get().get();
                if (tutorial && !tutorial->waitingForAttack) tutorial->TakeDamageTutorialComplete();
            }
            if (playerTwoHealth <= 0) {
                playerTwoHealth = 0;
                EndMatch(true, position);
            }
        } else {
            playerOneHealth -= entity.GetHealth();
            if (playerOneHealth <= 0) {
                playerOneHealth = 0;
                EndMatch(false, position);
            }
        }
        // Sent after the clamp, so the labels are not given a negative total.
        SendHealthUpdate();
    }

    std::erase(entities, engine::Ref<EntityBaseBehaviour>(entity));
    if (PlayerController* caller = Caller("GameManager.ReachedSpawn"))
        caller->SendClientCall<&PlayerController::SpawnPoof>(position);
    net::Network::Current().server().Destroy(entity.node());
}

// Whoever gives up drops to 0 health. The hasEnded test keeps a second forfeit from sending
// another result.
void GameManager::Forfeit(bool isServer) {
    if (!net::RequireServer("GameManager.Forfeit")) return;
    if (hasEnded) return;
    // The labels keep their last values: no health update goes out.
    if (isServer) {
        playerOneHealth = 0;
        EndMatch(false, kWorldOrigin);
    } else {
        playerTwoHealth = 0;
        EndMatch(true, kWorldOrigin);
    }
}

void GameManager::OpponentLost() {
    if (hasEnded) return;
    engine().log().Info("The opponent has gone: the match ends as its forfeit");
    if (net::ServerActive()) {
        Forfeit(false);
        return;
    }
    // Set before the screen opens, so another call returns at the top and
    // TransportManager::HostGone takes its way back to the title instead of coming here.
    hasEnded = true;
    if (EndScreenManager* screen = EndScreenManager::instance.Get().get())
        screen->ShowEndScreen(true, kWorldOrigin);
    if (PlayerController* own = PlayerController::localPlayer.Get().get())
        own->PlayResultClip(true);
}

// Listeners without an owner or callback are dropped first; the rest are called from a copy, since
// subscribing during the loop could reallocate the original vector.
void GameManager::RaiseEntitySpawn(EntityBaseBehaviour& entity) {
    std::erase_if(onEntitySpawn, [](const EntitySpawnListener& l) { return !l.owner || !l.callback; });
    // A listener may subscribe others (a new cow); they hear the next spawn, not this one.
    const std::vector<EntitySpawnListener> listeners = onEntitySpawn;
    // The owner is tested again because an earlier listener in this same loop may have destroyed
    // it.
    for (const auto& listener : listeners)
        if (listener.owner) listener.callback(entity);
}

// Two timers run one after the other: currTime up to the first drain, then lifeLostInterval
// between drains. The step runs on the frame after the interval reaches 1: with 0.25 s frames it
// gets there on the fourth frame and the fifth drains, so steps lie 1.25 s apart.
void GameManager::Update() {
    if (!net::ServerActive() || hasEnded) return;
    const float dt = engine::Time::delta();
    if (currTime < timeBeforeLifeLost) {
        currTime += dt;
    } else if (lifeLostInterval < 1) {
        lifeLostInterval += dt;
    } else {
        DrainStep();
    }
}

void GameManager::DrainStep() {
    --playerOneHealth;
    --playerTwoHealth;
    // Both at none in one step: the joining player is tested first, so the host wins.
    if (playerTwoHealth <= 0) {
        playerTwoHealth = 0;
        EndMatch(true, kWorldOrigin);
    } else if (playerOneHealth <= 0) {
        playerOneHealth = 0;
        EndMatch(false, kWorldOrigin);
    }
    // Only the host-win branch can leave the host's total below 0; the other branch has already
    // set it.
    if (playerOneHealth < 0) playerOneHealth = 0;
    lifeLostInterval = 0;  // the time beyond the second is dropped
    SendHealthUpdate();
}

// Does not test hasEnded itself, so callers must, or a second result would go out. The flag is set
// even when there is no player object to send through.
void GameManager::EndMatch(bool isHostWin, Vector3 cameraPosition) {
    if (PlayerController* caller = Caller("GameManager.Result"))
        caller->SendClientCall<&PlayerController::Result>(isHostWin, cameraPosition);
    hasEnded = true;
}

void GameManager::SendHealthUpdate() {
    if (PlayerController* caller = Caller("GameManager.UpdateHealthUI"))
        caller->SendClientCall<&PlayerController::UpdateHealthUI>(playerOneHealth, playerTwoHealth);
}

// The operation name only labels the warning. Callers must handle null, which means the message is
// skipped.
PlayerController* GameManager::Caller(const char* operation) {
    PlayerController* caller = PlayerController::localPlayer.Get().get();
    if (!caller) engine().log().Warning("{0}: no own player object to send through", operation);
    return caller;
}
