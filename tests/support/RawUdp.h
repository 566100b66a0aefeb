// Plain sockets for tests that talk to an ENet or TCP server as a stranger would: loopback
// addresses, UDP sockets bound to one, and a real ENet client's CONNECT datagram to replay.
#pragma once
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace rawudp {

inline sockaddr_in Loopback(const char* address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &to.sin_addr);
    return to;
}

// Whether a plain bind of that address succeeds now: nothing holds it, not even a closed link.
inline bool Bindable(int type, const char* address, int port) {
    const int fd = ::socket(AF_INET, type, 0);
    const sockaddr_in at = Loopback(address, port);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    ::close(fd);
    return free;
}

// Non-blocking, bound to a free port of `address`.
inline int Socket(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const sockaddr_in local = Loopback(address, 0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    return fd;
}

inline void SendTo(int fd, const std::vector<char>& datagram, int port) {
    const sockaddr_in to = Loopback("127.0.0.1", port);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

// Bytes of the datagrams waiting on the socket, taken.
inline size_t Drain(int fd, int* datagrams = nullptr) {
    size_t bytes = 0;
    char reply[2048];
    for (ssize_t got; (got = ::recv(fd, reply, sizeof reply, 0)) > 0;) {
        bytes += static_cast<size_t>(got);
        if (datagrams) ++*datagrams;
    }
    return bytes;
}

// The first datagram a real ENet client sends: its CONNECT, caught by a plain socket.
inline std::vector<char> CaptureConnect() {
    const int fd = Socket("127.0.0.1");
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = ntohs(bound.sin_port);
    enet_host_connect(client, &to, 2, 0);
    enet_host_flush(client);
    std::vector<char> datagram(2048);
    pollfd p{fd, POLLIN, 0};
    const ssize_t got = ::poll(&p, 1, 2000) == 1 ? ::recv(fd, datagram.data(), datagram.size(), 0) : -1;
    datagram.resize(got > 0 ? static_cast<size_t>(got) : 0);
    enet_host_destroy(client);
    ::close(fd);
    return datagram;
}

}  // namespace rawudp
