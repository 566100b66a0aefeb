// server/relay/PunchHelper.h — the relay's NAT punch ports: linked copies send their token here
// over UDP, and the address and port the datagram comes from is the copy's public endpoint, which
// the relay then gives to the copy's peer.
//
// Two ports, the punch port and the one before it: a copy sends its request to both, and a NAT
// that gives each destination a port of its own (no punch gets through it) shows two different
// mappings. Datagrams: the punch request is byte 1 then the token as a relay string (int32 count
// of UTF-16 units, the units); the keep-alive is byte 0 then the same token, so the relay follows
// a mapping that the copy's router has moved. Nothing is ever sent back. The sockets are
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
    // `secondPort`: the datagram came to the port before the punch port.
    using OnPunch =
        std::function<void(const std::string& token, const PublicEndpoint& from, bool secondPort)>;

    PunchHelper() = default;
    ~PunchHelper();
    PunchHelper(const PunchHelper&) = delete;
    PunchHelper& operator=(const PunchHelper&) = delete;

    // False when the address does not parse or a port is taken; port 0 takes a free pair.
    bool Start(const std::string& bindAddress, int port);
    int Port() const { return port_; }
    // Asks the kernel for socket buffers of `bytes` each way and logs what it granted.
    void RequestBuffers(int bytes, engine::Log& log);
    // Reads the waiting datagrams (a bounded number per call and port); each well-formed punch
    // request or keep-alive calls `onPunch`. Malformed datagrams are dropped.
    void Drain(const OnPunch& onPunch);

private:
    void Close();
    int fds_[2] = {-1, -1};
    int port_ = 0;
};

}  // namespace relay
