// tests/relay/StepUntil.h — steps copies (and stand-in relays) frame by frame until a condition
// holds, for at most a few seconds of wall time: sockets deliver in their own time.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

template <typename... Steppers>
bool StepUntilWithin(std::chrono::seconds bound, const std::function<bool()>& done,
                     Steppers&... steppers) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        (steppers.Step(), ...);
        // Gives the sockets and the relay's thread a moment between frames.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

template <typename... Steppers>
bool StepUntil(const std::function<bool()>& done, Steppers&... steppers) {
    return StepUntilWithin(std::chrono::seconds(10), done, steppers...);
}

// Steps a fixed number of frames (timed behaviour on the fixed clock).
template <typename... Steppers>
void StepFrames(int frames, Steppers&... steppers) {
    for (int i = 0; i < frames; ++i) (steppers.Step(), ...);
}
