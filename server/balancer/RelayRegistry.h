// server/balancer/RelayRegistry.h — the relays that announced themselves, and their rooms.
// Shared by the HTTP worker threads, so every call locks.
#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "relay/wire/RoomRecord.h"

namespace balancer {

class RelayRegistry {
public:
    using Clock = std::chrono::steady_clock;

    explicit RelayRegistry(Clock::duration expiry) : expiry_(expiry) {}

    // Reads one announcement (the relay's body); an error text when it is refused.
    std::optional<std::string> Announce(const std::string& body, Clock::time_point now);

    // The least loaded live relay of the region (0: any), else of any region.
    std::optional<relay::RelayAddressRecord> Pick(std::int32_t region, Clock::time_point now);
    // Rooms of every live relay of the region (0: any), of one application (-1: all).
    std::vector<relay::RoomRecord> Rooms(std::int32_t appId, std::int32_t region,
                                         Clock::time_point now);
    int LiveCount(Clock::time_point now);

private:
    struct Entry {
        relay::RelayAddressRecord info;
        int links = 0;
        std::vector<relay::RoomRecord> rooms;
        Clock::time_point lastSeen;
    };

    void Expire(Clock::time_point now);

    Clock::duration expiry_;
    std::mutex mutex_;
    std::map<std::string, Entry> relays_;  // by "address:port"
};

}  // namespace balancer
