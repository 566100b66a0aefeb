// platform/engine/Skeleton.h — a skeleton shown on a node, with its animation state. Headless it
// only keeps time; the front end draws it as its kind's sprite with a simple motion per animation.
#pragma once
#include <string>

#include "platform/engine/AnimationState.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/SkeletonData.h"

namespace engine {

class Skeleton : public Component {
public:
    Skeleton() = default;
    // A copy shows the same data and starting animation, with a fresh state.
    Skeleton(const Skeleton& o);

    SkeletonDataPtr skeletonDataAsset;
    std::string startingAnimation;
    bool startingLoop = true;
    float timeScale = 1;
    Color color;

    AnimationState& animationState() { return state_; }
    const AnimationState& animationState() const { return state_; }
    // Clears every track and loops the starting animation on track 0 (for new data, say).
    void Initialize();

protected:
    void OnCreate() override;

private:
    friend class AnimationRunner;
    AnimationState state_;
};

}  // namespace engine
