/*
 * Tracks wrong attempts per address and says when the next may be judged. Callers ask NextAttempt
 * first, then report the outcome; failures lengthen the wait, a success erases the record.
 */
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

AuthThrottle::Clock::time_point AuthThrottle::NextAttempt(const std::string& address) const {
    auto it = records_.find(address);
    // An unknown address gets the clock's epoch, meaning no wait.
    return it == records_.end() ? Clock::time_point{} : it->second.next;
}

AuthThrottle::Clock::duration AuthThrottle::Delay(const std::string& address) const {
    auto it = records_.find(address);
    if (it == records_.end()) return Clock::duration::zero();
    auto delay = base_;
    // The first failure costs the base delay. With base 1 and cap 30, three failures double twice,
    // giving 4 seconds.
    for (int i = 1; i < it->second.failures && delay < max_; ++i) delay *= 2;
    return std::min(delay, max_);
}

void AuthThrottle::RecordFailure(const std::string& address, Clock::time_point now) {
    auto& r = records_[address];
    r.failures = std::min(r.failures + 1, 30);
    // The count is raised first because Delay reads it. A wait still running is extended, not
    // restarted.
    r.next = std::max(r.next, now) + Delay(address);
    r.last = now;
}

void AuthThrottle::RecordSuccess(const std::string& address) { records_.erase(address); }

void AuthThrottle::Prune(Clock::time_point now) {
    std::erase_if(records_, [&](const auto& kv) {
        // A record outlives ten quiet minutes if its wait is still running.
        return now - kv.second.last > kForgetAfter && now > kv.second.next;
    });
}

}  // namespace relay
