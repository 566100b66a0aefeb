// relay/wire/RoomRecord.h — one listed room as the relay and the balancer give it over HTTP,
// with the relay that holds it. JSON keys are the field names; no string is ever null.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace relay {

struct RelayAddressRecord {
    std::uint16_t port = 0;          // relay link
    std::uint16_t endpointPort = 0;  // HTTP room list
    std::string address;             // host name or IPv4 text
    std::int32_t serverRegion = 0;   // a CRVRegions value
};

struct RoomRecord {
    std::string serverName;
    std::int32_t maxPlayers = 0;
    std::string serverId;  // the room code
    std::string serverData;
    std::int32_t hostId = 0;
    std::int32_t appId = 0;
    std::string version;
    std::vector<std::int32_t> clients;
    std::int32_t currentPlayers = 0;
    RelayAddressRecord relayInfo;
    bool isPublic = true;  // not listed; decides whether the room is shown at all
};

void to_json(nlohmann::json& j, const RelayAddressRecord& r);
void from_json(const nlohmann::json& j, RelayAddressRecord& r);
void to_json(nlohmann::json& j, const RoomRecord& r);
// Missing or wrongly typed fields throw nlohmann::json::exception.
void from_json(const nlohmann::json& j, RoomRecord& r);

// The public rooms of one application (-1: of every application) as a compact JSON array,
// with no white space around it.
std::string ListingJson(const std::vector<RoomRecord>& rooms, std::int32_t appId);

}  // namespace relay
