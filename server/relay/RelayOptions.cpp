/*
 * Merges the relay's settings from their layers into one RelayOptions and refuses a set the relay
 * could not run with. FromCommandLine drives it: Bind ties fields to their names in each layer,
 * Load fills them in place, and Validate throws on the first bad value, so a returned RelayOptions
 * has passed the checks. LinkLoopCount then turns the linkLoops setting into a real thread count
 * for this machine.
 */
#include "server/relay/RelayOptions.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/http/HostName.h"
#include "platform/http/ServiceSettings.h"
#include "relay/wire/RoomRecord.h"
#include "server/common/ShippedKey.h"

namespace relay {

namespace {

// Load writes through what is bound here, so the options object has to outlive the settings
// object. Fields without a row, such as authDeadlineSeconds, the maxPending limits and
// batchWindowMicros, keep the defaults of the header whatever the config file says; a new setting
// needs a row here and, if its range matters, a check in Validate.
void Bind(http::ServiceSettings& s, RelayOptions& o) {
    s.Add("link", "CORVANE_LINK", "--link", o.link, "link transport: enet or tcp");
    s.Add("port", "CORVANE_PORT", "--port", o.port, "relay link port");
    s.Add("httpPort", "CORVANE_HTTP_PORT", "--http-port", o.httpPort, "room list HTTP port");
    s.Add("bindAddress", "CORVANE_BIND_ADDRESS", "--bind-address", o.bindAddress,
          "local IPv4 address the link, the HTTP endpoint and the punch port listen on");
    s.Add("publicAddress", "CORVANE_PUBLIC_ADDRESS", "--public-address", o.publicAddress,
          "host name or IPv4 address clients reach this relay under");
    s.Add("region", "CORVANE_REGION", "--region", o.region, "region number (0 any, 1..6)");
    s.Add("authenticationKey", "CORVANE_AUTH_KEY", "--auth-key", o.authenticationKey,
          "shared key clients authenticate with", true);
    s.Add("timeout", "CORVANE_TIMEOUT", "--timeout", o.timeoutSeconds,
          "seconds of silence after which a link is closed");
    s.Add("maxLinks", "CORVANE_MAX_LINKS", "--max-links", o.maxLinks, "most links at once");
    s.Add("maxRooms", "CORVANE_MAX_ROOMS", "--max-rooms", o.maxRooms, "most open rooms");
    s.Add("maxPlayersPerRoom", "CORVANE_MAX_PLAYERS", "--max-players", o.maxPlayersPerRoom,
          "cap on a room's capacity");
    s.Add("maxMessageSize", "CORVANE_MAX_MESSAGE", "--max-message", o.maxMessageSize,
          "largest accepted message in bytes (0: the transport's limit)");
    s.Add("balancer", "CORVANE_BALANCER", "--balancer", o.balancerUrl,
          "load balancer to register with, http://host:port");
    s.Add("balancerKey", "CORVANE_BALANCER_KEY", "--balancer-key", o.balancerKey,
          "key the load balancer expects of relays", true);
    s.Add("announceInterval", "CORVANE_ANNOUNCE_INTERVAL", "--announce-interval",
          o.announceIntervalSeconds, "seconds between announcements to the balancer");
    s.Add("allowShippedKey", "CORVANE_ALLOW_SHIPPED_KEY", "--allow-shipped-key",
          o.allowShippedKey, "announce with the repository's balancer key beyond loopback");
    s.Add("directConnect", "CORVANE_DIRECT_CONNECT", "--direct-connect", o.directConnect,
          "offer direct connections on one network");
    s.Add("natPunch", "CORVANE_NAT_PUNCH", "--nat-punch", o.natPunch,
          "help copies punch through NAT to each other");
    s.Add("punchPort", "CORVANE_PUNCH_PORT", "--punch-port", o.punchPort,
          "UDP port of the NAT punch helper");
    s.Add("socketBuffer", "CORVANE_SOCKET_BUFFER", "--socket-buffer", o.socketBufferBytes,
          "bytes of kernel buffer asked for each way on the UDP sockets (0: the system's own)");
    s.Add("linkLoops", "CORVANE_LINK_LOOPS", "--link-loops", o.linkLoops,
          "link loops, each a thread with its own socket on the link port (0: one per core)");
}

}  // namespace

std::optional<RelayOptions> RelayOptions::FromCommandLine(int argc, char** argv) {
    RelayOptions options;
    http::ServiceSettings settings("corvane-relay", "config/relay.json");
    Bind(settings, options);
    // Leaving before Validate lets --help work with no authenticationKey set, which has no default
    // and would otherwise throw.
    if (!settings.Load(argc, argv)) return std::nullopt;
    options.Validate();
    return options;
}

// hardware_concurrency may return 0 when the count is unknown, so at least one core is assumed.
// With 8 cores, linkLoops 0 gives 8, 3 gives 3 and 20 gives 8. A negative setting would pass
// straight through std::min, and Validate rules it out.
int RelayOptions::LinkLoopCount() const {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return linkLoops == 0 ? cores : std::min(linkLoops, cores);
}

// Runs on the merged result, so a bad value in the config file does no harm if a flag overrides
// it. The object is only read, never corrected.
void RelayOptions::Validate() const {
    auto fail = [](const std::string& what) { throw std::runtime_error("relay settings: " + what); };
    if (link != "enet" && link != "tcp") fail("link must be enet or tcp, not " + link);
    if (port < 0 || port > 65535) fail("port out of range");
    // One lower than the other ports allow: -1 switches the room list off.
    if (httpPort < -1 || httpPort > 65535) fail("httpPort out of range");
    if (punchPort < 0 || punchPort > 65535) fail("punchPort out of range");
    if (authenticationKey.empty())
        fail("no authenticationKey (set it in the config file, CORVANE_AUTH_KEY or --auth-key)");
    if (region < 0 || region > 6) fail("region must be 0 to 6");
    if (!http::HostName::IsConnectable(publicAddress))
        fail("publicAddress must be a host name or the IPv4 address of one machine: " +
             publicAddress);
    if (timeoutSeconds <= 0) fail("timeout must be positive");
    // A room is a host and at least one client, hence 2. RelayRouter::CapacityFor clamps between 2
    // and this cap, and std::clamp is undefined if the cap is the smaller.
    if (maxLinks < 1 || maxRooms < 1 || maxPlayersPerRoom < 2) fail("limits too small");
    if (maxPlayersPerRoom > kMaxRoomPlayers)
        fail("maxPlayersPerRoom must be at most " + std::to_string(kMaxRoomPlayers));
    if (maxMessageSize < 0) fail("maxMessageSize must not be negative");
    if (socketBufferBytes < 0) fail("socketBuffer must not be negative");
    if (linkLoops < 0) fail("linkLoops must not be negative");
    if (batchWindowMicros < 0) fail("batchWindowMicros must not be negative");
    // The router casts these limits to std::size_t before comparing, so a negative one would
    // become enormous and switch the limit off.
    if (maxPendingMessages < 0 || maxPendingBytes < 0 || maxPendingBytesTotal < 0)
        fail("the limits before authentication must not be negative");
    if (authDeadlineSeconds <= 0) fail("authDeadlineSeconds must be positive");
    if (!balancerUrl.empty() && balancerKey.empty())
        fail("a balancer needs a balancerKey (CORVANE_BALANCER_KEY)");
    // A non-empty result is the reason for refusal and becomes the message. Without a balancer the
    // key is not looked at.
    if (!balancerUrl.empty())
        if (auto problem = service::ShippedKeyProblem(balancerKey, bindAddress, allowShippedKey);
            !problem.empty())
            fail(problem);
}

}  // namespace relay
