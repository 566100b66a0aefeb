#include "server/relay/AuthThrottle.h"

#include <algorithm>

namespace relay {

namespace {

constexpr auto kForgetAfter = std::chrono::minutes(10);

}  // namespace

AuthThrottle::AuthThrottle(double baseDelaySeconds, double maxDelaySeconds)
    : base_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(baseDelaySeconds))),
      max_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(maxDelaySeconds))) {}

AuthThrottle::Clock::duration AuthThrottle::RecordFailure(const std::string& address,
                                                          Clock::time_point now) {
    auto& r = records_[address];
    r.failures = std::min(r.failures + 1, 30);
    r.last = now;
    auto delay = base_;
    for (int i = 1; i < r.failures && delay < max_; ++i) delay *= 2;
    return std::min(delay, max_);
}

void AuthThrottle::Prune(Clock::time_point now) {
    std::erase_if(records_, [&](const auto& kv) { return now - kv.second.last > kForgetAfter; });
}

}  // namespace relay
