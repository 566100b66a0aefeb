// platform/net/transports/HandshakeGuard.h — keeps half-open handshakes from taking the slots
// of an ENet server host.
//
// ENet gives a slot to every CONNECT datagram and holds it while it resends its answer, for many
// seconds; anyone who replays one captured CONNECT from fresh ports fills every slot, and each
// answer is a bigger datagram than the request. The guard sees every datagram before ENet does
// (the host's intercept hook) and lets a CONNECT through only while its source address has fewer
// than `perAddress` handshakes under way and the host fewer than `total`. After each service it
// resets handshakes older than `expiry` (quietly: no datagram) and keeps ENet from resending
// their answer, so an admitted CONNECT draws one answer. Refusals are counted and logged without
// flooding. One guard per host; every call runs on the thread that services the host.
#pragma once
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/RefusalLog.h"

struct _ENetHost;
struct _ENetEvent;

namespace net {

class HandshakeGuard {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        int perAddress = 8;
        int total = 64;
        Clock::duration expiry = std::chrono::seconds(2);
    };
    // Limits for a host of this many slots: at most a quarter of them may be half-open.
    static Limits ForSlots(int slots);

    HandshakeGuard(_ENetHost* host, engine::Log& log, Limits limits);
    ~HandshakeGuard();
    HandshakeGuard(const HandshakeGuard&) = delete;
    HandshakeGuard& operator=(const HandshakeGuard&) = delete;

    // Counts the handshakes under way, expires the old ones; call after every service (it
    // looks at most every 10 ms).
    void Sweep();

    // Marks this guard's host as being serviced on this thread, so the hook can find the guard.
    class Scope {
    public:
        explicit Scope(HandshakeGuard& guard);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HandshakeGuard* previous_;
    };

private:
    static int Intercept(_ENetHost* host, _ENetEvent* event);
    // False when the datagram is a CONNECT over the limits.
    bool Admit();

    _ENetHost* host_;
    Limits limits_;
    engine::RefusalLog refusals_;
    std::vector<Clock::time_point> since_;  // by slot: when its handshake was first seen
    std::unordered_map<std::uint32_t, int> underWay_;  // by IPv4 address, network order
    int total_ = 0;
    Clock::time_point nextSweep_{};
};

}  // namespace net
