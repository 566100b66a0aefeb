/*
 * Reads single fields out of a JSON object and hands back only values that passed their checks. A
 * missing key throws from at(), and a wrong type or range throws with the key in the message.
 * RelayHost builds on Text, so a host name is length-checked and mended before it is judged.
 */
#include "relay/wire/RoomFields.h"

#include "platform/http/HostName.h"
#include "platform/http/Unicode.h"
#include "relay/wire/JsonFields.h"

namespace relay::roomfields {

namespace {

[[noreturn]] void OutOfRange(const nlohmann::json& j, const char* key, const char* why) {
    throw nlohmann::json::out_of_range::create(406, std::string("'") + key + "' " + why, &j);
}

}  // namespace

void RequireObject(const nlohmann::json& j, const char* what) {
    if (!j.is_object()) OutOfRange(j, what, "is not an object");
}

std::int64_t Integer(const nlohmann::json& j, const char* key, std::int64_t lo, std::int64_t hi) {
    const auto value = jsonfields::ToInteger<std::int64_t>(j.at(key), key);
    // Both ends are allowed. Checking in 64 bits comes before the caller narrows: a port of 65537
    // throws here, where a bare cast to 16 bits would give 1.
    if (value < lo || value > hi) OutOfRange(j, key, "is out of range");
    return value;
}

std::string Text(const nlohmann::json& j, const char* key, std::size_t maxBytes) {
    const auto& v = j.at(key);
    if (!v.is_string()) OutOfRange(j, key, "is not a string");
    const auto& text = v.get_ref<const std::string&>();
    // The limit counts the bytes as received, before mending.
    if (text.size() > maxBytes) OutOfRange(j, key, "is too long");
    return http::MendUtf8(text);
}

std::string RelayHost(const nlohmann::json& j, const char* key) {
    std::string host = Text(j, key, 253);
    if (!http::HostName::IsConnectable(host))
        OutOfRange(j, key, "is not a host name or the IPv4 address of one machine");
    return host;
}

std::vector<std::int32_t> Clients(const nlohmann::json& j, const char* key) {
    const auto& list = j.at(key);
    // The size is checked before the reserve, so an oversized list allocates nothing here.
    if (!list.is_array() || list.size() > static_cast<std::size_t>(kMaxRoomPlayers))
        OutOfRange(j, key, "is not a list of at most the room limit");
    std::vector<std::int32_t> ids;
    ids.reserve(list.size());
    for (const auto& id : list) {
        ids.push_back(jsonfields::ToInteger<std::int32_t>(id, key));
        if (ids.back() < 0) OutOfRange(j, key, "holds a negative id");
    }
    return ids;
}

}  // namespace relay::roomfields
