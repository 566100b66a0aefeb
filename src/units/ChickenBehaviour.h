// units/ChickenBehaviour.h — the chicken: an egg that holds its cell and hatches a set of chicks,
// a bucket (level 3 and up) that sends out one chick every interval until it is killed, and the
// chicks themselves, which walk and fight like any unit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AnimationState.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "units/EntityBaseBehaviour.h"

namespace engine {
class Skeleton;
struct TrackEntry;
}  // namespace engine

// The role is fixed at creation: an egg or a bucket is set up (Setup sets `isEgg`); a chick is
// made by its egg's SpawnChicken and never set up. Rules run on the host; the clients only play
// the animations the host's calls ask for.
class ChickenBehaviour : public EntityBaseBehaviour {
public:
    static constexpr float kHatched = 999999;  // an egg's countdown from the moment it hatched

    float timeToHatch = 0;  // seconds from set-up to hatching
    float currTimeToHatch = 0;
    bool isEgg = false;     // set by Setup only, so a chick's stays clear
    bool startEgg = false;  // template: set on eggs; only units with it clear walk-animate on start
    std::string chickenNoHatchTimerPrefab;  // the chick template, by name
    std::string attackAnimationName;        // a chick's looping walk
    std::string hatchAnimationName;         // once per hatching and per bucket chick
    float nextChickenDelay = 0;             // spacing of the chicks of one hatching
    int32_t NumChickenSpawn = 0;            // chicks of one hatching
    Vector3 eggPosition;                    // where chicks are made: the egg's set-up position
    float chickenSpawnerInterval = 0;       // seconds between two chicks of a bucket
    int32_t bucketHealth = 0;               // hit points of a bucket
    std::string idleAnimationName;          // a bucket's loop after each chick
    float currChickenSpawnerInterval = 0;
    int32_t numChickenSpawn = 0;  // chicks an egg has made so far
    engine::Ref<engine::Skeleton> skeletonAnimation;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ChickenBehaviour>(*this);
    }

    // Makes the unit an egg or a bucket and covers its cell on every client.
    void Setup(int direction, int level) override;
    // An egg or bucket frees its cell first.
    void OnDeath() override;
    // Forced hatching (a dragon of the same side): an egg hatches now, again if it already did;
    // a bucket takes one bucket step; a chick ignores it.
    void Hatch();
    // On the egg's or bucket's node: one chick after `delay` seconds; ends with that node.
    engine::Routine SpawnChicken(float delay);
    // End-of-animation handler of a bucket's spawn animation; removes itself.
    void Spawn(engine::TrackEntry& entry);

    // Client calls (host to every copy), no payload.
    void RpcHatchAnimation();
    void RpcSpawnAnimation();

    // An egg keeps what Setup gave it; a chick adds the health buffs it got before its spawn to
    // its kind's hit points.
    void OnStartServer() override;
    // A unit whose template has `startEgg` clear starts its walk animation.
    void OnStartClient() override;

protected:
    void UpdateServer() override;

private:
    void StartHatching();
    void BucketStep(float dt);
    // Ends what plays on track 0 where it stands and plays the hatch animation once.
    void PlayHatchAnimation();
    Vector2Int Cell() const;

    std::vector<engine::AnimationState::HandlerId> spawnEndHandlers_;
};
