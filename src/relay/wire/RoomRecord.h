// relay/wire/RoomRecord.h — one listed room as the relay and the balancer give it over HTTP,
// with the relay that holds it. JSON keys are the field names; no string is ever null.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace relay {

// What a listed room may carry; the reader refuses more, the relay never lists more.
inline constexpr std::size_t kMaxListedText = 256;  // bytes of name, extra data, version
inline constexpr std::size_t kMaxRoomCode = 16;     // bytes
inline constexpr std::int32_t kMaxRoomPlayers = 1024;
// The largest announcement body a relay sends and the balancer reads.
inline constexpr std::size_t kMaxAnnouncementBytes = 1 << 20;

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

// Through the field mapping of RoomFields.h, which checks every field where it is read
// (port 1..65535, region 0..6, a host of one machine, texts and counts within the limits above)
// and throws nlohmann::json::exception otherwise.
void to_json(nlohmann::json& j, const RelayAddressRecord& r);
void from_json(const nlohmann::json& j, RelayAddressRecord& r);
void to_json(nlohmann::json& j, const RoomRecord& r);
void from_json(const nlohmann::json& j, RoomRecord& r);

// The public rooms of one application (-1: of every application) as a compact JSON array,
// with no white space around it. Rooms that would take it past `maxBytes` are left out (and
// counted in `left`, when given).
std::string ListingJson(const std::vector<RoomRecord>& rooms, std::int32_t appId,
                        std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                        std::size_t* left = nullptr);

}  // namespace relay
