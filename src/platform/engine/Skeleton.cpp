/*
 * Ties an animation state to its component's life: creation gives it the log, registers the
 * skeleton with the animation runner and starts the first animation.
 */
#include "platform/engine/Skeleton.h"

#include "platform/engine/AnimationRunner.h"
#include "platform/engine/Engine.h"

namespace engine {

Skeleton::Skeleton(const Skeleton& o)
    : Component(o),
      skeletonDataAsset(o.skeletonDataAsset),
      startingAnimation(o.startingAnimation),
      startingLoop(o.startingLoop),
      timeScale(o.timeScale),
      color(o.color) {}

void Skeleton::Initialize() {
    // Cleared first, so no track carries over to the new data.
    state_.ClearTracks();
    state_.SetData(skeletonDataAsset);
    if (!startingAnimation.empty()) state_.SetAnimation(0, startingAnimation, startingLoop);
}

void Skeleton::OnCreate() {
    state_.SetLog(&engine().log());
    engine().animations().Add(*this);
    Initialize();
}

}  // namespace engine
