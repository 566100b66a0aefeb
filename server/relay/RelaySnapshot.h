// server/relay/RelaySnapshot.h — the relay's rooms as the main loop last published them, for
// the threads that must not touch link state (HTTP answers, balancer announcements).
#pragma once
#include <vector>

#include "relay/wire/RoomRecord.h"

namespace relay {

struct RelaySnapshot {
    RelayAddressRecord relayInfo;
    std::vector<RoomRecord> rooms;
    int links = 0;
};

}  // namespace relay
