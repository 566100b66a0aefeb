/*
 * Turns ping answers into an offset that, added to this copy's own time, estimates the host's; a
 * host, or a client with no answer yet, reads its own time unchanged.
 */
#include "platform/net/Clock.h"

#include "platform/net/Network.h"

namespace net {

double Clock::Now() { return Network::Current().clock().Time(); }

double Clock::LocalTime() const { return network_.engine().time().realNow; }

double Clock::Time() const {
    const Client& client = network_.client();
    if (network_.server().active() || client.isLocal() || !synchronised_) return LocalTime();
    return LocalTime() + offset_;
}

void Clock::Reset() {
    synchronised_ = false;
    offset_ = 0;
    rtt_ = 0;
    nextPing_ = 0;
}

bool Clock::PingDue() const { return LocalTime() >= nextPing_; }

void Clock::Pinged() { nextPing_ = LocalTime() + kPingInterval; }

void Clock::OnPong(double sentLocalTime, double hostTime) {
    const double now = LocalTime();
    if (sentLocalTime > now) return;  // not a time this clock gave out
    const double rtt = now - sentLocalTime;
    // Sent at 10.0, answered with 50.0 and read at 10.2: the round trip is 0.2, the host now
    // stands near 50.1, and the sample is 39.9.
    const double sample = hostTime + rtt / 2 - now;
    if (!synchronised_) {
        offset_ = sample;
        rtt_ = rtt;
        synchronised_ = true;
    } else {
        offset_ += (sample - offset_) * kSmoothing;
        rtt_ += (rtt - rtt_) * kSmoothing;
    }
}

}  // namespace net
