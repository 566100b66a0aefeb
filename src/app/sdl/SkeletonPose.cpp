#include "app/sdl/SkeletonPose.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace frontend {

namespace {
constexpr float kTau = 6.28318530718f;

bool Has(const std::string& name, std::string_view word) {
    return name.find(word) != std::string::npos;
}
}  // namespace

SkeletonPose SkeletonPose::For(std::string_view animation, float time, float duration) {
    std::string name(animation);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Share of the animation played: drives one-shot motions; loops use the clock.
    const float progress = duration > 0 ? std::clamp(time / duration, 0.0f, 1.0f) : 1.0f;
    SkeletonPose pose;
    if (Has(name, "walk") || Has(name, "run") || Has(name, "move")) {
        // A waddle: hops, swaying from foot to foot. Looping motions only move the picture:
        // turned or resized copies cost the software renderer dearly.
        const float step = kTau * time / 0.5f;
        pose.offset.y = 0.08f * std::abs(std::sin(step));
        pose.offset.x = 0.04f * std::sin(step);
    } else if (Has(name, "hurt") || Has(name, "damage")) {
        pose.flash = 0.8f * (1 - progress);
        pose.offset.x = 0.05f * std::sin(kTau * progress * 3);
    } else if (Has(name, "jump")) {
        const float s = std::sin(kTau * progress * 0.5f);
        pose.scale = {1 + 0.15f * s, 1 - 0.2f * s};
        pose.offset.y = 0.25f * s;
    } else if (Has(name, "attack") || Has(name, "hit") || Has(name, "fight")) {
        // A lunge forward (up the picture) and back.
        pose.offset.y = 0.18f * std::sin(kTau * progress * 0.5f);
    } else if (Has(name, "die") || Has(name, "death") || Has(name, "dead")) {
        pose.rotation = 90 * progress;
        pose.alpha = 1 - 0.6f * progress;
    } else {
        // idle and anything unknown: a gentle bob
        const float s = std::sin(kTau * time / 1.5f);
        pose.offset.y = 0.03f * (s + 1);
    }
    return pose;
}

}  // namespace frontend
