#include "relay/Room.h"

#include <nlohmann/json.hpp>

#include "relay/wire/JsonFields.h"

void from_json(const nlohmann::json& j, Room& value) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "a room is an object", &j);
    jsonfields::Read(j, "serverName", value.serverName);
    jsonfields::Read(j, "maxPlayers", value.maxPlayers);
    jsonfields::Read(j, "serverId", value.serverId);
    jsonfields::Read(j, "serverData", value.serverData);
    jsonfields::Read(j, "hostId", value.hostId);
    jsonfields::Read(j, "appId", value.appId);
    jsonfields::Read(j, "version", value.version);
    jsonfields::Read(j, "clients", value.clients);
    jsonfields::Read(j, "currentPlayers", value.currentPlayers);
    jsonfields::Read(j, "relayInfo", value.relayInfo);
}

void to_json(nlohmann::json& j, const Room& value) {
    j = nlohmann::json{{"serverName", value.serverName},
                       {"maxPlayers", value.maxPlayers},
                       {"serverId", value.serverId},
                       {"serverData", value.serverData},
                       {"hostId", value.hostId},
                       {"appId", value.appId},
                       {"version", value.version},
                       {"clients", value.clients},
                       {"currentPlayers", value.currentPlayers},
                       {"relayInfo", value.relayInfo}};
}
