// tests/support/StepFramesUntil.h — the bounded wait of the frame-stepped tests: one frame of
// every copy at a time until a condition holds, bounded by frames of the fixed clock, never by
// wall-clock time.
#pragma once
#include <functional>

inline bool StepFramesUntil(const std::function<bool()>& done, const std::function<void()>& step,
                            int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        step();
    }
    return done();
}
