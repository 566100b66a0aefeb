// relay/wire/RoomFields.h — the one field mapping of a listed room and of the relay that holds it,
// shared by the servers' records (RoomRecord.h) and the game client's (Room, RelayAddress): the
// keys in their order, and the range every field is checked against where it is read.
//
// Every key must be there. A value of the wrong type or out of its range throws
// nlohmann::json::exception, naming the key, so a reader of a list can leave that one record out.
#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "relay/wire/RoomRecord.h"

namespace relay::roomfields {

void RequireObject(const nlohmann::json& j, const char* what);
std::int64_t Integer(const nlohmann::json& j, const char* key, std::int64_t lo, std::int64_t hi);
// At most `maxBytes`; text from another process may not be valid UTF-8 and is mended, so the
// JSON writer never throws.
std::string Text(const nlohmann::json& j, const char* key, std::size_t maxBytes);
// A host name or the IPv4 address of one machine (no 0.x.x.x, multicast or broadcast).
std::string RelayHost(const nlohmann::json& j, const char* key);
// At most kMaxRoomPlayers ids, none negative.
std::vector<std::int32_t> Clients(const nlohmann::json& j, const char* key);

inline constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

template <typename Address>
void ReadAddress(const nlohmann::json& j, Address& r) {
    RequireObject(j, "relayInfo");
    r.port = static_cast<std::uint16_t>(Integer(j, "port", 1, 65535));
    r.endpointPort = static_cast<std::uint16_t>(Integer(j, "endpointPort", 0, 65535));
    r.address = RelayHost(j, "address");
    r.serverRegion = static_cast<decltype(r.serverRegion)>(Integer(j, "serverRegion", 0, 6));
}

template <typename Address>
nlohmann::json WriteAddress(const Address& r) {
    return {{"port", r.port},
            {"endpointPort", r.endpointPort},
            {"address", r.address},
            {"serverRegion", static_cast<std::int32_t>(r.serverRegion)}};
}

template <typename Room>
void ReadRoom(const nlohmann::json& j, Room& r) {
    RequireObject(j, "room");
    r.serverName = Text(j, "serverName", kMaxListedText);
    r.maxPlayers = static_cast<std::int32_t>(Integer(j, "maxPlayers", 0, kMaxRoomPlayers));
    r.serverId = Text(j, "serverId", kMaxRoomCode);
    r.serverData = Text(j, "serverData", kMaxListedText);
    r.hostId = static_cast<std::int32_t>(Integer(j, "hostId", 0, kInt32Max));
    r.appId = static_cast<std::int32_t>(Integer(j, "appId", kInt32Min, kInt32Max));
    r.version = Text(j, "version", kMaxListedText);
    r.clients = Clients(j, "clients");
    r.currentPlayers = static_cast<std::int32_t>(Integer(j, "currentPlayers", 0, kMaxRoomPlayers));
    ReadAddress(j.at("relayInfo"), r.relayInfo);
}

template <typename Room>
nlohmann::json WriteRoom(const Room& r) {
    return {{"serverName", r.serverName},         {"maxPlayers", r.maxPlayers},
            {"serverId", r.serverId},             {"serverData", r.serverData},
            {"hostId", r.hostId},                 {"appId", r.appId},
            {"version", r.version},               {"clients", r.clients},
            {"currentPlayers", r.currentPlayers}, {"relayInfo", WriteAddress(r.relayInfo)}};
}

}  // namespace relay::roomfields
