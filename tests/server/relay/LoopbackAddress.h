// An IPv4 loopback socket address for tests that talk to a relay through plain sockets.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace relaytest {

inline sockaddr_in Loopback(const char* address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &to.sin_addr);
    return to;
}

}  // namespace relaytest
