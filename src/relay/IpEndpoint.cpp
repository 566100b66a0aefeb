#include "relay/IpEndpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

std::optional<IpEndpoint> IpEndpoint::Parse(const std::string& text, uint16_t port) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return IpEndpoint{ntohl(parsed.s_addr), port};
}

std::optional<IpEndpoint> IpEndpoint::Resolve(const std::string& host, uint16_t port) {
    // Dotted text is settled here, so it never reaches the blocking name look-up.
    if (auto parsed = Parse(host, port)) return parsed;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    // The AF_INET hint makes this cast valid; the value is copied out before freeaddrinfo releases
    // the list.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    IpEndpoint endpoint{ntohl(address->sin_addr.s_addr), port};
    freeaddrinfo(found);
    return endpoint;
}

IpEndpoint IpEndpoint::FromSockaddr(const sockaddr_in& from) {
    return {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
}

sockaddr_in IpEndpoint::ToSockaddr() const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    return to;
}

std::string IpEndpoint::AddressText() const {
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string IpEndpoint::ToString() const { return AddressText() + ":" + std::to_string(port); }
