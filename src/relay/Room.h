// relay/Room.h — one open room as the relay and the load balancer list it.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "relay/RelayAddress.h"

// The transport reads only `serverId` and `relayInfo`; the rest is there for the list's listeners.
struct Room {
    std::string serverName;
    int32_t maxPlayers = 0;
    std::string serverId;  // the room code
    std::string serverData;
    int32_t hostId = 0;  // the host's id at the relay
    int32_t appId = 0;
    std::string version;
    std::vector<int32_t> clients;  // relay ids of the clients in the room
    int32_t currentPlayers = 0;
    RelayAddress relayInfo;  // the relay that holds the room
};

// Through the servers' field mapping, as RelayAddress: a field that fails its check fails the read.
void from_json(const nlohmann::json& j, Room& value);
void to_json(nlohmann::json& j, const Room& value);
