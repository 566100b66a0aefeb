// platform/ui/Utf16.h — UTF-8 text measured the way the relay and the limits count it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Text in the UI is UTF-8; lengths that the game checks (a room code is exactly 5 units, an input
// field's character limit) count UTF-16 code units, as the relay's strings do.
class Utf16 {
public:
    // Code points of the text; bytes that are not valid UTF-8 (and encoded surrogates) each
    // become U+FFFD.
    static std::vector<char32_t> Decode(std::string_view utf8);
    static void Append(std::string& utf8, char32_t codePoint);
    static size_t Units(char32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

    static size_t Count(std::string_view utf8);
    // The longest prefix of whole characters that fits in `limit` units, as valid UTF-8.
    static std::string Truncate(std::string_view utf8, size_t limit);
};

}  // namespace ui
