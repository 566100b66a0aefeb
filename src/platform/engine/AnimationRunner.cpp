/*
 * Advances every registered skeleton that still exists, is enabled and is not being destroyed,
 * scaled by its own timeScale.
 */
#include "platform/engine/AnimationRunner.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Skeleton.h"

namespace engine {

void AnimationRunner::Add(Skeleton& skeleton) {
    skeletons_.emplace_back(skeleton);
}

void AnimationRunner::Step() {
    const float dt = static_cast<float>(engine_.time().delta);
    // A skeleton added by an end handler during the loop waits for the next step. Purge must not
    // run inside it, as the count is fixed.
    const size_t count = skeletons_.size();
    for (size_t i = 0; i < count; ++i) {
        Skeleton* s = skeletons_[i].get();
        if (!s || s->IsDestroying() || !s->isActiveAndEnabled()) continue;
        s->state_.Update(dt * s->timeScale);
    }
}

void AnimationRunner::Purge() {
    std::erase_if(skeletons_, [](const Ref<Skeleton>& s) { return !s; });
}

}  // namespace engine
