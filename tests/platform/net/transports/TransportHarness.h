// A server and one or more clients of one transport kind, stepped together, with every event
// they raise written down in order.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/net/Transport.h"

struct Received {
    int connectionId;  // 0 on the client side
    int channel;
    std::string text;
};

// What a side saw: connects, data and disconnects, in the order raised.
struct Seen {
    int connected = 0;
    int disconnected = 0;
    std::vector<int> connectedIds;
    std::vector<int> disconnectedIds;
    std::vector<Received> data;
    std::vector<net::TransportError> errors;
};

inline std::span<const std::byte> AsBytes(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

inline std::string Text(std::span<const std::byte> d) {
    return {reinterpret_cast<const char*>(d.data()), d.size()};
}

inline void RecordClient(net::Transport& t, Seen& seen) {
    t.OnClientConnected = [&seen] { ++seen.connected; };
    t.OnClientDisconnected = [&seen] { ++seen.disconnected; };
    t.OnClientDataReceived = [&seen](std::span<const std::byte> d, int ch) {
        seen.data.push_back({0, ch, Text(d)});
    };
    t.OnClientError = [&seen](net::TransportError e, const std::string&) { seen.errors.push_back(e); };
}

inline void RecordServer(net::Transport& t, Seen& seen) {
    t.OnServerConnected = [&seen](int id) {
        ++seen.connected;
        seen.connectedIds.push_back(id);
    };
    t.OnServerDisconnected = [&seen](int id) {
        ++seen.disconnected;
        seen.disconnectedIds.push_back(id);
    };
    t.OnServerDataReceived = [&seen](int id, std::span<const std::byte> d, int ch) {
        seen.data.push_back({id, ch, Text(d)});
    };
    t.OnServerError = [&seen](int, net::TransportError e, const std::string&) { seen.errors.push_back(e); };
}

// One frame of the library: early hooks, then late hooks, on every transport given.
inline void StepAll(const std::vector<net::Transport*>& all) {
    for (auto* t : all) {
        t->ServerEarlyUpdate();
        t->ClientEarlyUpdate();
    }
    for (auto* t : all) {
        t->ServerLateUpdate();
        t->ClientLateUpdate();
    }
}

// Steps until the condition holds, bounded by seconds of wall time; `idle` waits briefly for
// socket activity between frames so the loop does not spin.
inline bool StepUntil(const std::vector<net::Transport*>& all, const std::function<bool()>& done,
                      const std::function<void()>& idle, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        StepAll(all);
        if (!done() && idle) idle();
    }
    return true;
}
