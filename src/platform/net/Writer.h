// platform/net/Writer.h — builds one message in a growing buffer.
//
// Byte format (the Reader reads exactly this):
//   fixed integers   little-endian, their own width
//   var integers     7 bits a byte, low bits first, high bit set while more follow (at most 10)
//   signed var       zig-zag first: 0, -1, 1, -2 ... become 0, 1, 2, 3 ...
//   float, double    IEEE 754, little-endian
//   bool             one byte, 0 or 1
//   string, blob     var length in bytes, then the bytes (strings are UTF-8)
//   Vector2, Vector3 two or three floats, x first
//   grid cell        two int32, x first
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace net {

class Writer {
public:
    std::span<const std::byte> Data() const { return {buffer_.data(), size_}; }
    size_t Size() const { return size_; }
    size_t Capacity() const { return buffer_.size(); }
    // Empties the writer but keeps its memory for the next message.
    void Reset() { size_ = 0; }

    void WriteByte(uint8_t value) {
        if (size_ == buffer_.size()) Grow(1);
        buffer_[size_++] = static_cast<std::byte>(value);
    }
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteUInt16(uint16_t value) { WriteFixed(value); }
    void WriteInt16(int16_t value) { WriteFixed(static_cast<uint16_t>(value)); }
    void WriteUInt32(uint32_t value) { WriteFixed(value); }
    void WriteInt32(int32_t value) { WriteFixed(static_cast<uint32_t>(value)); }
    void WriteUInt64(uint64_t value) { WriteFixed(value); }
    void WriteInt64(int64_t value) { WriteFixed(static_cast<uint64_t>(value)); }
    void WriteFloat(float value) { WriteFixed(std::bit_cast<uint32_t>(value)); }
    void WriteDouble(double value) { WriteFixed(std::bit_cast<uint64_t>(value)); }

    void WriteVarULong(uint64_t value) {
        if (buffer_.size() - size_ < kMaxVarBytes) Grow(kMaxVarBytes);
        size_ = static_cast<size_t>(PutVarULong(buffer_.data() + size_, value) - buffer_.data());
    }
    void WriteVarLong(int64_t value) {
        WriteVarULong((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
    }
    void WriteVarUInt(uint32_t value) { WriteVarULong(value); }
    void WriteVarInt(int32_t value) { WriteVarLong(value); }

    void WriteString(std::string_view text) {
        WriteVarULong(text.size());
        WriteRaw(std::as_bytes(std::span(text.data(), text.size())));
    }
    // A byte array with its length.
    void WriteBlob(std::span<const std::byte> bytes) {
        WriteVarULong(bytes.size());
        WriteRaw(bytes);
    }
    // Bytes as they are, without a length.
    void WriteRaw(std::span<const std::byte> bytes) { Append(bytes.data(), bytes.size()); }

    // The engine's vectors (engine::Vector2, engine::Vector3), or any type with float x, y (, z).
    template <typename V>
    void WriteVector2(const V& v) {
        WriteFloat(v.x);
        WriteFloat(v.y);
    }
    template <typename V>
    void WriteVector3(const V& v) {
        WriteFloat(v.x);
        WriteFloat(v.y);
        WriteFloat(v.z);
    }
    // engine::Vector2Int, or any type with int x, y: a board cell.
    template <typename C>
    void WriteGridCell(const C& cell) {
        WriteInt32(cell.x);
        WriteInt32(cell.y);
    }

    // For writers of their own framing (the batcher): room for count more bytes, which the caller
    // fills at once; the pointer is valid until the next write.
    std::byte* Extend(size_t count) {
        if (buffer_.size() - size_ < count) Grow(count);
        std::byte* at = buffer_.data() + size_;
        size_ += count;
        return at;
    }
    // The var integer format at out (room for kMaxVarBytes); returns the end of what it wrote.
    static constexpr size_t kMaxVarBytes = 10;
    static std::byte* PutVarULong(std::byte* out, uint64_t value) {
        while (value >= 0x80) {
            *out++ = static_cast<std::byte>(value | 0x80);
            value >>= 7;
        }
        *out++ = static_cast<std::byte>(value);
        return out;
    }

    // For a length written after what it measures: reserve four bytes, write, then patch them.
    size_t ReserveUInt32() {
        const size_t at = size_;
        WriteUInt32(0);
        return at;
    }
    void PatchUInt32(size_t at, uint32_t value) {
        if (at > size_ || size_ - at < 4) throw std::out_of_range("PatchUInt32 past the written bytes");
        for (int i = 0; i < 4; ++i) buffer_[at + i] = static_cast<std::byte>(value >> (8 * i));
    }

private:
    template <typename U>
    void WriteFixed(U value) {
        std::byte bytes[sizeof(U)];
        for (size_t i = 0; i < sizeof(U); ++i)
            bytes[i] = static_cast<std::byte>(static_cast<uint64_t>(value) >> (8 * i));
        Append(bytes, sizeof(U));
    }
    // Every write lands here: one bounds check and one copy, not a check per byte.
    void Append(const std::byte* bytes, size_t count) {
        if (count != 0) std::memcpy(Extend(count), bytes, count);
    }
    // Rare (a writer's memory is kept from message to message), so kept out of the write paths.
    [[gnu::noinline]] void Grow(size_t more) {
        buffer_.resize(std::max(size_ + more, std::max<size_t>(64, buffer_.size() * 2)));
    }

    // Its whole size is usable memory; only the first size_ bytes are written.
    std::vector<std::byte> buffer_;
    size_t size_ = 0;
};

}  // namespace net
