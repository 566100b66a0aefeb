/*
 * Packs and unpacks whole gzip streams in memory with zlib. Compress sizes its buffer up front and
 * finishes in one deflate call, while Decompress cannot know the final size and so inflates chunk
 * by chunk against a cap. Once zlib's state is set up, it is released before each GzipError is
 * thrown.
 */
#include "platform/http/Gzip.h"

#include <zlib.h>

#include <climits>

namespace http {

namespace {

constexpr int kGzipWindow = 15 + 16;  // 15-bit window, gzip header and trailer

}  // namespace

std::vector<std::byte> Gzip::Compress(std::span<const std::byte> data) {
    // zlib counts its input in a uInt, so a longer span would be cut short by the cast below.
    if (data.size() > UINT_MAX) throw GzipError("gzip input too large");
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw GzipError("gzip: deflateInit2 failed");
    std::vector<std::byte> out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw GzipError("gzip: deflate did not finish");
    out.resize(written);
    return out;
}

std::vector<std::byte> Gzip::Decompress(std::span<const std::byte> data, std::size_t maxBytes) {
    if (data.size() > UINT_MAX) throw GzipError("gzip input too large");
    z_stream z{};
    if (inflateInit2(&z, kGzipWindow) != Z_OK) throw GzipError("gzip: inflateInit2 failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::vector<std::byte> out;
    std::byte chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Empty input lands here on the first turn, as inflate can make no progress and returns
        // Z_BUF_ERROR.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw GzipError(rc == Z_BUF_ERROR ? "gzip stream ends early" : "gzip stream is damaged");
        }
        const std::size_t got = sizeof chunk - z.avail_out;
        // Checked before the append, so out never exceeds maxBytes: with a cap of 20000, the first
        // 16384 bytes fit and a second full chunk would make 32768.
        if (out.size() + got > maxBytes) {
            inflateEnd(&z);
            throw GzipError("gzip stream inflates past its cap");
        }
        out.insert(out.end(), chunk, chunk + got);
        // Z_OK with no output and no input left, as after a cut-off header, means the next turn
        // could not advance either.
        if (rc == Z_OK && got == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            throw GzipError("gzip stream ends early");
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace http
