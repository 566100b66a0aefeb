// The relay's compressed room list: the length prefix decides the text, and nothing that a
// hostile body says is trusted before it is checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/Base64.h"
#include "platform/http/Gzip.h"
#include "relay/CompressorExtensions.h"
#include "relay/JsonUtilityHelper.h"
#include "relay/Room.h"

namespace {

// The span borrows the string's bytes without copying, so it must not outlive the string; here it
// is only passed straight into a call.
std::span<const std::byte> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// Base64 of [prefix][stream], as the relay sends it; `stream` defaults to the gzip of the text.
std::string Body(int32_t prefix, const std::vector<std::byte>& stream) {
    std::vector<std::byte> block(4);
    // Writes the prefix with its low byte first: 300, or 0x12C, becomes 2C 01 00 00. The unsigned
    // cast makes -1 four FF bytes, and std::byte keeps the low eight bits of each shift.
    for (int i = 0; i < 4; ++i) block[i] = std::byte(static_cast<uint32_t>(prefix) >> (8 * i));
    block.insert(block.end(), stream.begin(), stream.end());
    return http::Base64::Encode(block);
}

// The well-formed body: its prefix is the exact size of the text in bytes.
std::string Body(const std::string& text) {
    return Body(static_cast<int32_t>(text.size()), http::Gzip::Compress(AsBytes(text)));
}

// The name is pasted in unescaped, so a quote or backslash in it would break the JSON.
std::string Listed(const std::string& name) {
    return R"([{"serverName":")" + name + R"(","maxPlayers":2,"serverId":"ABCDE","serverData":"","hostId":1,)"
           R"("appId":-1,"version":"0.1","clients":[],"currentPlayers":1,)"
           R"("relayInfo":{"port":7777,"endpointPort":8080,"address":"127.0.0.1","serverRegion":1}}])";
}

const std::string kList = Listed("Barn");

TEST(CompressorExtensions, ExactPrefixGivesTheText) {
    const std::string text = CompressorExtensions::Decompress(Body(kList));
    EXPECT_EQ(text, kList);
    const auto rooms = JsonUtilityHelper::FromJson<Room>(text);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].serverId, "ABCDE");
    EXPECT_EQ(CompressorExtensions::Decompress(Body("[]")), "[]");
    // Multi-byte UTF-8 counts in bytes, not characters.
    const std::string accented = Listed("Prés");
    // The accented letter takes two bytes, so a prefix counted in characters would be one short
    // and cut off the closing bracket.
    EXPECT_EQ(JsonUtilityHelper::FromJson<Room>(CompressorExtensions::Decompress(Body(accented)))[0]
                  .serverName,
              "Prés");
}

TEST(CompressorExtensions, PrefixDecidesTheLengthOfTheText) {
    const auto stream = http::Gzip::Compress(AsBytes(kList));
    const int32_t size = static_cast<int32_t>(kList.size());

    // A prefix three too large still decodes, with zero bytes filling the end; it is the JSON
    // parser that then refuses the text.
    const std::string longer = CompressorExtensions::Decompress(Body(size + 3, stream));
    ASSERT_EQ(longer.size(), kList.size() + 3);
    EXPECT_EQ(longer.substr(kList.size()), std::string(3, '\0'));
    EXPECT_THROW(JsonUtilityHelper::FromJson<Room>(longer), std::invalid_argument);

    // A prefix that is too small cuts the text, here to its first five bytes.
    EXPECT_EQ(CompressorExtensions::Decompress(Body(5, stream)), kList.substr(0, 5));
}

TEST(CompressorExtensions, RefusesBodiesThatDoNotDecode) {
    auto damaged = http::Gzip::Compress(AsBytes(kList));
    // Half the stream also loses the gzip trailer with its checksum and length.
    damaged.resize(damaged.size() / 2);
    std::vector<std::byte> notGzip(20, std::byte{0x55});
    struct Case { std::string body; const char* why; };
    // Each body fails at one stage: the Base64, the four prefix bytes, the range of the length, or
    // the gzip stream.
    const Case cases[] = {
        {"not base64!", "a character outside the alphabet"},
        {http::Base64::Encode(std::vector<std::byte>(3)), "a block shorter than its prefix"},
        {Body(-1, http::Gzip::Compress(AsBytes(kList))), "a negative length"},
        {Body(0x7fffffff, http::Gzip::Compress(AsBytes(kList))), "a length over the cap"},
        {Body(static_cast<int32_t>(kList.size()), damaged), "a stream cut in half"},
        {Body(10, notGzip), "bytes that are no gzip stream"},
    };
    // Accepts an exception of any type, so this does not pin down which one a caller has to catch.
    for (const auto& c : cases) EXPECT_ANY_THROW(CompressorExtensions::Decompress(c.body)) << c.why;
}

}  // namespace
