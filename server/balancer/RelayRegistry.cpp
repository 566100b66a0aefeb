/*
 * Keeps the latest announcement of each relay in a map guarded by one mutex. Announce replaces or
 * removes entries and Expire drops stale ones, while Pick and Rooms copy results out so that
 * nothing refers to the map after the lock is released.
 */
#include "server/balancer/RelayRegistry.h"

namespace balancer {

std::optional<std::string> RelayRegistry::Announce(Announcement a, Clock::time_point now) {
    const std::string key = a.relayInfo.address + ":" + std::to_string(a.relayInfo.port);
    std::lock_guard lock(mutex_);
    if (a.closing) {
        relays_.erase(key);
        return std::nullopt;
    }
    // A relay already listed can still refresh when the map is full.
    if (!relays_.contains(key) && relays_.size() >= kMaxRelays) return "relay limit reached";
    // Replaces the whole entry, so rooms missing from the newest announcement disappear.
    relays_[key] = Entry{std::move(a.relayInfo), a.links, std::move(a.rooms), now};
    return std::nullopt;
}

void RelayRegistry::Expire(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::erase_if(relays_, [&](const auto& kv) { return now - kv.second.lastSeen > expiry_; });
}

std::optional<relay::RelayAddressRecord> RelayRegistry::Pick(std::int32_t region) {
    std::lock_guard lock(mutex_);
    const Entry* best = nullptr;
    // Fewer links win, then fewer rooms: 3 links with 2 rooms beats 3 links with 5. On a full tie
    // the earlier key stays.
    const auto better = [](const Entry& a, const Entry* b) {
        return !b || a.links < b->links || (a.links == b->links && a.rooms.size() < b->rooms.size());
    };
    for (const auto& [key, e] : relays_)
        if ((region == 0 || e.info.serverRegion == region) && better(e, best)) best = &e;
    // Reached with no match in the region; a distant relay is preferred to none.
    if (!best)
        for (const auto& [key, e] : relays_)
            if (better(e, best)) best = &e;
    if (!best) return std::nullopt;
    return best->info;
}

std::vector<relay::RoomRecord> RelayRegistry::Rooms(std::int32_t appId, std::int32_t region) {
    std::lock_guard lock(mutex_);
    std::vector<relay::RoomRecord> rooms;
    for (const auto& [key, e] : relays_) {
        if (region != 0 && e.info.serverRegion != region) continue;
        for (const auto& r : e.rooms) {
            if (rooms.size() == kMaxListedRooms) return rooms;
            if (appId == -1 || r.appId == appId) rooms.push_back(r);
        }
    }
    return rooms;
}

int RelayRegistry::LiveCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(relays_.size());
}

}  // namespace balancer
