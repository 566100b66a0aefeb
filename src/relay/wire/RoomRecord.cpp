/*
 * Connects the record types to the shared field mapping and builds the room list from them. The
 * conversion functions are found by nlohmann::json through their names and namespace, which is how
 * ListingJson can turn a room into text.
 */
#include "relay/wire/RoomRecord.h"

#include <nlohmann/json.hpp>

#include "relay/wire/RoomFields.h"

namespace relay {

void to_json(nlohmann::json& j, const RelayAddressRecord& r) { j = roomfields::WriteAddress(r); }
void from_json(const nlohmann::json& j, RelayAddressRecord& r) { roomfields::ReadAddress(j, r); }
void to_json(nlohmann::json& j, const RoomRecord& r) { j = roomfields::WriteRoom(r); }
// isPublic is not in the mapping, so reading leaves it as it was.
void from_json(const nlohmann::json& j, RoomRecord& r) { roomfields::ReadRoom(j, r); }

std::string ListingJson(const std::vector<RoomRecord>& rooms, std::int32_t appId,
                        std::size_t maxBytes, std::size_t* left) {
    std::string list = "[";
    std::size_t leftOut = 0;
    for (const auto& room : rooms) {
        if (!room.isPublic || (appId != -1 && room.appId != appId)) continue;
        const std::string one = nlohmann::json(room).dump();
        // The added ones are a comma and the closing bracket. A room left out does not end the
        // loop, so a shorter one after it can still fit.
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
