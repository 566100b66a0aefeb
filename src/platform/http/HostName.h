// platform/http/HostName.h — checks a host that came from a peer before we connect to it.
#pragma once
#include <string_view>

namespace http {

class HostName {
public:
    // A DNS host name (letters, digits, hyphens, dots; labels of 1 to 63, at most 253 in all)
    // or a dotted IPv4 literal; nothing with a scheme, port, path, user or white space.
    static bool IsValid(std::string_view host);
    static bool IsIpv4(std::string_view host);
    // A valid host that names one machine: no IPv4 literal of "this network" (0.x.x.x),
    // multicast, the reserved block or broadcast (224.0.0.0 and up).
    static bool IsConnectable(std::string_view host);
};

}  // namespace http
