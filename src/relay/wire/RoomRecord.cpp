#include "relay/wire/RoomRecord.h"

#include <nlohmann/json.hpp>

#include "platform/http/HostName.h"
#include "platform/http/Unicode.h"
#include "relay/wire/JsonFields.h"

namespace relay {

namespace {

[[noreturn]] void OutOfRange(const nlohmann::json& j, const char* key, const char* why) {
    throw nlohmann::json::out_of_range::create(406, std::string("'") + key + "' " + why, &j);
}

std::int64_t Integer(const nlohmann::json& j, const char* key, std::int64_t lo, std::int64_t hi) {
    const auto value = jsonfields::ToInteger<std::int64_t>(j.at(key), key);
    if (value < lo || value > hi) OutOfRange(j, key, "is out of range");
    return value;
}

// Text from another process may not be valid UTF-8; mend it so the JSON writer never throws.
std::string Text(const nlohmann::json& j, const char* key, std::size_t maxBytes) {
    const auto& v = j.at(key);
    if (!v.is_string()) OutOfRange(j, key, "is not a string");
    const auto& text = v.get_ref<const std::string&>();
    if (text.size() > maxBytes) OutOfRange(j, key, "is too long");
    return http::MendUtf8(text);
}

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

}  // namespace

void to_json(nlohmann::json& j, const RelayAddressRecord& r) {
    j = nlohmann::json{{"port", r.port},
                       {"endpointPort", r.endpointPort},
                       {"address", r.address},
                       {"serverRegion", r.serverRegion}};
}

void from_json(const nlohmann::json& j, RelayAddressRecord& r) {
    if (!j.is_object()) OutOfRange(j, "relayInfo", "is not an object");
    r.port = static_cast<std::uint16_t>(Integer(j, "port", 1, 65535));
    r.endpointPort = static_cast<std::uint16_t>(Integer(j, "endpointPort", 0, 65535));
    r.address = Text(j, "address", 253);
    if (!http::HostName::IsConnectable(r.address))
        OutOfRange(j, "address", "is not a host name or the IPv4 address of one machine");
    r.serverRegion = static_cast<std::int32_t>(Integer(j, "serverRegion", 0, 6));
}

void to_json(nlohmann::json& j, const RoomRecord& r) {
    j = nlohmann::json{{"serverName", r.serverName}, {"maxPlayers", r.maxPlayers},
                       {"serverId", r.serverId},     {"serverData", r.serverData},
                       {"hostId", r.hostId},         {"appId", r.appId},
                       {"version", r.version},       {"clients", r.clients},
                       {"currentPlayers", r.currentPlayers}, {"relayInfo", r.relayInfo}};
}

void from_json(const nlohmann::json& j, RoomRecord& r) {
    if (!j.is_object()) OutOfRange(j, "room", "is not an object");
    r.serverName = Text(j, "serverName", kMaxListedText);
    r.maxPlayers = static_cast<std::int32_t>(Integer(j, "maxPlayers", 0, kMaxRoomPlayers));
    r.serverId = Text(j, "serverId", kMaxRoomCode);
    r.serverData = Text(j, "serverData", kMaxListedText);
    r.hostId = static_cast<std::int32_t>(Integer(j, "hostId", 0, kInt32Max));
    r.appId = static_cast<std::int32_t>(Integer(j, "appId", -kInt32Max - 1, kInt32Max));
    r.version = Text(j, "version", kMaxListedText);
    const auto& clients = j.at("clients");
    if (!clients.is_array() || clients.size() > static_cast<std::size_t>(kMaxRoomPlayers))
        OutOfRange(j, "clients", "is not a list of at most the room limit");
    r.clients.clear();
    for (const auto& c : clients)
        r.clients.push_back(static_cast<std::int32_t>(jsonfields::ToInteger<std::int32_t>(c, "clients")));
    for (auto id : r.clients)
        if (id < 0) OutOfRange(j, "clients", "holds a negative id");
    r.currentPlayers = static_cast<std::int32_t>(Integer(j, "currentPlayers", 0, kMaxRoomPlayers));
    j.at("relayInfo").get_to(r.relayInfo);
}

std::string ListingJson(const std::vector<RoomRecord>& rooms, std::int32_t appId,
                        std::size_t maxBytes, std::size_t* left) {
    std::string list = "[";
    std::size_t leftOut = 0;
    for (const auto& room : rooms) {
        if (!room.isPublic || (appId != -1 && room.appId != appId)) continue;
        const std::string one = nlohmann::json(room).dump();
        if (list.size() + 1 + one.size() + 1 > maxBytes) {
            ++leftOut;
            continue;
        }
        if (list.size() > 1) list += ',';
        list += one;
    }
    if (left) *left = leftOut;
    return list + "]";
}

}  // namespace relay
