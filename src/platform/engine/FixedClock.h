// platform/engine/FixedClock.h — a clock for tests: every frame lasts the same time, no waiting.
#pragma once
#include "platform/engine/Clock.h"

namespace engine {

class FixedClock : public Clock {
public:
    explicit FixedClock(double step = 1.0 / 60.0) : step_(step) {}

    double NextFrame(int) override { return step_; }
    int64_t LocalTicks() const override { return ticks_; }

    void SetStep(double seconds) { step_ = seconds; }
    double step() const { return step_; }
    void SetLocalTicks(int64_t ticks) { ticks_ = ticks; }

private:
    double step_;
    // 2026-01-01 00:00 local, an arbitrary but fixed date.
    int64_t ticks_ = 639028224000000000;
};

}  // namespace engine
