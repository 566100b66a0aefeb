// server/relay/AuthThrottle.h — slows down key guessing from one address.
#pragma once
#include <chrono>
#include <string>
#include <unordered_map>

namespace relay {

// After a wrong key, the link that sent it is held (it gets no answer and no second try) and
// closed after a delay that doubles with each recent failure from its address, up to a cap.
// Only the failing link waits: every answer is judged as it arrives, so a right key from the
// same address (many players share one behind carrier-grade NAT) is never held back by somebody
// else's wrong ones. Failures are forgotten after a quiet spell.
class AuthThrottle {
public:
    using Clock = std::chrono::steady_clock;

    AuthThrottle(double baseDelaySeconds, double maxDelaySeconds);

    // Counts a failure from this address; answers how long the failing link is held.
    Clock::duration RecordFailure(const std::string& address, Clock::time_point now);
    void Prune(Clock::time_point now);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
    };

    Clock::duration base_;
    Clock::duration max_;
    std::unordered_map<std::string, Record> records_;
};

}  // namespace relay
