/*
 * Tells host names and dotted IPv4 literals from other text by scanning characters, with no
 * lookup. IsIpv4 is the base: IsValid accepts what it accepts and otherwise applies the DNS label
 * rules, and IsConnectable adds a check of the first octet.
 */
#include "platform/http/HostName.h"

#include <cctype>
#include <string>

namespace http {

bool HostName::IsIpv4(std::string_view host) {
    int parts = 0;
    std::size_t i = 0;
    // i may equal size() so that a trailing dot, as in "1.2.3.", leads to an empty part and fails.
    while (i <= host.size()) {
        std::size_t j = i;
        int value = 0;
        while (j < host.size() && std::isdigit(static_cast<unsigned char>(host[j]))) {
            value = value * 10 + (host[j] - '0');
            // A fourth digit or a value over 255 stops the scan, so value cannot overflow.
            if (j - i >= 3 || value > 255) return false;
            ++j;
        }
        if (j == i) return false;
        if (j - i > 1 && host[i] == '0') return false;  // no octal-looking parts
        ++parts;
        if (j == host.size()) break;
        if (host[j] != '.') return false;
        i = j + 1;
    }
    return parts == 4;
}

bool HostName::IsConnectable(std::string_view host) {
    if (!IsValid(host)) return false;
    if (!IsIpv4(host)) return true;
    // IsIpv4 has limited this part to 0 to 255, so stoi has digits to read and stays in range.
    const int first = std::stoi(std::string(host.substr(0, host.find('.'))));
    return first != 0 && first < 224;
}

bool HostName::IsValid(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    if (IsIpv4(host)) return true;
    bool allDigitsAndDots = true;
    std::size_t label = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const auto c = static_cast<unsigned char>(host[i]);
        if (c == '.') {
            // The empty label is tested first, which keeps i - 1 from running below zero at a
            // leading dot.
            if (label == 0 || host[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        if (!std::isalnum(c) && c != '-') return false;
        if (c == '-' && label == 0) return false;
        if (!std::isdigit(c)) allDigitsAndDots = false;
        if (++label > 63) return false;
    }
    if (label == 0 || host.back() == '-') return false;
    // "1.2.3" or "999.1.1.1" are neither a name nor an address.
    return !allDigitsAndDots;
}

}  // namespace http
