// tests/relay/DatagramInbox.h — a UDP socket on 127.0.0.1 whose received datagrams the test
// thread can look at, standing in for a peer, a relay's punch port or a local direct server.
#pragma once
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "relay/UdpSocket.h"

inline constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

class DatagramInbox {
public:
    explicit DatagramInbox(uint16_t port = 0) {
        // A copy on this machine may look at a punch port's neighbours for an instant: a named
        // port gets a few tries.
        bool bound = socket.Bind({kLoopback, port});
        for (int attempt = 0; !bound && port != 0 && attempt < 100; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            bound = socket.Bind({kLoopback, port});
        }
        EXPECT_TRUE(bound) << "port " << port << ": " << std::strerror(errno);
        socket.StartReceiving([this](const IpEndpoint& from, std::span<const std::byte> d) {
            std::lock_guard hold(mutex_);
            received_.push_back({from, {d.begin(), d.end()}});
        });
    }
    // The worker stops before the list it writes goes.
    ~DatagramInbox() { socket.StopReceiving(); }

    struct Datagram {
        IpEndpoint from;
        std::vector<std::byte> bytes;
    };
    std::vector<Datagram> Received() const {
        std::lock_guard hold(mutex_);
        return received_;
    }
    // Waits (bounded) for the n-th datagram.
    bool Await(size_t n) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Received().size() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    IpEndpoint Endpoint() const { return socket.LocalEndpoint(); }

    UdpSocket socket;

private:
    mutable std::mutex mutex_;
    std::vector<Datagram> received_;
};
