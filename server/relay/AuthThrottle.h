// server/relay/AuthThrottle.h — slows down key guessing from one address.
#pragma once
#include <chrono>
#include <string>
#include <unordered_map>

namespace relay {

// Counts wrong keys per address. Each failure sets the delay of that address to a base that
// doubles with each recent failure (up to a cap), and moves its next attempt that far on.
// Failures are forgotten after a quiet spell.
//
// The balancer turns an address's requests away until its next attempt. The relay holds only
// the link that failed for the delay, and judges every other answer as it arrives, so a right
// key from the same address (many players share one behind carrier-grade NAT) is never held
// back by somebody else's wrong ones.
class AuthThrottle {
public:
    using Clock = std::chrono::steady_clock;

    AuthThrottle(double baseDelaySeconds, double maxDelaySeconds);

    // When the next attempt from this address may be judged (now or earlier: at once).
    Clock::time_point NextAttempt(const std::string& address) const;
    // The delay the failures of this address have earned now (zero without any).
    Clock::duration Delay(const std::string& address) const;
    void RecordFailure(const std::string& address, Clock::time_point now);
    void RecordSuccess(const std::string& address);
    void Prune(Clock::time_point now);

private:
    struct Record {
        int failures = 0;
        Clock::time_point next;
        Clock::time_point last;
    };

    Clock::duration base_;
    Clock::duration max_;
    std::unordered_map<std::string, Record> records_;
};

}  // namespace relay
