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
constexpr std::uint8_t kPunchRequest = 1;
// Datagrams read per loop turn, so a flood on the punch port cannot hold the relay loop.
constexpr int kMaxPerDrain = 256;

}  // namespace

PunchHelper::~PunchHelper() {
    if (fd_ >= 0) ::close(fd_);
}

bool PunchHelper::Start(const std::string& bindAddress, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1) return false;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

void PunchHelper::RequestBuffers(int bytes, engine::Log& log) {
    if (fd_ >= 0) net::SocketBuffers::Request(fd_, bytes, "NAT punch port", log);
}

void PunchHelper::Drain(const OnPunch& onPunch) {
    if (fd_ < 0) return;
    std::array<std::byte, kMaxPunchRequest + 1> buffer{};
    for (int read = 0; read < kMaxPerDrain; ++read) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) return;  // nothing more waiting (or an error the next turn sees again)
        if (got < 1 || static_cast<std::size_t>(got) > kMaxPunchRequest) continue;
        if (std::to_integer<std::uint8_t>(buffer[0]) != kPunchRequest) continue;  // keep-alive
        const std::span<const std::byte> datagram(buffer.data(), static_cast<std::size_t>(got));
        std::int32_t position = 1;
        std::optional<std::string> token;
        try {
            token = CRVTools::ReadString(datagram, position);
        } catch (const CRVError&) {
            continue;
        }
        if (!token) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        onPunch(*token, PublicEndpoint{text, ntohs(from.sin_port)});
    }
}

}  // namespace relay
