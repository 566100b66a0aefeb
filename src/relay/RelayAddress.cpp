#include "relay/RelayAddress.h"

#include <nlohmann/json.hpp>

#include "relay/wire/JsonFields.h"

void from_json(const nlohmann::json& j, RelayAddress& value) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "a relay address is an object", &j);
    jsonfields::Read(j, "port", value.port);
    jsonfields::Read(j, "endpointPort", value.endpointPort);
    jsonfields::Read(j, "address", value.address);
    jsonfields::Read(j, "serverRegion", value.serverRegion);
}

void to_json(nlohmann::json& j, const RelayAddress& value) {
    j = nlohmann::json{{"port", value.port},
                       {"endpointPort", value.endpointPort},
                       {"address", value.address},
                       {"serverRegion", static_cast<int32_t>(value.serverRegion)}};
}
