#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/http/Base64.h"
#include "platform/http/Client.h"
#include "platform/http/Gzip.h"
#include "platform/http/HostName.h"
#include "platform/http/Server.h"
#include "platform/http/Unicode.h"

namespace {

std::span<const std::byte> AsBytes(std::string_view s) { return std::as_bytes(std::span(s)); }
std::string AsText(const std::vector<std::byte>& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

TEST(Base64, KnownTextsAndRoundTrips) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(http::Base64::Encode(AsBytes(plain)), coded) << plain;
        auto back = http::Base64::Decode(coded);
        ASSERT_TRUE(back) << coded;
        EXPECT_EQ(AsText(*back), plain) << coded;
    }
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zm=v", "=Zm9"})
        EXPECT_FALSE(http::Base64::Decode(bad)) << bad;
}

TEST(Gzip, RoundTripIsGzipAndDecompressionIsCapped) {
    std::string text;
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) text += "room" + std::to_string(rng() % 100) + ",";
    const auto packed = http::Gzip::Compress(AsBytes(text));
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], std::byte{0x1F}) << "gzip magic, not a raw zlib header";
    EXPECT_EQ(packed[1], std::byte{0x8B});
    EXPECT_EQ(AsText(http::Gzip::Decompress(packed, text.size())), text);
    EXPECT_THROW(http::Gzip::Decompress(packed, text.size() - 1), http::GzipError);

    // A bomb: a megabyte of zeros stays small packed but must not inflate past the cap.
    const std::string zeros(1 << 20, '\0');
    const auto bomb = http::Gzip::Compress(AsBytes(zeros));
    EXPECT_LT(bomb.size(), 5000u);
    EXPECT_THROW(http::Gzip::Decompress(bomb, 64 * 1024), http::GzipError);

    auto cut = packed;
    cut.resize(cut.size() / 2);
    EXPECT_THROW(http::Gzip::Decompress(cut, 1 << 20), http::GzipError);
    auto damaged = packed;
    damaged[12] ^= std::byte{0x55};
    damaged[13] ^= std::byte{0x55};
    EXPECT_THROW(http::Gzip::Decompress(damaged, 1 << 20), http::GzipError);
    EXPECT_THROW(http::Gzip::Decompress(AsBytes("not gzip"), 1 << 20), http::GzipError);
}

TEST(Unicode, MendsWhatDoesNotDecode) {
    EXPECT_EQ(http::Utf16ToUtf8(u"A\xD800" u"B"), "A\xEF\xBF\xBD" "B") << "lone high surrogate";
    EXPECT_EQ(http::Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD") << "lone low surrogate";
    EXPECT_EQ(http::Utf16ToUtf8(u"\xD83D\xDC04"), "\xF0\x9F\x90\x84") << "a pair is kept";
    EXPECT_EQ(http::Utf8ToUtf16("\xF0\x9F\x90\x84"), u"\xD83D\xDC04");
    EXPECT_EQ(http::MendUtf8("a\xC3"), "a\xEF\xBF\xBD") << "truncated sequence";
    EXPECT_EQ(http::MendUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD")
        << "an encoded surrogate is not valid UTF-8";
    EXPECT_EQ(http::MendUtf8("\xC0\xAF"), "\xEF\xBF\xBD") << "overlong form";
}

TEST(HostName, NamesAndIpv4LiteralsOnly) {
    struct Case {
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"relay.example.org", true}, {"localhost", true},    {"127.0.0.1", true},
        {"eu-1.pasture", true},      {"", false},            {"256.0.0.1", false},
        {"1.2.3", false},            {"a..b", false},        {"-a.b", false},
        {"a.b-", false},             {"host:80", false},     {"host/path", false},
        {"user@host", false},        {"ho st", false},       {"http://h", false},
        {"01.2.3.4", false},         {"[::1]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(http::HostName::IsValid(c.host), c.valid) << c.host;
}

TEST(HttpClientServer, GetPostHeadersAndErrors) {
    http::Server server;
    server.Get(R"(/echo/(-?\d+))", [](const http::ServerRequest& r) {
        return http::ServerReply{200, r.matches[1] + "|" + r.header("x-Region"), "text/plain"};
    });
    server.Post("/in", [](const http::ServerRequest& r) {
        return http::ServerReply{201, r.body, "text/plain"};
    });
    server.Get("/fail", [](const http::ServerRequest&) {
        return http::ServerReply{503, "busy", "text/plain"};
    });
    server.Get("/big", [](const http::ServerRequest&) {
        return http::ServerReply{200, std::string(64 * 1024, 'x'), "text/plain"};
    });
    const int port = server.Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);

    http::Request get{"127.0.0.1", port, "/echo/-1", {{"x-Region", "3"}}};
    auto ok = http::Client::Get(get);
    EXPECT_TRUE(ok.Ok()) << ok.error;
    EXPECT_EQ(ok.body, "-1|3");

    http::Request post{"127.0.0.1", port, "/in", {}};
    auto posted = http::Client::Post(post, "hay", "text/plain");
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "hay");

    auto failed = http::Client::Get({"127.0.0.1", port, "/fail", {}});
    EXPECT_EQ(failed.outcome, http::Outcome::ProtocolError);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(http::Client::Get({"127.0.0.1", port, "/nothing", {}}).status, 404);

    http::Request big{"127.0.0.1", port, "/big", {}};
    EXPECT_EQ(http::Client::Get(big).body.size(), 64u * 1024);
    big.maxBodyBytes = 16 * 1024;
    auto refused = http::Client::Get(big);
    EXPECT_FALSE(refused.Ok()) << "an answer over the cap is refused as it arrives";
    EXPECT_TRUE(refused.body.empty());

    EXPECT_EQ(http::Client::Get({"127.0.0.1:80", port, "/", {}}).outcome,
              http::Outcome::ConnectionError)
        << "a host with a port in it is refused before connecting";
    server.Stop();
    auto closed = http::Client::Get({"127.0.0.1", port, "/echo/1", {}, std::chrono::milliseconds(500)});
    EXPECT_EQ(closed.outcome, http::Outcome::ConnectionError);
}

}  // namespace
