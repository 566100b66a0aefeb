// relay/CompressorExtensions.h — the relay's compressed room list back to its JSON text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Body layout: Base64 (RFC 4648) of [int32 little-endian n = byte count of the text][gzip of the
// UTF-8 text]. Throws std::runtime_error for bad Base64, a block under 4 bytes, a negative n or
// one above kMaxTextBytes, and a damaged stream or one inflating past the cap
// (http::GzipError).
class CompressorExtensions {
public:
    // Room lists are a few KiB; the cap keeps a hostile prefix from reserving memory.
    static constexpr std::size_t kMaxTextBytes = 8 * 1024 * 1024;

    // A stream shorter than n leaves NUL characters at the end, which the array test of
    // JsonUtilityHelper then refuses.
    static std::string Decompress(std::string_view compressedText);
};
