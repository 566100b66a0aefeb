#include "relay/CompressorExtensions.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/http/Base64.h"
#include "platform/http/Gzip.h"
#include "platform/http/Unicode.h"

std::string CompressorExtensions::Decompress(std::string_view compressedText) {
    const auto block = http::Base64::Decode(compressedText);
    if (!block) throw std::runtime_error("compressed room list: not Base64");
    if (block->size() < 4) throw std::runtime_error("compressed room list: shorter than its length");
    uint32_t raw = 0;
    for (int i = 3; i >= 0; --i) raw = (raw << 8) | std::to_integer<uint32_t>((*block)[i]);
    const auto length = static_cast<int32_t>(raw);
    if (length < 0) throw std::runtime_error("compressed room list: negative length");
    if (static_cast<std::size_t>(length) > kMaxTextBytes)
        throw std::runtime_error("compressed room list: length over the cap");

    // The text is the first n inflated bytes: a longer stream is cut there, a shorter one padded
    // with zero bytes. Inflating stops at the cap whatever the prefix says.
    std::vector<std::byte> text =
        http::Gzip::Decompress(std::span(*block).subspan(4), kMaxTextBytes);
    text.resize(static_cast<std::size_t>(length), std::byte{0});
    return http::MendUtf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}
