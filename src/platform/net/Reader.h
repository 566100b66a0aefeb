// platform/net/Reader.h — bounded reads of one received message, in the format of Writer.h.
// Nothing is trusted: every read checks what is left, lengths are checked against the remaining
// bytes before anything is allocated, and a bad value throws ReadError.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/ReadError.h"

namespace net {

class Reader {
public:
    explicit Reader(std::span<const std::byte> message) : data_(message) {}

    size_t Remaining() const { return data_.size() - position_; }
    size_t Position() const { return position_; }

    uint8_t ReadByte() {
        Need(1, "byte");
        return static_cast<uint8_t>(data_[position_++]);
    }
    bool ReadBool() {
        const uint8_t value = ReadByte();
        if (value > 1) throw ReadError("bool byte " + std::to_string(value) + " is neither 0 nor 1");
        return value == 1;
    }
    uint16_t ReadUInt16() { return ReadFixed<uint16_t>("uint16"); }
    int16_t ReadInt16() { return static_cast<int16_t>(ReadFixed<uint16_t>("int16")); }
    uint32_t ReadUInt32() { return ReadFixed<uint32_t>("uint32"); }
    int32_t ReadInt32() { return static_cast<int32_t>(ReadFixed<uint32_t>("int32")); }
    uint64_t ReadUInt64() { return ReadFixed<uint64_t>("uint64"); }
    int64_t ReadInt64() { return static_cast<int64_t>(ReadFixed<uint64_t>("int64")); }
    float ReadFloat() { return std::bit_cast<float>(ReadFixed<uint32_t>("float")); }
    double ReadDouble() { return std::bit_cast<double>(ReadFixed<uint64_t>("double")); }

    uint64_t ReadVarULong() {
        // Most lengths and ids on the wire are below 128: one byte, read inline.
        if (position_ < data_.size()) {
            const auto first = static_cast<uint8_t>(data_[position_]);
            if (first < 0x80) {
                ++position_;
                return first;
            }
        }
        return ReadLongVarULong();
    }
    int64_t ReadVarLong() {
        const uint64_t raw = ReadVarULong();
        return static_cast<int64_t>((raw >> 1) ^ (~(raw & 1) + 1));
    }
    uint32_t ReadVarUInt() {
        const uint64_t value = ReadVarULong();
        if (value > std::numeric_limits<uint32_t>::max())
            throw ReadError("variable-length integer exceeds 32 bits");
        return static_cast<uint32_t>(value);
    }
    int32_t ReadVarInt() {
        const int64_t value = ReadVarLong();
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            throw ReadError("variable-length integer exceeds 32 bits");
        return static_cast<int32_t>(value);
    }

    std::string ReadString() {
        const auto bytes = ReadSpan(ReadLength("string"));
        std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!ValidUtf8(text)) throw ReadError("string is not valid UTF-8");
        return text;
    }
    std::vector<std::byte> ReadBlob() {
        const auto bytes = ReadSpan(ReadLength("byte array"));
        return {bytes.begin(), bytes.end()};
    }
    // A view of the next count bytes, valid as long as the message is.
    std::span<const std::byte> ReadSpan(size_t count) {
        Need(count, "bytes");
        const auto bytes = data_.subspan(position_, count);
        position_ += count;
        return bytes;
    }

    // The engine's vectors and cells by default; any type with the same fields will do.
    template <typename V = engine::Vector2>
    V ReadVector2() {
        V v{};
        v.x = ReadFloat();
        v.y = ReadFloat();
        return v;
    }
    template <typename V = engine::Vector3>
    V ReadVector3() {
        V v{};
        v.x = ReadFloat();
        v.y = ReadFloat();
        v.z = ReadFloat();
        return v;
    }
    template <typename C = engine::Vector2Int>
    C ReadGridCell() {
        C cell{};
        cell.x = ReadInt32();
        cell.y = ReadInt32();
        return cell;
    }

private:
    // The general form, out of line so the one-byte case above inlines into every read.
    [[gnu::noinline]] uint64_t ReadLongVarULong() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (Remaining() == 0) throw ReadError("variable-length integer cut short");
            const uint8_t byte = static_cast<uint8_t>(data_[position_++]);
            // The tenth byte may carry only the top bit of 64.
            if (shift == 63 && byte > 1) throw ReadError("variable-length integer overflows 64 bits");
            value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        throw ReadError("variable-length integer longer than 10 bytes");
    }
    void Need(size_t count, const char* what) const {
        if (count > Remaining()) PastEnd(count, what);
    }
    // Out of line, so the checks above stay small enough to inline into every read.
    [[noreturn, gnu::cold, gnu::noinline]] void PastEnd(size_t count, const char* what) const {
        throw ReadError(std::string("read of ") + what + " past the end (" + std::to_string(count) +
                        " wanted, " + std::to_string(Remaining()) + " left)");
    }
    // A length is refused before any allocation when the message cannot hold that many bytes.
    size_t ReadLength(const char* what) {
        const uint64_t length = ReadVarULong();
        if (length > Remaining())
            throw ReadError(std::string(what) + " length " + std::to_string(length) +
                            " exceeds the " + std::to_string(Remaining()) + " bytes left");
        return static_cast<size_t>(length);
    }
    template <typename U>
    U ReadFixed(const char* what) {
        Need(sizeof(U), what);
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(U); ++i)
            value |= static_cast<uint64_t>(static_cast<uint8_t>(data_[position_ + i])) << (8 * i);
        position_ += sizeof(U);
        return static_cast<U>(value);
    }
    // Refuses overlong forms, surrogates and code points past U+10FFFF.
    static bool ValidUtf8(const std::string& text) {
        size_t i = 0;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            size_t extra = 0;
            uint32_t cp = 0;
            if (c < 0x80) {
                ++i;
                continue;
            } else if ((c & 0xe0) == 0xc0) {
                extra = 1;
                cp = c & 0x1f;
            } else if ((c & 0xf0) == 0xe0) {
                extra = 2;
                cp = c & 0x0f;
            } else if ((c & 0xf8) == 0xf0) {
                extra = 3;
                cp = c & 0x07;
            } else {
                return false;
            }
            if (i + extra >= text.size()) return false;
            for (size_t k = 1; k <= extra; ++k) {
                const auto cc = static_cast<unsigned char>(text[i + k]);
                if ((cc & 0xc0) != 0x80) return false;
                cp = (cp << 6) | (cc & 0x3f);
            }
            static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
            if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }

    std::span<const std::byte> data_;
    size_t position_ = 0;
};

}  // namespace net
