// platform/engine/TweenRunner.h — plays the copy's tweens once a frame, in creation order.
#pragma once
#include <memory>
#include <vector>

namespace engine {

class Engine;
class Tween;

class TweenRunner {
public:
    explicit TweenRunner(Engine& engine) : engine_(engine) {}

    void Add(std::shared_ptr<Tween> tween);
    void Step();
    void Purge();
    void Clear() { tweens_.clear(); }
    size_t Count() const { return tweens_.size(); }
    Engine& engine() const { return engine_; }

private:
    Engine& engine_;
    std::vector<std::shared_ptr<Tween>> tweens_;
};

}  // namespace engine
