#include "server/balancer/RelayRegistry.h"

#include <nlohmann/json.hpp>

#include "platform/http/HostName.h"

namespace balancer {

std::optional<std::string> RelayRegistry::Announce(const std::string& body,
                                                   Clock::time_point now) {
    Entry entry;
    bool closing = false;
    try {
        const auto doc = nlohmann::json::parse(body);
        doc.at("relayInfo").get_to(entry.info);
        entry.links = doc.value("links", 0);
        closing = doc.value("closing", false);
        for (const auto& room : doc.at("rooms")) {
            relay::RoomRecord r = room.get<relay::RoomRecord>();
            r.relayInfo = entry.info;  // a relay lists only rooms of its own
            entry.rooms.push_back(std::move(r));
        }
    } catch (const nlohmann::json::exception& e) {
        return std::string("announcement does not read: ") + e.what();
    }
    if (!http::HostName::IsValid(entry.info.address))
        return "relay address is not a host name or an IPv4 address";
    if (entry.info.port == 0 || entry.info.endpointPort == 0) return "relay ports missing";
    if (entry.info.serverRegion < 0 || entry.info.serverRegion > 6) return "unknown region";
    entry.lastSeen = now;

    const std::string key = entry.info.address + ":" + std::to_string(entry.info.port);
    std::lock_guard lock(mutex_);
    if (closing)
        relays_.erase(key);
    else
        relays_[key] = std::move(entry);
    return std::nullopt;
}

void RelayRegistry::Expire(Clock::time_point now) {
    std::erase_if(relays_, [&](const auto& kv) { return now - kv.second.lastSeen > expiry_; });
}

std::optional<relay::RelayAddressRecord> RelayRegistry::Pick(std::int32_t region,
                                                             Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Expire(now);
    const Entry* best = nullptr;
    const auto better = [](const Entry& a, const Entry* b) {
        return !b || a.links < b->links || (a.links == b->links && a.rooms.size() < b->rooms.size());
    };
    for (const auto& [key, e] : relays_)
        if ((region == 0 || e.info.serverRegion == region) && better(e, best)) best = &e;
    if (!best)
        for (const auto& [key, e] : relays_)
            if (better(e, best)) best = &e;
    if (!best) return std::nullopt;
    return best->info;
}

std::vector<relay::RoomRecord> RelayRegistry::Rooms(std::int32_t appId, std::int32_t region,
                                                    Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Expire(now);
    std::vector<relay::RoomRecord> rooms;
    for (const auto& [key, e] : relays_) {
        if (region != 0 && e.info.serverRegion != region) continue;
        for (const auto& r : e.rooms)
            if (appId == -1 || r.appId == appId) rooms.push_back(r);
    }
    return rooms;
}

int RelayRegistry::LiveCount(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Expire(now);
    return static_cast<int>(relays_.size());
}

}  // namespace balancer
