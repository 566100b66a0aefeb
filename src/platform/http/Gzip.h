// platform/http/Gzip.h — gzip streams (RFC 1952, not raw zlib) for HTTP bodies.
#pragma once
#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace http {

class GzipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Gzip {
public:
    static std::vector<std::byte> Compress(std::span<const std::byte> data);
    // Throws GzipError for a damaged stream or one that inflates past `maxBytes`, so a small
    // hostile body cannot make us allocate without bound.
    static std::vector<std::byte> Decompress(std::span<const std::byte> data, std::size_t maxBytes);
};

}  // namespace http
