// server/relay/PunchHelper.h — the relay's NAT punch port: linked copies send their token here
// over UDP, and the address and port the datagram comes from is the copy's public endpoint, which
// the relay then gives to the copy's peer.
//
// Datagrams: the punch request is byte 1 then the token as a relay string (int32 count of UTF-16
// units, the units); the keep-alive is the one byte 0. Nothing is ever sent back. The socket is
// non-blocking and drained by the relay loop, so all of it runs on the loop's thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/Log.h"

namespace relay {

struct PublicEndpoint {
    std::string address;  // dotted IPv4, as the datagram's sender
    std::int32_t port = 0;
    bool operator==(const PublicEndpoint&) const = default;
};

class PunchHelper {
public:
    using OnPunch = std::function<void(const std::string& token, const PublicEndpoint& from)>;

    PunchHelper() = default;
    ~PunchHelper();
    PunchHelper(const PunchHelper&) = delete;
    PunchHelper& operator=(const PunchHelper&) = delete;

    // False when the address does not parse or the port is taken; port 0 takes a free one.
    bool Start(const std::string& bindAddress, int port);
    int Port() const { return port_; }
    // Asks the kernel for socket buffers of `bytes` each way and logs what it granted.
    void RequestBuffers(int bytes, engine::Log& log);
    // Reads the waiting datagrams (a bounded number per call); each well-formed punch request
    // calls `onPunch`. Malformed datagrams and keep-alives are dropped.
    void Drain(const OnPunch& onPunch);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace relay
