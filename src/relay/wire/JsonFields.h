// relay/wire/JsonFields.h — reading one field of a room-list record by its key.
//
// The lists come from other machines, so a field is taken only when its JSON type fits: integers
// must lie in the field's range, texts must be strings (null reads as empty). A missing key keeps
// the field's default; any other mismatch throws nlohmann::json::type_error / out_of_range.
#pragma once
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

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

template <typename T>
void Read(const nlohmann::json& j, const char* key, T& field) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    const nlohmann::json& v = *it;
    if constexpr (std::is_same_v<T, std::string>) {
        if (v.is_null()) {
            field.clear();
        } else if (v.is_string()) {
            field = v.get<std::string>();
        } else {
            throw nlohmann::json::type_error::create(302, std::string("'") + key + "' is not a string", &v);
        }
    } else if constexpr (std::is_enum_v<T>) {
        field = static_cast<T>(ToInteger<std::underlying_type_t<T>>(v, key));
    } else if constexpr (std::is_integral_v<T>) {
        field = ToInteger<T>(v, key);
    } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
        if (!v.is_array())
            throw nlohmann::json::type_error::create(302, std::string("'") + key + "' is not an array", &v);
        field.clear();
        field.reserve(v.size());
        for (const auto& e : v) field.push_back(ToInteger<int32_t>(e, key));
    } else {
        if (!v.is_object())
            throw nlohmann::json::type_error::create(302, std::string("'") + key + "' is not an object", &v);
        field = v.get<T>();
    }
}

}  // namespace jsonfields
