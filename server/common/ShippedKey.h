// server/common/ShippedKey.h — the balancer key that the repository's server configs carry.
// Anyone who has read the repository knows it, so a server reachable beyond this machine must
// not use it unless told that this is wanted (a test network, say).
#pragma once
#include <string>
#include <string_view>

namespace service {

inline constexpr std::string_view kShippedBalancerKey = "pasture relay registration";

// Whether listening on `bindAddress` keeps a server on this machine.
inline bool IsLoopbackAddress(std::string_view bindAddress) {
    return bindAddress == "localhost" || bindAddress.starts_with("127.");
}

// The refusal text, naming what to change; empty when the key may be used here.
inline std::string ShippedKeyProblem(std::string_view key, std::string_view bindAddress,
                                     bool allowed) {
    if (key != kShippedBalancerKey || allowed || IsLoopbackAddress(bindAddress)) return "";
    return "balancerKey is the key shipped in the repository's configs and bindAddress " +
           std::string(bindAddress) +
           " listens beyond this machine: set your own key (CORVANE_BALANCER_KEY or "
           "--balancer-key), listen on 127.0.0.1 (--bind-address), or pass "
           "--allow-shipped-key true if the shipped key is wanted";
}

}  // namespace service
