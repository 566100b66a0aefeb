// server/balancer/Announcement.h — one relay's announcement as the balancer reads it:
//   {"relayInfo": RelayAddress, "links": n, "rooms": [Room...], "closing": bool}
// Read from bytes by one function, so it can be fed anything (it is fuzzed).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/wire/RoomRecord.h"

namespace balancer {

struct Announcement {
    // A relay with more links than this is not believed.
    static constexpr int kMaxLinks = 1'000'000;
    // Rooms kept of one relay; later ones are left out, the relay stays listed.
    static constexpr std::size_t kMaxRooms = 2048;

    relay::RelayAddressRecord relayInfo;
    int links = 0;
    std::vector<relay::RoomRecord> rooms;  // each with the relay's own relayInfo
    bool closing = false;

    // Nothing, with `error` set, when the bytes are not an announcement whose every field is in
    // range: relayInfo as the room-list reader checks it, with both ports set; links 0..kMaxLinks.
    static std::optional<Announcement> Read(std::string_view bytes, std::string& error);
};

}  // namespace balancer
