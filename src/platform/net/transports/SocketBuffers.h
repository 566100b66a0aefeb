// platform/net/transports/SocketBuffers.h — large kernel buffers for a busy server's UDP socket.
//
// A loaded relay that is descheduled for a few milliseconds overflows the default buffers; every
// datagram lost then comes back as a resend hundreds of milliseconds late. The kernel caps what
// it grants at net.core.rmem_max and net.core.wmem_max.
#pragma once
#include <string_view>

#include "platform/engine/Log.h"

namespace net {

struct SocketBuffers {
    int receive = 0;  // bytes the kernel granted
    int send = 0;

    // Asks for `bytes` each way on `fd` and logs what was granted, with a warning naming the
    // sysctls when the kernel gave less. `what` names the socket in the log line.
    static SocketBuffers Request(int fd, int bytes, std::string_view what, engine::Log& log);
};

}  // namespace net
