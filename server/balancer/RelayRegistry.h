// server/balancer/RelayRegistry.h — the relays that announced themselves, and their rooms.
// Shared by the HTTP handlers and the expiry timer, so every call locks.
#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/balancer/Announcement.h"

namespace balancer {

class RelayRegistry {
public:
    using Clock = std::chrono::steady_clock;
    // Relays listed at once; a new one beyond it is refused until one leaves or expires.
    static constexpr std::size_t kMaxRelays = 64;
    // Rooms one master-list answer carries at most.
    static constexpr std::size_t kMaxListedRooms = 4096;

    explicit RelayRegistry(Clock::duration expiry) : expiry_(expiry) {}

    // Takes an announcement that read; an error text when it is refused.
    std::optional<std::string> Announce(Announcement announcement, Clock::time_point now);
    // Drops relays silent for longer than the expiry.
    void Expire(Clock::time_point now);

    // The least loaded live relay of the region (0: any), else of any region.
    std::optional<relay::RelayAddressRecord> Pick(std::int32_t region);
    // Rooms of every live relay of the region (0: any), of one application (-1: all).
    std::vector<relay::RoomRecord> Rooms(std::int32_t appId, std::int32_t region);
    int LiveCount();

private:
    struct Entry {
        relay::RelayAddressRecord info;
        int links = 0;
        std::vector<relay::RoomRecord> rooms;
        Clock::time_point lastSeen;
    };

    Clock::duration expiry_;
    std::mutex mutex_;
    std::map<std::string, Entry> relays_;  // by "address:port"
};

}  // namespace balancer
