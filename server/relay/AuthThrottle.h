// server/relay/AuthThrottle.h — slows down key guessing from one address.
#pragma once
#include <chrono>
#include <string>
#include <unordered_map>

namespace relay {

// After a wrong key, the next attempt from the same address waits a delay that doubles with
// each recent failure (up to a cap); links from that address that answer sooner are held
// until then, so opening many links at once does not speed guessing up. Failures are forgotten
// after a quiet spell.
class AuthThrottle {
public:
    using Clock = std::chrono::steady_clock;

    AuthThrottle(double baseDelaySeconds, double maxDelaySeconds);

    // When the next attempt from this address may be judged (now or earlier: at once).
    Clock::time_point NextAttempt(const std::string& address) const;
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
