/*
 * Pins the byte layout and the bounds rules of the relay's wire helpers by running writers into a
 * buffer and comparing the bytes, or reading them back. The helpers take a span and a position
 * that they advance, so calls chain in message order and a reader has to repeat the writer's
 * sequence. Written turns a chain of writes into plain bytes, and View hands such bytes to the
 * readers. The later tests cover refused reads and writes, then whole messages with their exact
 * sizes.
 */
#include "relay/wire/CRVTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "relay/wire/OpCodes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The span does not own the bytes. A temporary passed here lives until the end of the calling
// expression, so the result may be used there but not stored.
std::span<const std::byte> View(const Bytes& b) { return std::as_bytes(std::span(b)); }

// Runs `write` into a 256-byte buffer and returns exactly the bytes written.
template <typename F>
Bytes Written(F write) {
    // 256 bytes is a hard limit for a test message: a write past the end of the span throws
    // CRVError, so the test fails instead of comparing a cut message.
    std::array<std::byte, 256> buffer{};
    std::int32_t position = 0;
    write(std::span<std::byte>(buffer), position);
    Bytes out;
    // Only bytes below the final position count, so a helper that stored data without advancing
    // the position would show up as missing output.
    for (std::int32_t i = 0; i < position; ++i) out.push_back(static_cast<std::uint8_t>(buffer[i]));
    return out;
}

