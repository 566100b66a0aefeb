/*
 * Wraps a UDP descriptor and an eventfd, with one worker that polls both. Datagrams go from
 * ReceiveLoop to the handler; a write to the eventfd is how StopReceiving breaks the endless poll.
 * receiving_ tells whether the loop runs, while a joinable worker_ may also be a loop that has
 * ended and still has to be joined.
 */
#include "relay/UdpSocket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

// The largest UDP payload over IPv4: nothing a peer sends is cut short.
constexpr std::size_t kMaxDatagram = 65507;

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

UdpSocket::UdpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) ThrowErrno("UDP socket");
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A constructor that throws gets no destructor call, so fd_ is closed by hand.
    if (wake_ < 0) {
        ::close(fd_);
        ThrowErrno("UDP socket wake-up");
    }
}

UdpSocket::~UdpSocket() {
    // The worker polls both descriptors, so it must be gone before they close and their numbers
    // can be reused.
    StopReceiving();
    ::close(wake_);
    ::close(fd_);
}

bool UdpSocket::Bind(const IpEndpoint& local) {
    const sockaddr_in address = local.ToSockaddr();
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void UdpSocket::Connect(const IpEndpoint& remote) {
    const sockaddr_in address = remote.ToSockaddr();
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ThrowErrno("UDP connect");
}

IpEndpoint UdpSocket::LocalEndpoint() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    return IpEndpoint::FromSockaddr(address);
}

bool UdpSocket::SendTo(const IpEndpoint& to, std::span<const std::byte> datagram) {
    const sockaddr_in address = to.ToSockaddr();
    return ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address), sizeof address) >= 0;
}

bool UdpSocket::SendTo(const IpEndpoint& to, std::span<const std::byte> datagram, int ttl) {
    sockaddr_in address = to.ToSockaddr();
    iovec part{const_cast<std::byte*>(datagram.data()), datagram.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // CMSG_FIRSTHDR gives null unless msg_controllen already covers a header, so the control
    // buffer is attached first.
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_TTL;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &ttl, sizeof ttl);
    return ::sendmsg(fd_, &message, MSG_NOSIGNAL) >= 0;
}

bool UdpSocket::Send(std::span<const std::byte> datagram) {
    return ::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0;
}

void UdpSocket::StartReceiving(Handler handler) {
    if (receiving_) return;
    // Assigning to a joinable std::thread would terminate the program; the join also leaves
    // handler_ free to replace.
    if (worker_.joinable()) worker_.join();  // a loop that ended by itself
    handler_ = std::move(handler);
    // Set before the thread starts, or a loop that fails at once could have its false overwritten.
    receiving_ = true;
    worker_ = std::thread([this] { ReceiveLoop(); });
}

void UdpSocket::StopReceiving() {
    if (!worker_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    worker_.join();
    // Drains the wake-up, even one that an already ended loop never saw; otherwise the next loop
    // would stop at once.
    uint64_t drained = 0;
    [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
    receiving_ = false;
}

void UdpSocket::ReceiveLoop() {
    std::vector<std::byte> buffer(kMaxDatagram);
    pollfd waits[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the socket, so steady traffic can't hold off a stop.
        if (waits[1].revents != 0) break;
        if (waits[0].revents == 0) continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // MSG_DONTWAIT keeps a datagram dropped after poll reported it from blocking the worker
        // beyond the reach of wake_.
        const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            break;  // a failed receive ends the loop quietly
        }
        // Zero bytes is a valid empty datagram and is passed on too. The span points into the
        // reused buffer, so it holds only during the call.
        handler_(IpEndpoint::FromSockaddr(from),
                 std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got)));
    }
    receiving_ = false;
}
