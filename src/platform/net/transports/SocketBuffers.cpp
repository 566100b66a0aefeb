/*
 * Asks for the same size in both directions, then reads back what the kernel settled on and logs
 * it.
 */
#include "platform/net/transports/SocketBuffers.h"

#include <sys/socket.h>

namespace net {

namespace {

int Granted(int fd, int option) {
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, option, &value, &size) != 0) return 0;
    return value / 2;  // Linux reports twice the granted size (its bookkeeping share)
}

}  // namespace

SocketBuffers SocketBuffers::Request(int fd, int bytes, std::string_view what, engine::Log& log) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    // The results of setting are not checked; reading back tells what was obtained. Asked for
    // 1048576, a reported 425984 halves to 212992 and leads to the warning, as does the 0 that
    // stands for a failed query.
    const SocketBuffers granted{Granted(fd, SO_RCVBUF), Granted(fd, SO_SNDBUF)};
    if (granted.receive < bytes || granted.send < bytes)
        log.Warning("{0}: asked for {1}-byte socket buffers, the kernel granted {2} to receive and "
                    "{3} to send; raise net.core.rmem_max and net.core.wmem_max",
                    what, bytes, granted.receive, granted.send);
    else
        log.Info("{0}: socket buffers of {1} bytes to receive and {2} to send", what,
                 granted.receive, granted.send);
    return granted;
}

}  // namespace net
