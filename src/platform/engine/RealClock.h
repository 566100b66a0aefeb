// platform/engine/RealClock.h — the program's clock: the steady clock, with a frame-rate cap.
#pragma once
#include <chrono>

#include "platform/engine/Clock.h"

namespace engine {

class RealClock : public Clock {
public:
    RealClock();
    // Sleeps until 1/targetFrameRate has passed since the previous frame (no cap when <= 0).
    double NextFrame(int targetFrameRate) override;
    int64_t LocalTicks() const override;

private:
    std::chrono::steady_clock::time_point last_;
};

}  // namespace engine
