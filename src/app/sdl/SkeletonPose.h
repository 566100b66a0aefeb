// app/sdl/SkeletonPose.h — the small motion that stands in for a skeleton's animation.
#pragma once
#include <string_view>

#include "platform/engine/Math.h"

namespace frontend {

// A skeleton is drawn as its kind's sprite, moved a little according to what it plays, so a
// walking cow is told from one that attacks or dies. Offsets and scales are in the sprite's own
// units (1 = its size).
struct SkeletonPose {
    Vector2 offset;
    Vector2 scale{1, 1};
    float rotation = 0;  // degrees, counter-clockwise
    float alpha = 1;
    float flash = 0;  // share of a red flash laid over the picture (hurt)

    // By the animation's name ("idle", "walk", "jump", "attack", "hurt", "die", ...) and its time within it.
    static SkeletonPose For(std::string_view animation, float time, float duration);
};

}  // namespace frontend
