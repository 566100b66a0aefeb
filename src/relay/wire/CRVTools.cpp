/*
 * Encodes and decodes relay message fields at a caller-held position that moves past each field.
 * Integers are little-endian; strings are a 4-byte count of UTF-16 units and then the units; byte
 * fields are a 4-byte length and then the bytes. A write is bounds-checked in full before its
 * first byte is stored, and a misfit throws CRVError. Reader and writer must agree on the order of
 * fields, as nothing in the data names a field's type.
 */
#include "relay/wire/CRVTools.h"

#include <fmt/format.h>

#include <cstring>

#include "platform/http/Unicode.h"

namespace {

// The white space a blank room name or key is made of (Unicode White_Space in the BMP).
bool IsWhiteSpace(char16_t c) {
    return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Empty text counts as blank, since no unit fails the test.
bool IsBlank(std::u16string_view text) {
    for (char16_t c : text)
        if (!IsWhiteSpace(c)) return false;
    return true;
}

// Built byte by byte, so neither host byte order nor alignment matters: 01 02 00 00 gives 513.
std::uint32_t LoadU32(const std::byte* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void CRVTools::Reserve(std::size_t capacity, std::int32_t position, std::size_t count) {
    // Subtracting from capacity, after position is known to lie within it, avoids the overflow
    // that position + count could have. With capacity 10 and position 8, a count of 4 exceeds the
    // 2 left and throws.
    if (position < 0 || static_cast<std::size_t>(position) > capacity ||
        count > capacity - static_cast<std::size_t>(position))
        throw CRVError(fmt::format("relay write of {0} bytes at {1} does not fit a buffer of {2}",
                                   count, position, capacity));
}

void CRVTools::Require(std::size_t size, std::int32_t position, std::size_t count) {
    // A position at the very end still passes with a count of 0.
    if (position < 0 || static_cast<std::size_t>(position) > size ||
        count > size - static_cast<std::size_t>(position))
        throw CRVError(fmt::format("relay read of {0} bytes at {1} passes the end of a {2}-byte "
                                   "message",
                                   count, position, size));
}

void CRVTools::WriteByte(Buffer data, std::int32_t& position, std::uint8_t value) {
    Reserve(data.size(), position, 1);
    data[position++] = static_cast<std::byte>(value);
}

void CRVTools::WriteBool(Buffer data, std::int32_t& position, bool value) {
    WriteByte(data, position, value ? 1 : 0);
}

void CRVTools::WriteInt(Buffer data, std::int32_t& position, std::int32_t value) {
    Reserve(data.size(), position, 4);
    // Unsigned shifts give the two's-complement bytes, so -2 goes out as FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) data[position++] = static_cast<std::byte>(u >> (8 * i));
}

void CRVTools::WriteChar(Buffer data, std::int32_t& position, char16_t value) {
    Reserve(data.size(), position, 2);
    data[position++] = static_cast<std::byte>(value & 0xFF);
    data[position++] = static_cast<std::byte>(value >> 8);
}

void CRVTools::WriteString16(Buffer data, std::int32_t& position, std::u16string_view value) {
    // Blank text is sent as a bare count of 0, which ReadString16 returns as no value, so the
    // spaces don't survive a round trip. "Hi" becomes 02 00 00 00 48 00 69 00.
    if (IsBlank(value)) {
        WriteInt(data, position, 0);
        return;
    }
    if (value.size() > static_cast<std::size_t>(INT32_MAX / 2))
        throw CRVError("relay string is too long");
    // The whole field is checked first so a failed write leaves no half string behind.
    Reserve(data.size(), position, 4 + 2 * value.size());
    WriteInt(data, position, static_cast<std::int32_t>(value.size()));
    for (char16_t c : value) WriteChar(data, position, c);
}

void CRVTools::WriteString(Buffer data, std::int32_t& position,
                           std::optional<std::string_view> value) {
    if (!value) {
        WriteInt(data, position, 0);
        return;
    }
    WriteString16(data, position, http::Utf8ToUtf16(*value));
}

void CRVTools::WriteBytes(Buffer data, std::int32_t& position, std::span<const std::byte> value) {
    if (value.size() > static_cast<std::size_t>(INT32_MAX)) throw CRVError("relay bytes too long");
    Reserve(data.size(), position, 4 + value.size());
    WriteInt(data, position, static_cast<std::int32_t>(value.size()));
    // memcpy must not be given the null pointer an empty span may hold.
    if (!value.empty()) std::memcpy(data.data() + position, value.data(), value.size());
    position += static_cast<std::int32_t>(value.size());
}

std::uint8_t CRVTools::ReadByte(Message data, std::int32_t& position) {
    Require(data.size(), position, 1);
    return static_cast<std::uint8_t>(data[position++]);
}

bool CRVTools::ReadBool(Message data, std::int32_t& position) {
    return ReadByte(data, position) != 0;
}

std::int32_t CRVTools::ReadInt(Message data, std::int32_t& position) {
    Require(data.size(), position, 4);
    const auto value = static_cast<std::int32_t>(LoadU32(data.data() + position));
    position += 4;
    return value;
}

char16_t CRVTools::ReadChar(Message data, std::int32_t& position) {
    Require(data.size(), position, 2);
    const auto lo = static_cast<unsigned>(data[position]);
    const auto hi = static_cast<unsigned>(data[position + 1]);
    position += 2;
    return static_cast<char16_t>(lo | hi << 8);
}

std::optional<std::u16string> CRVTools::ReadString16(Message data, std::int32_t& position) {
    const std::int32_t count = ReadInt(data, position);
    // A negative count reads as no value here, whereas ReadBytesView throws on a negative length.
    if (count <= 0) return std::nullopt;
    // Checked before reserve, so a huge false count can't cause a huge allocation. If this throws,
    // position already stands past the count.
    Require(data.size(), position, 2 * static_cast<std::size_t>(count));
    std::u16string text;
    text.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) text.push_back(ReadChar(data, position));
    return text;
}

std::optional<std::string> CRVTools::ReadString(Message data, std::int32_t& position) {
    auto text = ReadString16(data, position);
    if (!text) return std::nullopt;
    return http::Utf16ToUtf8(*text);
}

// The view borrows the message's storage and must not outlive it; ReadBytes makes an owned copy.
std::span<const std::byte> CRVTools::ReadBytesView(Message data, std::int32_t& position) {
    const std::int32_t length = ReadInt(data, position);
    if (length < 0)
        throw CRVError(fmt::format("relay bytes field has a negative length {0}", length));
    Require(data.size(), position, static_cast<std::size_t>(length));
    auto view = data.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(length));
    position += length;
    return view;
}

std::vector<std::byte> CRVTools::ReadBytes(Message data, std::int32_t& position) {
    auto view = ReadBytesView(data, position);
    return {view.begin(), view.end()};
}

// Must mirror WriteString's choices, null and blank included, so that a buffer sized by it fits
// exactly: "Hi" takes 4 + 2 * 2 = 8 bytes.
std::int32_t CRVTools::StringSize(std::optional<std::string_view> value) {
    if (!value) return 4;
    const auto units = http::Utf8ToUtf16(*value);
    return IsBlank(units) ? 4 : static_cast<std::int32_t>(4 + 2 * units.size());
}
