/*
 * Fills the balancer's settings and refuses combinations it must not run with. Each setting is
 * tied to a config name, an environment variable and a flag, then the merged result is checked as
 * a whole.
 */
#include "server/balancer/BalancerOptions.h"

#include <stdexcept>

#include "platform/http/ServiceSettings.h"
#include "server/common/ShippedKey.h"

namespace balancer {

std::optional<BalancerOptions> BalancerOptions::FromCommandLine(int argc, char** argv) {
    BalancerOptions o;
    http::ServiceSettings s("corvane-balancer", "config/balancer.json");
    s.Add("httpPort", "CORVANE_HTTP_PORT", "--http-port", o.httpPort, "HTTP port");
    s.Add("bindAddress", "CORVANE_BIND_ADDRESS", "--bind-address", o.bindAddress,
          "address to listen on");
    s.Add("balancerKey", "CORVANE_BALANCER_KEY", "--balancer-key", o.balancerKey,
          "key relays register with", true);
    s.Add("relayExpiry", "CORVANE_RELAY_EXPIRY", "--relay-expiry", o.relayExpirySeconds,
          "seconds after its last announcement that a relay is dropped");
    s.Add("allowShippedKey", "CORVANE_ALLOW_SHIPPED_KEY", "--allow-shipped-key",
          o.allowShippedKey, "accept the repository's balancer key beyond loopback");
    if (!s.Load(argc, argv)) return std::nullopt;
    // Runs after loading, since the key rule depends on several settings at once.
    o.Validate();
    return o;
}

// Throws at the first broken rule. BalancerServer::Start calls it again, which covers options
// built without the command line.
void BalancerOptions::Validate() const {
    auto fail = [](const std::string& what) {
        throw std::runtime_error("balancer settings: " + what);
    };
    if (httpPort < 0 || httpPort > 65535) fail("httpPort out of range");
    if (balancerKey.empty())
        fail("no balancerKey (set it in the config file, CORVANE_BALANCER_KEY or --balancer-key)");
    if (relayExpirySeconds <= 0) fail("relayExpiry must be positive");
    if (auto problem = service::ShippedKeyProblem(balancerKey, bindAddress, allowShippedKey);
        !problem.empty())
        fail(problem);
}

}  // namespace balancer
