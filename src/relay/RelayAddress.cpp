/*
 * Hooks RelayAddress into nlohmann::json's conversions, found by argument-dependent look-up in the
 * type's own namespace.
 */
#include "relay/RelayAddress.h"

#include <nlohmann/json.hpp>

#include "relay/wire/RoomFields.h"

void from_json(const nlohmann::json& j, RelayAddress& value) { relay::roomfields::ReadAddress(j, value); }
void to_json(nlohmann::json& j, const RelayAddress& value) { j = relay::roomfields::WriteAddress(value); }
