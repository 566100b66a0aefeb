// platform/engine/AnimationRunner.h — advances the copy's skeleton animation states once a frame.
#pragma once
#include <vector>

#include "platform/engine/Ref.h"

namespace engine {

class Engine;
class Skeleton;

class AnimationRunner {
public:
    explicit AnimationRunner(Engine& engine) : engine_(engine) {}

    void Add(Skeleton& skeleton);
    void Step();
    void Purge();

private:
    Engine& engine_;
    std::vector<Ref<Skeleton>> skeletons_;
};

}  // namespace engine
