// relay/wire/CRVTools.h — reads and writes the fields of relay messages.
//
// Layout (no padding, little-endian):
//   byte   1 byte
//   bool   1 byte, written 1/0, any non-zero byte reads true
//   int32  4 bytes, two's complement
//   char   2 bytes, one UTF-16 code unit
//   string int32 count n of UTF-16 units, then the n units; absent, empty or white-space-only
//          text is written as count 0; a count of 0 or less reads as absent
//   bytes  int32 length n, then n raw bytes; a negative length fails
//
// Writers fill a caller-owned buffer of fixed size and check the whole value fits first.
// Readers are bounded by the received message (the span they are given): a read that would
// pass its end, or a length larger than what is left, throws before anything is allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A relay field that does not fit its buffer or does not read from its message.
class CRVError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CRVTools {
public:
    using Buffer = std::span<std::byte>;
    using Message = std::span<const std::byte>;

    static void WriteByte(Buffer data, std::int32_t& position, std::uint8_t value);
    static void WriteBool(Buffer data, std::int32_t& position, bool value);
    static void WriteInt(Buffer data, std::int32_t& position, std::int32_t value);
    static void WriteChar(Buffer data, std::int32_t& position, char16_t value);
    // Text in UTF-8 (invalid sequences become U+FFFD); nullopt is the absent string.
    static void WriteString(Buffer data, std::int32_t& position,
                            std::optional<std::string_view> value);
    static void WriteString16(Buffer data, std::int32_t& position, std::u16string_view value);
    static void WriteBytes(Buffer data, std::int32_t& position, std::span<const std::byte> value);

    static std::uint8_t ReadByte(Message data, std::int32_t& position);
    static bool ReadBool(Message data, std::int32_t& position);
    static std::int32_t ReadInt(Message data, std::int32_t& position);
    static char16_t ReadChar(Message data, std::int32_t& position);
    // UTF-8 text with lone surrogates mended to U+FFFD, or nullopt for a count of 0 or less.
    static std::optional<std::string> ReadString(Message data, std::int32_t& position);
    static std::optional<std::u16string> ReadString16(Message data, std::int32_t& position);
    static std::vector<std::byte> ReadBytes(Message data, std::int32_t& position);
    // The same field as a view into the message, for forwarding without a copy.
    static std::span<const std::byte> ReadBytesView(Message data, std::int32_t& position);

    // What a string field of this text takes on the wire.
    static std::int32_t StringSize(std::optional<std::string_view> value);

private:
    static void Reserve(std::size_t capacity, std::int32_t position, std::size_t count);
    static void Require(std::size_t size, std::int32_t position, std::size_t count);
};
