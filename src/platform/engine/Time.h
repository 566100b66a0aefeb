// platform/engine/Time.h — the frame times of the copy whose frame runs (engine::Time::delta()).
#pragma once

namespace engine {

// One copy's clock readings, advanced once a frame by the Engine.
struct TimeState {
    static constexpr double kFixedStep = 1.0 / 50.0;

    double delta = 0;      // scaled seconds of this frame
    double realDelta = 0;  // unscaled
    double now = 0;        // scaled seconds since the copy began
    double realNow = 0;
    unsigned long long frame = 0;
    double timeScale = 1;
    double fixedNow = 0;  // scaled time of the last fixed step
    double fixedBacklog = 0;
    // Frame times beyond this are cut, so a stall does not hurl everything forward.
    double maximumDelta = 1.0 / 3.0;
};

// Reads of Engine::Current()'s time, as the game's code is written.
struct Time {
    static float delta();
    static float realDelta();
    static float now();
    static float realNow();
    static float fixedDelta() { return static_cast<float>(TimeState::kFixedStep); }
    static unsigned long long frame();
};

}  // namespace engine
