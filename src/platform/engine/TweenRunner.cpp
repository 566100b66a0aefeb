#include "platform/engine/TweenRunner.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Tween.h"

namespace engine {

void TweenRunner::Add(std::shared_ptr<Tween> tween) {
    tweens_.push_back(std::move(tween));
}

void TweenRunner::Step() {
    const double dt = engine_.time().delta;
    // Tweens made by callbacks in this step start in the next one.
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        Tween& t = *tweens_[i];
        if (!t.nested_) t.Advance(dt);
    }
}

void TweenRunner::Purge() {
    std::erase_if(tweens_,
                  [](const std::shared_ptr<Tween>& t) { return t->killed_ || t->nested_; });
}

}  // namespace engine
