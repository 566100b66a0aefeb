// relay/IpEndpoint.h — an IPv4 address and port, compared and hashed by value, for the punch
// socket, the proxies and the host's map of punched peers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct sockaddr_in;

struct IpEndpoint {
    uint32_t address = 0;  // host byte order; 0 is any-address
    uint16_t port = 0;

    // Dotted IPv4 text only; none for anything else (no name look-up here).
    static std::optional<IpEndpoint> Parse(const std::string& text, uint16_t port);
    // A dotted address as is, else the first IPv4 address a name look-up gives; none if neither.
    static std::optional<IpEndpoint> Resolve(const std::string& host, uint16_t port);
    static IpEndpoint FromSockaddr(const sockaddr_in& from);
    sockaddr_in ToSockaddr() const;

    bool IsLoopback() const { return (address >> 24) == 127; }
    std::string AddressText() const;
    std::string ToString() const;  // "127.0.0.1:16042"

    bool operator==(const IpEndpoint&) const = default;
};

template <>
struct std::hash<IpEndpoint> {
    std::size_t operator()(const IpEndpoint& e) const noexcept {
        return std::hash<uint64_t>{}((static_cast<uint64_t>(e.address) << 16) | e.port);
    }
};
