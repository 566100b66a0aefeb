/*
 * Converts between UTF-8 and code points and measures text in UTF-16 units. Count and Truncate
 * both go through Decode, so malformed input is measured as the U+FFFD that replaces it, and
 * Append writes the result back as valid UTF-8.
 */
#include "platform/ui/Utf16.h"

namespace ui {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

std::vector<char32_t> Utf16::Decode(std::string_view s) {
    std::vector<char32_t> out;
    // Each code point uses at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The lead byte gives the number of continuation bytes, the first payload bits and the
        // smallest value that needs this length. E2 82 AC starts with 2, then 0x82, then 0x20AC.
        size_t extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= extra && i + k < s.size(); ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k <= extra) {  // cut short: the bytes read so far are one bad character
            out.push_back(kReplacement);
            // Resumes at the byte that broke the sequence, so it is not lost: E2 82 41 gives one
            // U+FFFD, then "A".
            i += k;
            continue;
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and becomes U+FFFD.
        // Surrogates are not characters in UTF-8 either.
        const bool valid = cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        out.push_back(valid ? cp : kReplacement);
        i += extra + 1;
    }
    return out;
}

void Utf16::Append(std::string& s, char32_t cp) {
    // Replaced here as well, since a caller may pass a code point that did not come from Decode.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

size_t Utf16::Count(std::string_view utf8) {
    size_t units = 0;
    for (char32_t cp : Decode(utf8)) units += Units(cp);
    return units;
}

std::string Utf16::Truncate(std::string_view utf8, size_t limit) {
    std::string out;
    size_t units = 0;
    for (char32_t cp : Decode(utf8)) {
        // Stops at the first character that does not fit, so the result stays a prefix: "a", an
        // emoji and "b" cut to 2 units give "a", not "ab".
        if (units + Units(cp) > limit) break;
        units += Units(cp);
        Append(out, cp);
    }
    return out;
}

}  // namespace ui
