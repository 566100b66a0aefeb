#include "units/ChickenBehaviour.h"

#include <algorithm>

#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Skeleton.h"
#include "platform/engine/Time.h"
#include "platform/engine/TrackEntry.h"
#include "platform/net/Network.h"
#include "platform/net/Server.h"
#include "units/Buff.h"
#include "units/StationaryCell.h"

NET_CLIENT_CALL(ChickenBehaviour, RpcHatchAnimation);
NET_CLIENT_CALL(ChickenBehaviour, RpcSpawnAnimation);

namespace {
constexpr int kLastEggLevel = 2;  // from level 3 on an egg is a bucket
}

Vector2Int ChickenBehaviour::Cell() const {
    return StationaryCell::Of(transform().position());
}

// --- Life ----------------------------------------------------------------------------------

void ChickenBehaviour::Setup(int direction, int level) {
    this->direction = direction;
    this->level = level;
    isEgg = true;
    currTimeToHatch = timeToHatch;
    StationaryCell::Register(Cell());
    currHp = 1;
    if (level > kLastEggLevel) currHp = bucketHealth;
    ogHp = currHp;
    currSpd = 0;  // eggs and buckets never walk
    currChickenSpawnerInterval = chickenSpawnerInterval;
    eggPosition = transform().position();
}

void ChickenBehaviour::OnStartServer() {
    if (isEgg) return;  // keeps what Setup gave it
    // A chick starts at 0, so what it holds now came from the buffs it got before its spawn.
    const int heldHp = currHp;
    float heldSpeed = 0;
    for (const auto& b : buffs)
        if (b->IsSpeed()) heldSpeed += b->buffValue;
    EntityBaseBehaviour::OnStartServer();
    const int hp = animalData ? animalData->hp_animal : 0;
    currHp = hp + heldHp;
    ogHp = hp + heldHp;
    // Its speed buffs were held while it stood still and gave nothing; they count from now on,
    // so that losing one later takes back only what it gave.
    if (currSpd != 0) currSpd += heldSpeed;
}

void ChickenBehaviour::OnStartClient() {
    EntityBaseBehaviour::OnStartClient();
    if (!startEgg && skeletonAnimation)
        skeletonAnimation->animationState().AddAnimation(0, attackAnimationName, true);
}

void ChickenBehaviour::UpdateServer() {
    EntityBaseBehaviour::UpdateServer();
    const float dt = engine::Time::delta();
    if (isEgg && level <= kLastEggLevel) {
        currTimeToHatch -= dt;
        if (currTimeToHatch <= 0) StartHatching();
    } else if (isEgg) {
        BucketStep(dt);
    } else if (!buffs.empty()) {
        // The calls of buffs given before the spawn reached nobody; this one does.
        SendEffectFlags();
    }
}

void ChickenBehaviour::Hatch() {
    if (!isEgg) return;
    if (level <= kLastEggLevel)
        StartHatching();
    else
        BucketStep(engine::Time::delta());
}

void ChickenBehaviour::StartHatching() {
    for (int i = 0; i < NumChickenSpawn; ++i)
        StartRoutine(SpawnChicken(nextChickenDelay * static_cast<float>(i)));
    SendClientCall<&ChickenBehaviour::RpcHatchAnimation>();
    currTimeToHatch = kHatched;
}

void ChickenBehaviour::BucketStep(float dt) {
    currChickenSpawnerInterval -= dt;
    if (currChickenSpawnerInterval > 0) return;
    StartRoutine(SpawnChicken(0));
    currChickenSpawnerInterval = chickenSpawnerInterval;
    SendClientCall<&ChickenBehaviour::RpcSpawnAnimation>();
}

engine::Routine ChickenBehaviour::SpawnChicken(float delay) {
    co_await engine::Seconds(delay);

    const engine::Template* prefab = engine().FindTemplate(chickenNoHatchTimerPrefab);
    if (!prefab) {
        engine().log().Error("ChickenBehaviour.SpawnChicken: no chick template \"{0}\"",
                             chickenNoHatchTimerPrefab);
        co_return;
    }
    engine::Node& node = engine().Create(*prefab, eggPosition, 0);
    auto* chick = node.Get<ChickenBehaviour>();
    if (!chick) {
        engine().log().Error("ChickenBehaviour.SpawnChicken: template \"{0}\" carries no chicken",
                             prefab->name);
        engine().Destroy(node);
        co_return;
    }
    // In place of Setup: the chick is of the egg's side, level and kind.
    chick->ChangeDirection(direction);
    chick->ChangeLevel(level);
    chick->ChangeData(animalData);
    if (chick->skeletonAnimation)
        chick->skeletonAnimation->animationState().AddAnimation(0, attackAnimationName, true);
    if (GameManager* referee = GameManager::instance.Get().get()) {
        referee->entities.emplace_back(chick);
        // Before the network spawn, so a level-3 cow's buffs are in place for the chick's start.
        referee->RaiseEntitySpawn(*chick);
    }
    net::Network::Current().server().Spawn(node);

    if (level <= kLastEggLevel) {
        ++numChickenSpawn;
        if (numChickenSpawn == NumChickenSpawn) OnDeath();
    }
}

void ChickenBehaviour::OnDeath() {
    if (node().IsDestroying()) return;
    if (isEgg) StationaryCell::Unregister(Cell());
    EntityBaseBehaviour::OnDeath();
}

// --- Client calls --------------------------------------------------------------------------

void ChickenBehaviour::PlayHatchAnimation() {
    if (!skeletonAnimation) return;
    engine::AnimationState& state = skeletonAnimation->animationState();
    if (engine::TrackEntryPtr current = state.GetCurrent(0))
        current->SetTrackEnd(current->AnimationTime());
    state.SetAnimation(0, hatchAnimationName, false);
}

void ChickenBehaviour::RpcHatchAnimation() {
    PlayHatchAnimation();
}

void ChickenBehaviour::RpcSpawnAnimation() {
    PlayHatchAnimation();
    if (!skeletonAnimation) return;
    spawnEndHandlers_.push_back(skeletonAnimation->animationState().AddEndHandler(
        [this](engine::TrackEntry& entry) { Spawn(entry); }, engine::Ref<engine::Component>(this)));
}

void ChickenBehaviour::Spawn(engine::TrackEntry&) {
    if (skeletonAnimation) {
        engine::AnimationState& state = skeletonAnimation->animationState();
        state.SetAnimation(0, idleAnimationName, true);
        // One subscription per spawn animation: this run takes away the oldest.
        if (!spawnEndHandlers_.empty()) state.RemoveEndHandler(spawnEndHandlers_.front());
    }
    if (!spawnEndHandlers_.empty()) spawnEndHandlers_.erase(spawnEndHandlers_.begin());
}
