// platform/net/Clock.h — network time: the host's clock, as every copy estimates it. The host
// reads its own clock; a joining client pings the host every few seconds and keeps a smoothed
// offset from the answers (half the round trip counted as the way back).
#pragma once

namespace net {

class Network;

class Clock {
public:
    static constexpr double kPingInterval = 2.0;
    // How much of each new offset sample is taken in.
    static constexpr double kSmoothing = 0.25;

    explicit Clock(Network& network) : network_(network) {}

    // The network time of the copy whose frame runs.
    static double Now();

    // Seconds on the host's clock.
    double Time() const;
    // This copy's unscaled seconds.
    double LocalTime() const;
    double rtt() const { return rtt_; }
    bool synchronised() const { return synchronised_; }

    // A new link: forget the old estimate and ping at once.
    void Reset();
    bool PingDue() const;
    void Pinged();
    void OnPong(double sentLocalTime, double hostTime);

private:
    Network& network_;
    double offset_ = 0;
    double rtt_ = 0;
    bool synchronised_ = false;
    double nextPing_ = 0;
};

}  // namespace net
