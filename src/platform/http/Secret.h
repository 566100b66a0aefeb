// platform/http/Secret.h — comparing shared keys without leaking, through timing, how much of
// a guess was right. Keys are never logged; this is the one place they are looked at.
#pragma once
#include <cstddef>
#include <string_view>

namespace http {

inline bool SecretEquals(std::string_view given, std::string_view expected) {
    // Walk the expected key's full length whatever was given, so the time says nothing.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return diff == 0 && !expected.empty();
}

}  // namespace http
