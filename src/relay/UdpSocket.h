// relay/UdpSocket.h — one IPv4 UDP socket with a receive loop on a worker thread of its own, for
// the NAT punch socket and the local proxies.
//
// The worker calls the handler for each datagram, on its own thread; the handler must not touch
// engine objects. StopReceiving() and the destructor wake the worker and wait for it, so a socket
// is never closed while a receive completion still runs; neither may be called from the handler.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <thread>

#include "relay/IpEndpoint.h"

class UdpSocket {
public:
    using Handler = std::function<void(const IpEndpoint& from, std::span<const std::byte> datagram)>;

    UdpSocket();  // throws std::system_error when the system gives no socket
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Bind(const IpEndpoint& local);  // false when the address or port is taken
    void Connect(const IpEndpoint& remote);  // throws std::system_error
    IpEndpoint LocalEndpoint() const;

    // A datagram send never waits for the peer; false when the system refused it.
    bool SendTo(const IpEndpoint& to, std::span<const std::byte> datagram);
    // The same with this one datagram's time-to-live set (the socket's own stays as it is).
    bool SendTo(const IpEndpoint& to, std::span<const std::byte> datagram, int ttl);
    bool Send(std::span<const std::byte> datagram);  // to the connected endpoint

    // Starts the receive loop unless it runs; a loop that a failed receive ended is started anew.
    // A receive that fails ends the loop quietly.
    void StartReceiving(Handler handler);
    bool Receiving() const { return receiving_; }
    void StopReceiving();

private:
    void ReceiveLoop();

    int fd_ = -1;
    int wake_ = -1;  // an eventfd that ends the worker's wait
    Handler handler_;
    std::thread worker_;
    std::atomic<bool> receiving_ = false;
};
