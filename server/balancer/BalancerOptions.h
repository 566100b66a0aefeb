// server/balancer/BalancerOptions.h — the balancer's settings: built-in defaults, then
// config/balancer.json, then CORVANE_* environment, then flags.
#pragma once
#include <optional>
#include <string>

namespace balancer {

struct BalancerOptions {
    int httpPort = 7070;  // 0 takes a free port (tests)
    std::string bindAddress = "0.0.0.0";
    std::string balancerKey;           // what relays must present to register; required
    double relayExpirySeconds = 10.0;  // a relay silent this long is no longer offered
    bool allowShippedKey = false;      // the repository's key beyond loopback, knowingly

    static std::optional<BalancerOptions> FromCommandLine(int argc, char** argv);
    void Validate() const;
};

}  // namespace balancer