TEST(CRVTools, FieldEncodings) {
    struct Case {
        Bytes written;
        Bytes expected;
        const char* why;
    };
    using B = std::span<std::byte>;
    using P = std::int32_t&;
    // The writers run while this table is built. A string is a little-endian int32 count of UTF-16
    // units, then two bytes per unit. Absent, empty and blank text all become count 0, so a reader
    // cannot tell them apart. The two UTF-8 bytes C3 A9 are one unit, 0x00E9, hence count 1. 7777
    // is 0x1E61 and goes out as 61 1E 00 00.
    const Case cases[] = {
        {Written([](B d, P p) { CRVTools::WriteString(d, p, std::nullopt); }), {0, 0, 0, 0},
         "absent string"},
        {Written([](B d, P p) { CRVTools::WriteString(d, p, ""); }), {0, 0, 0, 0}, "empty"},
        {Written([](B d, P p) { CRVTools::WriteString(d, p, "   "); }), {0, 0, 0, 0}, "blank"},
        {Written([](B d, P p) { CRVTools::WriteString(d, p, "AB"); }),
         {2, 0, 0, 0, 0x41, 0, 0x42, 0},
         "two units, low byte first"},
        {Written([](B d, P p) { CRVTools::WriteString(d, p, "\xC3\xA9"); }), {1, 0, 0, 0, 0xE9, 0},
         "UTF-8 text goes out as UTF-16"},
        {Written([](B d, P p) { CRVTools::WriteInt(d, p, 7777); }), {0x61, 0x1E, 0, 0}, "7777"},
        {Written([](B d, P p) { CRVTools::WriteInt(d, p, -1); }), {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {Written([](B d, P p) { CRVTools::WriteBool(d, p, true); }), {1}, "true"},
        {Written([](B d, P p) { CRVTools::WriteChar(d, p, u'\u20AC'); }), {0xAC, 0x20}, "char"},
        {Written([](B d, P p) { CRVTools::WriteByte(d, p, kHeartbeatByte); }), {0xC8},
         "heartbeat"},
        {Written([](B d, P p) {
             CRVTools::WriteByte(d, p, static_cast<std::uint8_t>(OpCodes::LeaveRoom));
         }),
         {0x0B}, "LeaveRoom"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.why;
}

TEST(CRVTools, ReadsBackWhatWasWritten) {
    const std::vector<std::byte> payload{std::byte{1}, std::byte{2}, std::byte{3}};
    const Bytes bytes = Written([&](std::span<std::byte> d, std::int32_t& p) {
        CRVTools::WriteByte(d, p, 9);
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteInt(d, p, INT32_MIN);
        // The cow takes four UTF-8 bytes but two UTF-16 units, a surrogate pair. With the eight
        // units of "Pasture " the count is 10 and the string fills 4 + 20 = 24 bytes.
        CRVTools::WriteString(d, p, "Pasture \xF0\x9F\x90\x84");  // a cow outside the BMP
        // Blank text does not survive the trip: it is written as count 0 and comes back as
        // nullopt.
        CRVTools::WriteString(d, p, "  ");
        CRVTools::WriteBytes(d, p, payload);
        CRVTools::WriteBytes(d, p, {});
    });
    std::int32_t p = 0;
    EXPECT_EQ(CRVTools::ReadByte(View(bytes), p), 9);
    EXPECT_FALSE(CRVTools::ReadBool(View(bytes), p));
    EXPECT_EQ(CRVTools::ReadInt(View(bytes), p), INT32_MIN);
    EXPECT_EQ(CRVTools::ReadString(View(bytes), p), "Pasture \xF0\x9F\x90\x84");
    EXPECT_EQ(CRVTools::ReadString(View(bytes), p), std::nullopt);
    EXPECT_EQ(CRVTools::ReadBytes(View(bytes), p), payload);
    EXPECT_TRUE(CRVTools::ReadBytes(View(bytes), p).empty());
    // The reads must consume exactly what was written: 1 + 1 + 4 + 24 + 4 + 7 + 4 = 45 bytes.
    EXPECT_EQ(p, static_cast<std::int32_t>(bytes.size()));
}

TEST(CRVTools, ReadEdgeCases) {
    std::int32_t p = 0;
    EXPECT_TRUE(CRVTools::ReadBool(View({2}), p)) << "any non-zero byte is true";

    // The first four bytes are -5 in little-endian. A negative string count means an absent
    // string, whereas a negative length in ReadBytes throws. The unit after it stays unread.
    const Bytes minusFive{0xFB, 0xFF, 0xFF, 0xFF, 0x41, 0x00};
    p = 0;
    EXPECT_EQ(CRVTools::ReadString(View(minusFive), p), std::nullopt);
    EXPECT_EQ(p, 4) << "a negative count consumes the count only";

    // A lone high surrogate, then 'A': mended, not passed on.
    const Bytes lone{2, 0, 0, 0, 0x00, 0xD8, 0x41, 0x00};
    p = 0;
    // The lone surrogate becomes U+FFFD, which is EF BF BD in UTF-8. The literal is split because
    // the A would otherwise be taken as another hex digit of the escape.
    EXPECT_EQ(CRVTools::ReadString(View(lone), p), "\xEF\xBF\xBD" "A");
}

TEST(CRVTools, ReadsNeverPassTheMessage) {
    struct Case {
        Bytes message;
        std::int32_t (*read)(std::span<const std::byte>);
        const char* why;
    };
    // Each row starts at position 0 and must throw. Five units need 10 bytes where 2 are left, and
    // a length of 0x10 asks for 16 where 2 are left.
    const Case cases[] = {
        {{1, 2, 3}, [](auto m) { std::int32_t p = 0; return CRVTools::ReadInt(m, p); },
         "int32 of three bytes"},
        {{}, [](auto m) { std::int32_t p = 0; return static_cast<std::int32_t>(CRVTools::ReadByte(m, p)); },
         "byte of nothing"},
        {{5, 0, 0, 0, 0x41, 0}, [](auto m) { std::int32_t p = 0; CRVTools::ReadString(m, p); return 0; },
         "string count beyond the message"},
        {{0xFF, 0xFF, 0xFF, 0x7F}, [](auto m) { std::int32_t p = 0; CRVTools::ReadString(m, p); return 0; },
         "huge string count is refused before allocating"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, [](auto m) { std::int32_t p = 0; CRVTools::ReadBytes(m, p); return 0; },
         "negative bytes length"},
        {{0x10, 0, 0, 0, 1, 2}, [](auto m) { std::int32_t p = 0; CRVTools::ReadBytes(m, p); return 0; },
         "bytes length beyond the message"},
    };
    for (const auto& c : cases) EXPECT_THROW(c.read(View(c.message)), CRVError) << c.why;

    // A message inside a larger buffer: the reader sees only its own bytes.
    const Bytes buffer{0xAA, 0xAA, 7, 0, 0, 0, 0xBB, 0xBB, 0xBB, 0xBB};
    std::int32_t p = 0;
    EXPECT_EQ(CRVTools::ReadInt(View(buffer).subspan(2, 4), p), 7);
    // The position is now 4, the end of the subspan, so this read must throw although the
    // underlying buffer still holds four more bytes.
    EXPECT_THROW(CRVTools::ReadByte(View(buffer).subspan(2, 4), p), CRVError);
}

TEST(CRVTools, WritesThatDoNotFitFailWhole) {
    std::array<std::byte, 6> small{};
    std::int32_t p = 0;
    // "AB" needs 4 + 4 = 8 bytes and only 6 exist. The count alone would fit, so the whole size
    // has to be checked before the count is written.
    EXPECT_THROW(CRVTools::WriteString(small, p, "AB"), CRVError);
    EXPECT_EQ(p, 0) << "nothing of the string was written";
    // Three bytes remain: too few for an int32, and too few for three payload bytes with their
    // four-byte length.
    p = 3;
    EXPECT_THROW(CRVTools::WriteInt(small, p, 1), CRVError);
    EXPECT_THROW(CRVTools::WriteBytes(small, p, std::vector<std::byte>(3)), CRVError);
    p = 6;
    EXPECT_THROW(CRVTools::WriteByte(small, p, 1), CRVError);
}

TEST(CRVTools, RoomCreatedIsFifteenBytes) {
    const Bytes m = Written([](std::span<std::byte> d, std::int32_t& p) {
        CRVTools::WriteByte(d, p, static_cast<std::uint8_t>(OpCodes::RoomCreated));
        CRVTools::WriteString(d, p, "K7QXZ");
    });
    // One opcode byte, a four-byte count and five units of two bytes make 15.
    EXPECT_EQ(m, (Bytes{0x0A, 5, 0, 0, 0, 'K', 0, '7', 0, 'Q', 0, 'X', 0, 'Z', 0}));
}

TEST(CRVTools, DefaultCreateRoomIs98Bytes) {
    const Bytes m = Written([](std::span<std::byte> d, std::int32_t& p) {
        CRVTools::WriteByte(d, p, static_cast<std::uint8_t>(OpCodes::CreateRoom));
        CRVTools::WriteInt(d, p, 10);
        CRVTools::WriteString(d, p, "My awesome server!");
        CRVTools::WriteBool(d, p, true);
        CRVTools::WriteString(d, p, "Map 1");
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteString(d, p, "0.0.0.0");
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteInt(d, p, 1);
        CRVTools::WriteInt(d, p, -1);
        CRVTools::WriteString(d, p, "1.0");
    });
    // In write order: 1 + 4 + 40 + 1 + 14 + 1 + 18 + 1 + 4 + 4 + 10 = 98. This is an ASSERT
    // because the iterator arithmetic below needs at least 18 bytes.
    ASSERT_EQ(m.size(), 98u);
    // The last 10 bytes are the string "1.0", so the two int32 values lie in the 8 bytes before
    // them.
    EXPECT_EQ(Bytes(m.end() - 18, m.end() - 10), (Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}))
        << "direct port 1, application id -1";
}

TEST(CRVTools, PunchRequestFitsItsBufferUpTo72Units) {
    std::array<std::byte, kPunchRequestBufferSize> buffer{};
    std::int32_t p = 0;
    CRVTools::WriteBool(buffer, p, true);
    CRVTools::WriteString(buffer, p, std::string(72, 't'));
    // 1 + 4 + 72 * 2 = 149. One more unit would need 151 bytes, which must not fit.
    EXPECT_EQ(p, 149);

    p = 0;
    CRVTools::WriteBool(buffer, p, true);
    EXPECT_THROW(CRVTools::WriteString(buffer, p, std::string(73, 't')), CRVError);
}

TEST(CRVTools, SendDataCarriesThePayloadRangeItIsGiven) {
    std::vector<std::byte> big(64);
    // Each byte holds its own index, so a payload value shows which part of the buffer was sent.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::byte>(i);
    const Bytes m = Written([&](std::span<std::byte> d, std::int32_t& p) {
        CRVTools::WriteByte(d, p, static_cast<std::uint8_t>(OpCodes::SendData));
        CRVTools::WriteBytes(d, p, std::span(big).subspan(16, 40));
        CRVTools::WriteInt(d, p, 0);
    });
    ASSERT_EQ(m.size(), 1u + 4 + 40 + 4);
    EXPECT_EQ(m[5], 16) << "first payload byte is index 16 of the buffer";
    // The payload fills bytes 5 to 44, after the opcode and the length, so its last byte is index
    // 16 + 39 = 55.
    EXPECT_EQ(m[44], 55);

    // Read back from inside a larger receive buffer that starts 16 bytes earlier.
    Bytes received(16 + m.size(), 0xEE);
    std::copy(m.begin(), m.end(), received.begin() + 16);
    auto message = View(received).subspan(16);
    std::int32_t p = 0;
    EXPECT_EQ(CRVTools::ReadByte(message, p), static_cast<std::uint8_t>(OpCodes::SendData));
    const auto payload = CRVTools::ReadBytesView(message, p);
    ASSERT_EQ(payload.size(), 40u);
    EXPECT_EQ(payload[0], std::byte{16});
    // Reading the trailing int32 correctly shows that ReadBytesView moved the position past the
    // payload.
    EXPECT_EQ(CRVTools::ReadInt(message, p), 0);
}

}  // namespace
