/*
 * Supplies the nlohmann::json conversions that get<Room>() and assignment from a Room look up by
 * argument type.
 */
#include "relay/Room.h"

#include <nlohmann/json.hpp>

#include "relay/wire/RoomFields.h"

void from_json(const nlohmann::json& j, Room& value) { relay::roomfields::ReadRoom(j, value); }
void to_json(nlohmann::json& j, const Room& value) { j = relay::roomfields::WriteRoom(value); }
