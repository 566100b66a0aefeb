// relay/RelayAddress.h — where one relay can be reached: the load balancer's join answer and the
// `relayInfo` of every listed room.
#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

#include "relay/CRVRegions.h"

struct RelayAddress {
    uint16_t port = 0;          // the relay link
    uint16_t endpointPort = 0;  // the relay's HTTP room list
    std::string address;        // host name or IPv4 text of one machine
    CRVRegions serverRegion = CRVRegions::Any;
};

// Keys are the field names; read and written through the servers' field mapping
// (relay/wire/RoomFields.h): a missing key, a value of the wrong type or out of the field's range
// (a port of 0, an address of no one machine) fails the read.
void from_json(const nlohmann::json& j, RelayAddress& value);
void to_json(nlohmann::json& j, const RelayAddress& value);
