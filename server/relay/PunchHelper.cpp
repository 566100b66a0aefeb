/*
 * Learns the public endpoints of clients from the UDP datagrams they send to two neighbouring
 * ports. Start binds the pair, with the punch port in fds_[0] and the port before it in fds_[1];
 * RequestBuffers then works on whichever sockets are open. Drain, called again and again by the
 * relay loop, checks each waiting datagram and passes its token, sender and port of arrival to the
 * callback.
 */
#include "server/relay/PunchHelper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <span>

#include "platform/net/transports/SocketBuffers.h"
#include "relay/wire/CRVTools.h"

namespace relay {

namespace {

// The client builds its request in 150 bytes; anything longer is not one.
constexpr std::size_t kMaxPunchRequest = 150;
// Values of a datagram's first byte. Drain treats both kinds alike and does not tell the callback
// which one came.
constexpr std::uint8_t kPunchRequest = 1;
constexpr std::uint8_t kKeepAlive = 0;
constexpr int kPairAttempts = 16;
// Datagrams read per loop turn, so a flood on the punch port cannot hold the relay loop.
constexpr int kMaxPerDrain = 256;

}  // namespace

PunchHelper::~PunchHelper() { Close(); }

void PunchHelper::Close() {
    for (int& fd : fds_) {
        if (fd >= 0) ::close(fd);
        // Marks the slot as closed, so that Start can try another pair and a second Close does
        // nothing.
        fd = -1;
    }
}

namespace {

int BoundSocket(const sockaddr_in& address) {
    // Non-blocking is what ends Drain's loop: on an empty socket recvfrom returns -1 instead of
    // stalling the relay.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool PunchHelper::Start(const std::string& bindAddress, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1) return false;
    // A free port may have a taken neighbour: with port 0, look for a free pair a few times.
    for (int attempt = 0; attempt < (port == 0 ? kPairAttempts : 1); ++attempt) {
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        fds_[0] = BoundSocket(address);
        if (fds_[0] < 0) return false;
        // With port 0 the kernel chose the port, so it has to be asked which one before the
        // neighbour can be bound.
        socklen_t length = sizeof address;
        ::getsockname(fds_[0], reinterpret_cast<sockaddr*>(&address), &length);
        const int first = ntohs(address.sin_port);
        // Port 1 has no usable neighbour: binding 0 would give an arbitrary free port. For a punch
        // port of 7777 the second socket gets 7776.
        if (first > 1) {
            address.sin_port = htons(static_cast<std::uint16_t>(first - 1));
            fds_[1] = BoundSocket(address);
        }
        if (fds_[1] >= 0) {
            port_ = first;
            return true;
        }
        // Gives up the first port too, since half a pair is of no use. With port 0 the next
        // attempt starts from a new kernel choice.
        Close();
    }
    return false;
}

void PunchHelper::RequestBuffers(int bytes, engine::Log& log) {
    for (int fd : fds_)
        if (fd >= 0) net::SocketBuffers::Request(fd, bytes, "NAT punch port", log);
}

void PunchHelper::Drain(const OnPunch& onPunch) {
    // One byte more than the limit: a longer datagram is cut to 151 bytes and so shows itself as
    // too long, where a 150-byte buffer would make it look valid.
    std::array<std::byte, kMaxPunchRequest + 1> buffer{};
    for (int which = 0; which < 2; ++which) {
        if (fds_[which] < 0) continue;
        for (int read = 0; read < kMaxPerDrain; ++read) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(fds_[which], buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0) break;  // nothing more waiting (or an error the next turn sees again)
            // An empty datagram returns 0, which is no error, so reading goes on. Dropped
            // datagrams count towards kMaxPerDrain too.
            if (got < 1 || static_cast<std::size_t>(got) > kMaxPunchRequest) continue;
            const auto kind = std::to_integer<std::uint8_t>(buffer[0]);
            if (kind != kPunchRequest && kind != kKeepAlive) continue;
            const std::span<const std::byte> datagram(buffer.data(), static_cast<std::size_t>(got));
            std::int32_t position = 1;
            std::optional<std::string> token;
            try {
                // Reading starts after the kind byte. A token that does not read costs only its
                // own datagram, not the rest of the drain.
                token = CRVTools::ReadString(datagram, position);
            } catch (const CRVError&) {
                continue;
            }
            if (!token) continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            onPunch(*token, PublicEndpoint{text, ntohs(from.sin_port)}, which == 1);
        }
    }
}

}  // namespace relay
