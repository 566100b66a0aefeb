/*
 * Checks the byte format that messages are built in, from both ends. Values written by a Writer
 * are read back in the same order by a Reader over its data, and separate tables pin the exact
 * bytes and the inputs that must throw ReadError. The last two tests cover filling in a length
 * after its content is written, and the pool that lends writers out and takes them back when their
 * handle goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/Reader.h"
#include "platform/net/Writer.h"
#include "platform/net/WriterPool.h"

namespace {

using engine::Vector2Int;
using engine::Vector3;

// std::byte has no implicit conversion from int, so the cast lets the tables use plain numbers and
// characters; a value above 0xff would keep only its low eight bits.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// The bytes carry no type marks, so the reads must follow the order of the writes exactly. The
// final check that nothing remains shows that both sides agree on the size of each value.
TEST(WriterReader, EveryKindRoundTripsInOrder) {
    net::Writer w;
    w.WriteByte(0xab);
    w.WriteBool(true);
    w.WriteBool(false);
    w.WriteUInt16(0xbeef);
    w.WriteInt32(-123456);
    w.WriteUInt64(0x0123456789abcdefULL);
    w.WriteFloat(-1.5f);
    w.WriteDouble(3.25);
    w.WriteVarUInt(300);
    w.WriteVarInt(-2);
    // The text holds a two-byte and a four-byte UTF-8 character, so the length prefix has to count
    // bytes, not characters.
    w.WriteString("Cotton Ball of Sheeps \xc3\xa9\xf0\x9f\x90\x91");
    w.WriteString("");
    w.WriteBlob(Bytes({1, 2, 3}));
    w.WriteVector3(Vector3{1.0f, -2.5f, 0.0f});
    w.WriteGridCell(Vector2Int{-3, 7});

    net::Reader r(w.Data());
    EXPECT_EQ(r.ReadByte(), 0xab);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_FALSE(r.ReadBool());
    EXPECT_EQ(r.ReadUInt16(), 0xbeef);
    EXPECT_EQ(r.ReadInt32(), -123456);
    EXPECT_EQ(r.ReadUInt64(), 0x0123456789abcdefULL);
    EXPECT_EQ(r.ReadFloat(), -1.5f);
    EXPECT_EQ(r.ReadDouble(), 3.25);
    EXPECT_EQ(r.ReadVarUInt(), 300u);
    EXPECT_EQ(r.ReadVarInt(), -2);
    EXPECT_EQ(r.ReadString(), "Cotton Ball of Sheeps \xc3\xa9\xf0\x9f\x90\x91");
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.ReadBlob(), Bytes({1, 2, 3}));
    EXPECT_EQ(r.ReadVector3(), Vector3(1.0f, -2.5f, 0.0f));
    EXPECT_EQ(r.ReadGridCell(), Vector2Int(-3, 7));
    EXPECT_EQ(r.Remaining(), 0u);
}

// The wire form is fixed: other programs (fuzzers, a relay) rely on these exact bytes.
TEST(WriterReader, WireFormIsLittleEndianAndZigZag) {
    struct Case {
        std::function<void(net::Writer&)> write;
        std::vector<std::byte> bytes;
        const char* why;
    };
    // A varint carries seven bits a byte, lowest first, with the top bit set while more follow:
    // 128 has seven zero bits and then a 1, giving 0x80 0x01. Zig-zag maps 0, -1, 1 to 0, 1, 2 so
    // that small negative numbers stay short. The float 1 is 0x3f800000, stored from its low end.
    const Case cases[] = {
        {[](net::Writer& w) { w.WriteUInt16(0x0102); }, Bytes({0x02, 0x01}), "uint16 low byte first"},
        {[](net::Writer& w) { w.WriteInt32(-1); }, Bytes({0xff, 0xff, 0xff, 0xff}), "int32 -1"},
        {[](net::Writer& w) { w.WriteFloat(1.0f); }, Bytes({0, 0, 0x80, 0x3f}), "float 1"},
        {[](net::Writer& w) { w.WriteVarUInt(127); }, Bytes({0x7f}), "varint one byte"},
        {[](net::Writer& w) { w.WriteVarUInt(128); }, Bytes({0x80, 0x01}), "varint two bytes"},
        {[](net::Writer& w) { w.WriteVarInt(0); }, Bytes({0}), "zig-zag 0"},
        {[](net::Writer& w) { w.WriteVarInt(-1); }, Bytes({1}), "zig-zag -1"},
        {[](net::Writer& w) { w.WriteVarInt(1); }, Bytes({2}), "zig-zag 1"},
        {[](net::Writer& w) { w.WriteString("ab"); }, Bytes({2, 'a', 'b'}), "string length first"},
        {[](net::Writer& w) { w.WriteGridCell(Vector2Int{1, -1}); },
         Bytes({1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}), "cell as two int32"},
    };
    for (const auto& c : cases) {
        net::Writer w;
        c.write(w);
        EXPECT_EQ(std::vector<std::byte>(w.Data().begin(), w.Data().end()), c.bytes) << c.why;
    }
}

TEST(WriterReader, VarIntExtremesRoundTrip) {
    // The middle values sit on both sides of the one-byte limit: zig-zag turns 63 into 126 and -64
    // into 127, which fit in seven bits, but 64 into 128 and -65 into 129, which need a second
    // byte.
    const int32_t ints[] = {0, 1, -1, 63, -64, 64, -65, std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min()};
    const int64_t longs[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                             -1, 0};
    // Nine varint bytes carry 63 bits, so 1 << 63 is the smallest value that needs the tenth byte.
    const uint64_t ulongs[] = {0, std::numeric_limits<uint64_t>::max(), 1ULL << 63};
    net::Writer w;
    for (auto v : ints) w.WriteVarInt(v);
    for (auto v : longs) w.WriteVarLong(v);
    for (auto v : ulongs) w.WriteVarULong(v);
    w.WriteVarUInt(std::numeric_limits<uint32_t>::max());
    net::Reader r(w.Data());
    for (auto v : ints) EXPECT_EQ(r.ReadVarInt(), v);
    for (auto v : longs) EXPECT_EQ(r.ReadVarLong(), v);
    for (auto v : ulongs) EXPECT_EQ(r.ReadVarULong(), v);
    EXPECT_EQ(r.ReadVarUInt(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(WriterReader, BadInputThrowsReadError) {
    struct Case {
        std::vector<std::byte> bytes;
        std::function<void(net::Reader&)> read;
        const char* why;
    };
    // The overflow rows sit just past a limit: in 80 80 80 80 10 the fifth byte adds 16 << 28 =
    // 2^32, one more than 32 bits hold, and a tenth byte of 2 adds 2 << 63 = 2^64. The length rows
    // claim more bytes than remain, so the length has to be compared with what is left before it
    // is used. The UTF-8 rows have a correct length, so only a check of the text itself can refuse
    // them.
    const Case cases[] = {
        {{}, [](net::Reader& r) { r.ReadByte(); }, "byte from nothing"},
        {Bytes({1, 2, 3}), [](net::Reader& r) { r.ReadInt32(); }, "int32 cut short"},
        {Bytes({1, 2, 3, 4, 5, 6, 7}), [](net::Reader& r) { r.ReadDouble(); }, "double cut short"},
        {Bytes({0x80}), [](net::Reader& r) { r.ReadVarUInt(); }, "varint without its last byte"},
        {Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
         [](net::Reader& r) { r.ReadVarULong(); }, "varint longer than 10 bytes"},
        {Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
         [](net::Reader& r) { r.ReadVarULong(); }, "varint overflowing 64 bits"},
        {Bytes({0x80, 0x80, 0x80, 0x80, 0x10}), [](net::Reader& r) { r.ReadVarUInt(); },
         "varint past 32 bits read as 32"},
        {Bytes({0x80, 0x80, 0x80, 0x80, 0x10}), [](net::Reader& r) { r.ReadVarInt(); },
         "zig-zag past int32 read as int32"},
        {Bytes({2}), [](net::Reader& r) { r.ReadBool(); }, "bool byte 2"},
        {Bytes({5, 'a', 'b'}), [](net::Reader& r) { r.ReadString(); }, "string longer than left"},
        {Bytes({0xff, 0xff, 0xff, 0xff, 0x0f}), [](net::Reader& r) { r.ReadString(); },
         "4 GiB string length refused before allocating"},
        {Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
         [](net::Reader& r) { r.ReadBlob(); }, "2^63 blob length"},
        {Bytes({2, 0xc3, 0x28}), [](net::Reader& r) { r.ReadString(); }, "broken UTF-8 sequence"},
        {Bytes({2, 0xc0, 0x80}), [](net::Reader& r) { r.ReadString(); }, "overlong UTF-8"},
        {Bytes({3, 0xed, 0xa0, 0x80}), [](net::Reader& r) { r.ReadString(); }, "UTF-8 surrogate"},
        {Bytes({1, 0xe2}), [](net::Reader& r) { r.ReadString(); }, "UTF-8 cut inside a character"},
        {Bytes({1, 0, 0, 0, 2}), [](net::Reader& r) { r.ReadGridCell(); }, "half a cell"},
        {Bytes({0, 0, 0x80, 0x3f}), [](net::Reader& r) { r.ReadVector3(); }, "a third of a vector"},
    };
    for (const auto& c : cases) {
        // Each case gets its own reader, so a read that threw cannot shift the start of the next
        // one.
        net::Reader r(c.bytes);
        EXPECT_THROW(c.read(r), net::ReadError) << c.why;
    }
}

TEST(WriterReader, PatchedLengthMeasuresWhatFollows) {
    net::Writer w;
    w.WriteByte(9);
    const size_t at = w.ReserveUInt32();
    w.WriteString("hay");
    // The length excludes its own four bytes: the slot starts at 1, the string takes 1 + 3 bytes,
    // so the size is 9 and 9 - 1 - 4 = 4 is stored.
    w.PatchUInt32(at, static_cast<uint32_t>(w.Size() - at - 4));
    net::Reader r(w.Data());
    EXPECT_EQ(r.ReadByte(), 9);
    EXPECT_EQ(r.ReadUInt32(), 4u);
    EXPECT_EQ(r.ReadString(), "hay");
}

TEST(WriterPool, ReturnedWritersAreReusedEmpty) {
    net::WriterPool pool;
    const net::Writer* first = nullptr;
    {
        auto w = pool.Get();
        w->WriteString("milk");
        // Kept only to compare addresses later; the writer returns to the pool at the closing
        // brace.
        first = &*w;
    }
    EXPECT_EQ(pool.Available(), 1u);
    auto again = pool.Get();
    EXPECT_EQ(&*again, first);
    EXPECT_EQ(again->Size(), 0u);

    // A writer grown past the kept size is dropped rather than pinned in the pool.
    {
        // The pool's only writer is still held by the handle above, so this one is new. That is
        // why the count below is 0 if the large writer is dropped and would be 1 if it were kept.
        auto big = pool.Get();
        std::vector<std::byte> lots(net::WriterPool::kMaxKeptBytes + 1);
        big->WriteRaw(lots);
    }
    EXPECT_EQ(pool.Available(), 0u);
}

}  // namespace
