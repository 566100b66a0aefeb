// platform/net/Uri.h — the address of a server as one text: scheme, host and optional port.
#pragma once
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// "tcp4://relay.example:7777", "enet://127.0.0.1", "CRV://ABCDE". The host may be empty while a
// server has no address yet (a relay host before its room code arrives).
struct Uri {
    std::string scheme;
    std::string host;
    uint16_t port = 0;  // 0: none given, the transport's own port setting applies

    std::string ToString() const {
        std::string text = scheme + "://" + host;
        if (port != 0) text += ":" + std::to_string(port);
        return text;
    }

    // Accepts "scheme://host[:port][/...]"; anything else gives no value.
    static std::optional<Uri> Parse(std::string_view text) {
        const auto sep = text.find("://");
        if (sep == std::string_view::npos || sep == 0) return std::nullopt;
        Uri uri;
        uri.scheme = std::string(text.substr(0, sep));
        std::string_view rest = text.substr(sep + 3);
        rest = rest.substr(0, rest.find('/'));
        const auto colon = rest.rfind(':');
        if (colon != std::string_view::npos) {
            const std::string_view digits = rest.substr(colon + 1);
            unsigned value = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
                value == 0 || value > 65535)
                return std::nullopt;
            uri.port = static_cast<uint16_t>(value);
            rest = rest.substr(0, colon);
        }
        uri.host = std::string(rest);
        return uri;
    }
};

}  // namespace net
