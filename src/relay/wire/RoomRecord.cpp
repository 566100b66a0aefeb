#include "relay/wire/RoomRecord.h"

#include <nlohmann/json.hpp>

#include "platform/http/Unicode.h"

namespace relay {

namespace {

// Text from another process may not be valid UTF-8; mend it so the JSON writer never throws.
std::string Mended(const nlohmann::json& j, const char* key) {
    return http::MendUtf8(j.at(key).get<std::string>());
}

}  // namespace

void to_json(nlohmann::json& j, const RelayAddressRecord& r) {
    j = nlohmann::json{{"port", r.port},
                       {"endpointPort", r.endpointPort},
                       {"address", r.address},
                       {"serverRegion", r.serverRegion}};
}

void from_json(const nlohmann::json& j, RelayAddressRecord& r) {
    j.at("port").get_to(r.port);
    j.at("endpointPort").get_to(r.endpointPort);
    r.address = Mended(j, "address");
    j.at("serverRegion").get_to(r.serverRegion);
}

void to_json(nlohmann::json& j, const RoomRecord& r) {
    j = nlohmann::json{{"serverName", r.serverName}, {"maxPlayers", r.maxPlayers},
                       {"serverId", r.serverId},     {"serverData", r.serverData},
                       {"hostId", r.hostId},         {"appId", r.appId},
                       {"version", r.version},       {"clients", r.clients},
                       {"currentPlayers", r.currentPlayers}, {"relayInfo", r.relayInfo}};
}

void from_json(const nlohmann::json& j, RoomRecord& r) {
    r.serverName = Mended(j, "serverName");
    j.at("maxPlayers").get_to(r.maxPlayers);
    r.serverId = Mended(j, "serverId");
    r.serverData = Mended(j, "serverData");
    j.at("hostId").get_to(r.hostId);
    j.at("appId").get_to(r.appId);
    r.version = Mended(j, "version");
    j.at("clients").get_to(r.clients);
    j.at("currentPlayers").get_to(r.currentPlayers);
    j.at("relayInfo").get_to(r.relayInfo);
}

std::string ListingJson(const std::vector<RoomRecord>& rooms, std::int32_t appId) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& room : rooms)
        if (room.isPublic && (appId == -1 || room.appId == appId)) list.push_back(room);
    return list.dump();
}

}  // namespace relay
