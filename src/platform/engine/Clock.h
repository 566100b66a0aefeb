// platform/engine/Clock.h — where an Engine's frame time comes from.
#pragma once
#include <cstdint>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Waits as the clock's frame cap asks and returns the seconds since the previous frame.
    virtual double NextFrame(int targetFrameRate) = 0;
    // Local date and time in 100-nanosecond units since 0001-01-01.
    virtual int64_t LocalTicks() const = 0;
};

}  // namespace engine
