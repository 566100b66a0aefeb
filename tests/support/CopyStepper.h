// tests/support/CopyStepper.h — frame stepping of several copies of the game in one process:
// one frame of every copy at a time, in the order given, with the bounded wait of
// StepFramesUntil.
#pragma once
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "tests/support/StepFramesUntil.h"
#include "tests/support/TestEngine.h"

namespace testsupport {

class CopyStepper {
public:
    // Over real sockets each frame leaves them a moment to deliver (game time stays the fixed
    // clock's, so timed rules do not depend on it).
    std::chrono::microseconds pause{0};

    void StepBoth(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            for (engine::Engine* e : Engines()) e->Step();
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
    }
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
        return StepFramesUntil(done, [this] { StepBoth(); }, maxFrames);
    }
    void StepSeconds(double seconds, double frame = TestEngine::kFrame) {
        StepBoth(static_cast<int>(seconds / frame + 0.5));
    }

    // The copies that exist now, in stepping order.
    virtual std::vector<engine::Engine*> Engines() = 0;

protected:
    virtual ~CopyStepper() = default;
};

}  // namespace testsupport
