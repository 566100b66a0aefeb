// units/CowBehaviour.h — the cow: a stationary unit that milks every few seconds, laying milk
// pick-ups that give its buffs to its own side; a level-3 cow gives them to its whole side while
// it lives.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AnimationState.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "units/EntityBaseBehaviour.h"

class Consumeable;

namespace engine {
class Skeleton;
struct TrackEntry;
}  // namespace engine

// Rules run on the host; the clients play the milking animation. The cow's buff records are its
// own (made with the cow by its template); units that receive them hold the same records.
class CowBehaviour : public EntityBaseBehaviour {
public:
    float MilkGeneratorTimer = 0;  // seconds between two milkings; 0 or less never milks
    std::string milkPrefab;        // the milk template, by name
    std::vector<std::shared_ptr<Buff>> applyBuffs;
    // Offsets (columns, rows) from the cow's cell; the row counts towards the enemy.
    std::vector<Vector2Int> MilkSpawnCoordinate;
    std::string milkSpawnAnimationName;
    std::string idleAnimationName;
    float currentMilkGenerator = 0;  // countdown to the next milking
    bool isDoingAnim = false;        // per copy: the milking animation plays
    engine::Ref<engine::Skeleton> skeletonAnimation;

    // A copy gets records of its own, with no giver until its Setup.
    std::unique_ptr<engine::Component> Clone() const override;

    // Names itself the giver of its records; at level 3 gives them to its side and listens for
    // new units.
    void Setup(int direction, int level) override;
    // Stops listening, dies, takes a level-3 cow's buffs back from the board and frees its cell.
    void OnDeath() override;
    // Level 3: a new unit of the cow's side gets the records whose giver still exists.
    void OnEntitySpawn(EntityBaseBehaviour& unit);
    // A unit of the cow's side touched one of its milks.
    void OnMilkPickup(EntityBaseBehaviour& unit, Consumeable& milk);
    // End-of-animation handler of the milking animation; lays milk on the host.
    void OnEnd(engine::TrackEntry& entry);

    // Client call (host to every copy), no payload.
    void RpcSpawnMilkAnimation();

protected:
    void UpdateServer() override;

private:
    void LayMilk();
    Vector2Int Cell() const;
    void StopListening();

    engine::AnimationState::HandlerId endHandler_ = 0;
};
