// platform/http/Base64.h — the standard alphabet of RFC 4648, with padding.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace http {

class Base64 {
public:
    static std::string Encode(std::span<const std::byte> data);
    // nullopt for a character outside the alphabet or a length that is not a multiple of 4.
    static std::optional<std::vector<std::byte>> Decode(std::string_view text);
};

}  // namespace http
