// relay/SocketProxy.h — one local UDP relay between the NAT punch socket and the direct-connect
// transport, which only ever talks to the loopback address.
//
// A server proxy (on the host, one per punched peer) is connected to the host's direct server on
// this device's address; the direct server's answers come back to it and go to the peer through the punch
// socket. The client proxy is bound to 127.0.0.1 at a known port that the local direct client
// joins; what that client sends goes to the peer, and what the peer sends goes back to wherever
// that client sits.
//
// Threads: the receive completion runs on the proxy's socket thread and calls dataReceived there.
// The fields marked "guarded" belong to the relay transport's one proxy lock: every read or write
// of them, on any thread, holds it. Dispose() (and the destructor) wait for a running completion,
// so they are never called with the lock held.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "relay/IpEndpoint.h"
#include "relay/UdpSocket.h"

class SocketProxy {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    // The proxy's remote endpoint (none for the client proxy) and the datagram.
    using DataReceived =
        std::function<void(const std::optional<IpEndpoint>& remote, std::span<const std::byte> data)>;

    // Client proxy: bound to 127.0.0.1 at `port`; throws std::system_error when it is taken.
    SocketProxy(int32_t port, DataReceived dataReceived, std::shared_ptr<std::mutex> lock,
                Now now = Clock::now);
    // Server proxy: connected to the host's direct server at `server`, for the peer at
    // `remoteEndpoint`.
    SocketProxy(const IpEndpoint& server, const IpEndpoint& remoteEndpoint, DataReceived dataReceived,
                std::shared_ptr<std::mutex> lock, Now now = Clock::now);
    ~SocketProxy();
    SocketProxy(const SocketProxy&) = delete;
    SocketProxy& operator=(const SocketProxy&) = delete;

    // The caller holds the lock for these three.
    void RelayData(std::span<const std::byte> data);        // server proxy: to the direct server
    void ClientRelayData(std::span<const std::byte> data);  // client proxy: to the local client
    bool IdleLongerThan(Clock::duration limit) const;  // also when its receive loop has ended

    // Where the proxy's datagrams come from, as the host's direct server sees them.
    IpEndpoint LocalEndpoint() const { return _udpClient->LocalEndpoint(); }

    // Closes the socket, which ends its receive loop; waits for a completion that is running.
    void Dispose();

    Clock::time_point lastInteractionTime;  // guarded: last datagram received or sent on
    const DataReceived dataReceived;

private:
    void StartReceiving();
    void RecvData(const IpEndpoint& from, std::span<const std::byte> datagram);

    std::unique_ptr<UdpSocket> _udpClient;
    std::shared_ptr<std::mutex> _lock;
    Now _now;
    IpEndpoint _recvEndpoint;                    // guarded: sender of the last datagram received
    const std::optional<IpEndpoint> _remoteEndpoint;  // the peer of a server proxy
    bool _clientInitialRecv = false;             // guarded: the local side has sent once
};
