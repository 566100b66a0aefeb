// relay/wire/JsonFields.h — one integer field from another machine's JSON: taken only when it is
// an integer that fits the field's type; otherwise nlohmann::json::type_error / out_of_range.
#pragma once
#include <nlohmann/json.hpp>

#include <limits>
#include <string>

namespace jsonfields {

template <typename Int>
Int ToInteger(const nlohmann::json& v, const char* key) {
    if (!v.is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string("'") + key + "' is not an integer", &v);
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(u);
    } else {
        const auto s = v.get<int64_t>();
        if (s >= static_cast<int64_t>(std::numeric_limits<Int>::min()) &&
            (s < 0 || static_cast<uint64_t>(s) <= static_cast<uint64_t>(std::numeric_limits<Int>::max())))
            return static_cast<Int>(s);
    }
    throw nlohmann::json::out_of_range::create(406, std::string("'") + key + "' is out of range", &v);
}

}  // namespace jsonfields
