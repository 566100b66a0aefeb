// match/GameManager.h — the referee of a match, on the host: the kind list by entity id, the live
// units, both players' health, the match clock with its timed health drain, base contacts,
// forfeits and the result.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Node.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "match/SpawnCheck.h"

class AnimalType;
class EntityBaseBehaviour;
class PlayerController;

// One per match scene on each copy; the rules run on the host only. The joining copy keeps the
// object (units read `instance`) but runs no clock and learns everything through the calls of the
// host's own player object.
class GameManager : public engine::Component {
public:
    // A subscriber of onEntitySpawn; it is skipped (and dropped) once its owner is gone.
    struct EntitySpawnListener {
        engine::Ref<engine::Component> owner;
        std::function<void(EntityBaseBehaviour&)> callback;
    };

    static inline engine::PerCopy<engine::Ref<GameManager>> instance;

    std::vector<std::shared_ptr<AnimalType>> animalTypes;    // position = entity id
    std::vector<engine::Ref<EntityBaseBehaviour>> entities;  // the host's live units
    bool hasEnded = false;
    float timeBeforeLifeLost = 0;  // seconds from the scene's creation to the first drain
    float currTime = 0;            // match clock; stops at timeBeforeLifeLost
    float lifeLostInterval = 0;    // drain accumulator
    int32_t playerOneHealth = 0;   // the host player
    int32_t playerTwoHealth = 0;   // the joining player
    // Raised with each unit SpawnEntity creates and with each chick (before its network spawn).
    std::vector<EntitySpawnListener> onEntitySpawn;

    // Host only. Creates, sets up, lists and spawns a unit of the kind at a board-space position;
    // null when no server runs or the kind is not in the list.
    engine::Ref<engine::Node> SpawnEntity(int entityID, Vector3 position, int dir, int level);
    // Host only: a unit reached the other side's base.
    void ReachedSpawn(EntityBaseBehaviour& entity);
    // isServer: the host is the player who gives up.
    void Forfeit(bool isServer);
    // The opponent's copy is gone or can no longer be reached: the copy that stays wins as if
    // the other player had forfeited. On the host the forfeit runs as usual; a joining copy,
    // which has no host left to send it the result, runs the result itself.
    void OpponentLost();
    // Runs every onEntitySpawn listener whose owner still exists.
    void RaiseEntitySpawn(EntityBaseBehaviour& entity);
    // Host only: the checks of a joining copy's spawn command (position in board space, snapped
    // when taken). False when it is refused; the refusal is logged, rate-limited.
    bool AcceptJoinerSpawn(int sender, int entityID, Vector3& position, int level);

protected:
    void OnCreate() override;
    void Update() override;

private:
    void DrainStep();
    // Sets the match's end and tells both copies; cameraPosition in board space.
    void EndMatch(bool isHostWin, Vector3 cameraPosition);
    void SendHealthUpdate();
    // The host's own player object, through which every call of the referee travels.
    PlayerController* Caller(const char* operation);

    double createdAt_ = 0;  // engine time of the scene's creation: the deal schedule's start
    SpawnCheck joinerSpawns_;
};
