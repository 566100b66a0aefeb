#include "platform/engine/RealClock.h"

#include <ctime>
#include <thread>

namespace engine {

RealClock::RealClock() : last_(std::chrono::steady_clock::now()) {}

double RealClock::NextFrame(int targetFrameRate) {
    using namespace std::chrono;
    if (targetFrameRate > 0) {
        const auto next =
            last_ + duration_cast<steady_clock::duration>(duration<double>(1.0 / targetFrameRate));
        if (steady_clock::now() < next) std::this_thread::sleep_until(next);
    }
    const auto now = steady_clock::now();
    const double elapsed = duration<double>(now - last_).count();
    last_ = now;
    return elapsed;
}

int64_t RealClock::LocalTicks() const {
    using namespace std::chrono;
    // Ticks between 0001-01-01 and 1970-01-01.
    constexpr int64_t kEpochTicks = 621355968000000000;
    const auto since = system_clock::now().time_since_epoch();
    const int64_t utcTicks = duration_cast<nanoseconds>(since).count() / 100;
    const std::time_t secs = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    localtime_r(&secs, &local);
    return kEpochTicks + utcTicks + static_cast<int64_t>(local.tm_gmtoff) * 10'000'000;
}

}  // namespace engine
