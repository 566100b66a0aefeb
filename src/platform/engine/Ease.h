// platform/engine/Ease.h — easing curves for tweens (the default is OutQuad).
#pragma once

namespace engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased value of t in [0, 1]; 0 maps to 0 and 1 to 1 (Back curves overshoot between).
float Evaluate(Ease ease, float t);

}  // namespace engine
