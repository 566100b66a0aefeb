/*
 * Turns an announcement's JSON text into an Announcement, stopping at the first thing that does
 * not fit. Wrong shapes surface as JSON exceptions, caught in one place, while values out of range
 * set the error and return directly.
 */
#include "server/balancer/Announcement.h"

#include <nlohmann/json.hpp>

#include "relay/wire/JsonFields.h"

namespace balancer {

std::optional<Announcement> Announcement::Read(std::string_view bytes, std::string& error) {
    Announcement a;
    try {
        const auto doc = nlohmann::json::parse(bytes);
        if (!doc.is_object()) throw nlohmann::json::type_error::create(302, "not an object", &doc);
        doc.at("relayInfo").get_to(a.relayInfo);
        if (a.relayInfo.endpointPort == 0) {
            error = "relay ports missing";
            return std::nullopt;
        }
        // An absent links or closing keeps its default, 0 or false.
        if (auto it = doc.find("links"); it != doc.end()) {
            a.links = jsonfields::ToInteger<int>(*it, "links");
            if (a.links < 0 || a.links > kMaxLinks) {
                error = "links out of range";
                return std::nullopt;
            }
        }
        if (auto it = doc.find("closing"); it != doc.end()) a.closing = it->get<bool>();
        const auto& rooms = doc.at("rooms");
        if (!rooms.is_array()) throw nlohmann::json::type_error::create(302, "rooms is not a list", &rooms);
        for (const auto& room : rooms) {
            // Stops before converting the room, so a malformed one past the cap does not refuse
            // the announcement.
            if (a.rooms.size() == kMaxRooms) break;
            auto r = room.get<relay::RoomRecord>();
            r.relayInfo = a.relayInfo;  // a relay lists only rooms of its own
            a.rooms.push_back(std::move(r));
        }
    } catch (const nlohmann::json::exception& e) {
        // BalancerServer counts refusals by the text before the first colon, so keep the varying
        // detail after it.
        error = std::string("announcement does not read: ") + e.what();
        return std::nullopt;
    }
    return a;
}

}  // namespace balancer
