/*
 * Owns one socket and the bytes waiting to go out on it. Queue only appends to memory, Flush moves
 * as much as the socket takes, and queuedFrom_ marks how far it got, so a frame may leave in
 * several pieces over several calls.
 */
#include "platform/net/transports/TcpConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

TcpConnection::~TcpConnection() { Close(); }

// May be called repeatedly, and by a handler in the middle of Receive. It therefore leaves
// partial_ alone: the message being delivered may be a view into it.
void TcpConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    queued_.clear();
    queuedFrom_ = 0;
}

void TcpConnection::Queue(std::span<const std::byte> message, int channel) {
    // A 300-byte message on channel 1 gets the header bytes 44, 1, 0, 0, 1, since 300 = 44 + 1 *
    // 256.
    const auto length = static_cast<uint32_t>(message.size());
    const std::byte header[kHeaderSize] = {
        static_cast<std::byte>(length), static_cast<std::byte>(length >> 8),
        static_cast<std::byte>(length >> 16), static_cast<std::byte>(length >> 24),
        static_cast<std::byte>(channel)};
    queued_.insert(queued_.end(), header, header + kHeaderSize);
    queued_.insert(queued_.end(), message.begin(), message.end());
}

bool TcpConnection::Flush(std::string& reason) {
    while (!IsClosed() && HasQueued()) {
        // MSG_NOSIGNAL turns a write to a broken link into an error here instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(fd_, queued_.data() + queuedFrom_, queued_.size() - queuedFrom_,
                                 MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            reason = std::strerror(errno);
            return false;
        }
        queuedFrom_ += static_cast<size_t>(n);
    }
    if (!HasQueued()) {
        queued_.clear();
        queuedFrom_ = 0;
        // Thousands of idle links on a relay should not each keep their busiest frame's memory.
        if (queued_.capacity() > kKeptBufferBytes) queued_.shrink_to_fit();
    } else if (queuedFrom_ > queued_.size() / 2) {
        // Keep the buffer from creeping forward for ever on a slow link.
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(queuedFrom_));
        queuedFrom_ = 0;
    }
    return true;
}

// False with `status` untouched means nothing to read for now.
bool TcpConnection::ReadChunk(int fd, std::span<std::byte> into, size_t& got, Status& status,
                              std::string& reason) {
    for (;;) {
        const ssize_t n = ::recv(fd, into.data(), into.size(), 0);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            status = Status::Closed;
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        status = Status::Failed;
        reason = std::strerror(errno);
        return false;
    }
}

}  // namespace net
