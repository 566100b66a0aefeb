/*
 * Tests the HTTP layer from its codecs up to a live server on the loopback address. The first
 * tests feed Base64, gzip, Unicode and host name code with good and broken input and compare exact
 * bytes. The later ones start a real server on a free port and talk to it through the client or
 * raw sockets, checking replies, error outcomes and the limits on connections, time and size.
 * Refusal reasons are collected under a mutex by the fixture.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>

#include "platform/http/Base64.h"
#include "platform/http/Client.h"
#include "platform/http/Gzip.h"
#include "platform/http/HostName.h"
#include "platform/http/Server.h"
#include "platform/http/Unicode.h"
#include "tests/server/SlowSockets.h"

namespace {

// A view without a copy: the text passed in must outlive the span.
std::span<const std::byte> AsBytes(std::string_view s) { return std::as_bytes(std::span(s)); }
// Built from pointer and length, so zero bytes inside the data are kept.
std::string AsText(const std::vector<std::byte>& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

TEST(Base64, KnownTextsAndRoundTrips) {
    // One leftover byte is padded with two signs, two bytes with one, three with none. The last
    // case gives its length explicitly, because a plain literal would stop at its zero byte.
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
    // In turn: a length that is not a multiple of four, three padding signs, a character outside
    // the alphabet, and padding in the middle and at the front.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zm=v", "=Zm9"})
        EXPECT_FALSE(http::Base64::Decode(bad)) << bad;
}

TEST(Gzip, RoundTripIsGzipAndDecompressionIsCapped) {
    std::string text;
    // A fixed seed gives the same text on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) text += "room" + std::to_string(rng() % 100) + ",";
    const auto packed = http::Gzip::Compress(AsBytes(text));
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], std::byte{0x1F}) << "gzip magic, not a raw zlib header";
    EXPECT_EQ(packed[1], std::byte{0x8B});
    // The cap is inclusive: exactly the text's size passes and one byte less throws.
    EXPECT_EQ(AsText(http::Gzip::Decompress(packed, text.size())), text);
    EXPECT_THROW(http::Gzip::Decompress(packed, text.size() - 1), http::GzipError);

    // A bomb: a megabyte of zeros stays small packed but must not inflate past the cap.
    const std::string zeros(1 << 20, '\0');
    const auto bomb = http::Gzip::Compress(AsBytes(zeros));
    EXPECT_LT(bomb.size(), 5000u);
    // The cap is a sixteenth of the real size, so inflating has to stop part way.
    EXPECT_THROW(http::Gzip::Decompress(bomb, 64 * 1024), http::GzipError);

    auto cut = packed;
    // Half the stream is gone, including its end marker and trailer. The text is at most 35000
    // bytes, so the one-megabyte cap cannot be what makes this throw.
    cut.resize(cut.size() / 2);
    EXPECT_THROW(http::Gzip::Decompress(cut, 1 << 20), http::GzipError);
    auto damaged = packed;
    // The fixed gzip header takes bytes 0 to 9, so 12 and 13 lie behind it. XOR with a nonzero
    // value is certain to change them.
    damaged[12] ^= std::byte{0x55};
    damaged[13] ^= std::byte{0x55};
    EXPECT_THROW(http::Gzip::Decompress(damaged, 1 << 20), http::GzipError);
    EXPECT_THROW(http::Gzip::Decompress(AsBytes("not gzip"), 1 << 20), http::GzipError);
}

TEST(Unicode, MendsWhatDoesNotDecode) {
    // The literals are split because a hex escape takes every hex digit that follows, and "B" is
    // one. EF BF BD is the replacement character U+FFFD in UTF-8.
    EXPECT_EQ(http::Utf16ToUtf8(u"A\xD800" u"B"), "A\xEF\xBF\xBD" "B") << "lone high surrogate";
    EXPECT_EQ(http::Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD") << "lone low surrogate";
    // 0x10000 + (0x3D << 10) + 0x04 = U+1F404, which takes four bytes in UTF-8.
    EXPECT_EQ(http::Utf16ToUtf8(u"\xD83D\xDC04"), "\xF0\x9F\x90\x84") << "a pair is kept";
    EXPECT_EQ(http::Utf8ToUtf16("\xF0\x9F\x90\x84"), u"\xD83D\xDC04");
    EXPECT_EQ(http::MendUtf8("a\xC3"), "a\xEF\xBF\xBD") << "truncated sequence";
    // The three bytes would decode to D800. They are replaced together by one mark, not by one
    // each.
    EXPECT_EQ(http::MendUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD")
        << "an encoded surrogate is not valid UTF-8";
    // C0 AF spells "/" in two bytes where one is enough; again a single mark stands for the whole
    // sequence.
    EXPECT_EQ(http::MendUtf8("\xC0\xAF"), "\xEF\xBF\xBD") << "overlong form";
}

TEST(HostName, NamesAndIpv4LiteralsOnly) {
    struct Case {
        const char* host;
        bool valid;
    };
    // A host that looks numeric has to be a complete IPv4 address: "1.2.3" is too short, 256 does
    // not fit a part and "01" has a leading zero. Names need non-empty labels without a hyphen at
    // either end, and ports, paths, user parts, schemes and brackets do not belong to a host.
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
    // The group captures the number with its sign, so "/echo/-1" with x-Region 3 is answered with
    // "-1|3".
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
    // Port 0 lets the system choose a free port, and Start returns the one it got; the handlers
    // are registered before that.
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
    // An error status is not Ok, but the reply did arrive, so the status can still be read.
    EXPECT_EQ(failed.outcome, http::Outcome::ProtocolError);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(http::Client::Get({"127.0.0.1", port, "/nothing", {}}).status, 404);

    http::Request big{"127.0.0.1", port, "/big", {}};
    EXPECT_EQ(http::Client::Get(big).body.size(), 64u * 1024);
    // The same request passed with the default cap; now the 64 KiB answer is four times too large.
    big.maxBodyBytes = 16 * 1024;
    auto refused = http::Client::Get(big);
    EXPECT_FALSE(refused.Ok()) << "an answer over the cap is refused as it arrives";
    EXPECT_TRUE(refused.body.empty());

    EXPECT_EQ(http::Client::Get({"127.0.0.1:80", port, "/", {}}).outcome,
              http::Outcome::ConnectionError)
        << "a host with a port in it is refused before connecting";
    server.Stop();
    // The port was valid until Stop, so only the closed listener is left to explain the failure.
    // The timeout bounds the wait.
    auto closed = http::Client::Get({"127.0.0.1", port, "/echo/1", {}, std::chrono::milliseconds(500)});
    EXPECT_EQ(closed.outcome, http::Outcome::ConnectionError);
}

// The server's bounds as a stranger meets them, with small limits so each shows quickly.
class HttpServerLimits : public ::testing::Test {
protected:
    void SetUp() override {
        http::ServerLimits limits;
        // Counted for each client address, so tests use different 127.0.0.x sources to keep their
        // sockets from using up each other's share.
        limits.perAddress = 4;
        limits.maxConnections = 12;
        limits.requestDeadline = std::chrono::milliseconds(1500);
        limits.requestsPerConnection = 3;
        limits.maxBodyBytes = 1000;
        server_.SetLimits(limits);
        server_.Get("/ok", [](const http::ServerRequest&) {
            return http::ServerReply{200, "ok", "text/plain"};
        });
        server_.Post("/in", [](const http::ServerRequest& r) {
            return http::ServerReply{200, std::to_string(r.body.size()), "text/plain"};
        });
        server_.OnRefusal([this](std::string_view reason, std::string_view) {
            // Pairs with the lock in Refused, so a callback on another thread cannot grow the
            // vector while the test searches it. The reason is a view and is stored as a string of
            // its own.
            std::lock_guard lock(mutex_);
            reasons_.emplace_back(reason);
        });
        port_ = server_.Start("127.0.0.1", 0);
        ASSERT_GT(port_, 0);
    }
    bool GoodGet() {
        return http::Client::Get({"127.0.0.1", port_, "/ok", {}, std::chrono::milliseconds(2000)}).Ok();
    }
    bool Refused(const std::string& what) {
        std::lock_guard lock(mutex_);
        for (const auto& r : reasons_)
            if (r.find(what) != std::string::npos) return true;
        return false;
    }
    // Sends `text` on a fresh socket from 127.0.0.1 and reads until the server closes it.
    std::string Exchange(const std::string& text) {
        const int fd = attack::ConnectFrom("127.0.0.1", port_);
        // MSG_NOSIGNAL turns a write to a closed socket into an error; otherwise SIGPIPE would end
        // the whole test process.
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        std::string got;
        char buffer[4096];
        timeval tv{3, 0};
        // Three seconds without data make recv return -1, which ends the loop just as a close
        // does, so an open connection cannot hang the test.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, n);
        close(fd);
        return got;
    }

    http::Server server_;
    int port_ = -1;
    std::mutex mutex_;
    std::vector<std::string> reasons_;
};

TEST_F(HttpServerLimits, SlowHeadsAreCutOffAndIdleSocketsBoundedPerAddress) {
    // Ten idle sockets from one address against a limit of four.
    attack::SlowSockets idle(port_, "127.0.0.3", 10, 0);
    ASSERT_EQ(idle.Idle().size(), 10u);
    // Past four, an address's sockets are closed at once, long before any deadline.
    for (std::size_t i = 4; i < idle.Idle().size(); ++i)
        EXPECT_TRUE(attack::ClosedByPeer(idle.Idle()[i], 1.0)) << i;
    char byte;
    // With MSG_DONTWAIT an open, silent socket gives -1, while an orderly close would give 0.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(recv(idle.Idle()[i], &byte, 1, MSG_DONTWAIT), -1) << "still open: " << i;
    // Four more sockets from a second address fill its own share. Together with the four idle ones
    // at most 8 of the 12 connections are taken, which leaves room for the good request from
    // 127.0.0.1.
    attack::SlowSockets slow(port_, "127.0.0.2", 0, 4, std::chrono::milliseconds(100));
    EXPECT_TRUE(GoodGet()) << "waiting sockets hold no thread";
    // A head still arriving at the deadline loses its socket, however steadily it drips.
    for (int fd : slow.Slow()) EXPECT_TRUE(attack::ClosedByPeer(fd, 4.0));
    EXPECT_TRUE(Refused("request not received in time"));
    EXPECT_TRUE(GoodGet());
}

TEST_F(HttpServerLimits, KeepAliveEndsAfterItsRequestsAndBodiesAreCapped) {
    const std::string get = "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n";
    // Five requests go out in one write, but a connection serves only three, so the last two get
    // no answer.
    const std::string answers = Exchange(get + get + get + get + get);
    int count = 0;
    for (std::size_t at = 0; (at = answers.find("HTTP/1.1 200", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 3) << "the third answer closes the connection";

    const std::string fits(1000, 'a');
    // Exactly 1000 bytes are accepted, and one more gives 413.
    EXPECT_EQ(http::Client::Post({"127.0.0.1", port_, "/in", {}}, fits, "text/plain").body, "1000");
    EXPECT_EQ(http::Client::Post({"127.0.0.1", port_, "/in", {}}, fits + "a", "text/plain").status,
              413);
    // 3e9 is hexadecimal for 1001, one byte over the cap. Chunked transfer announces no total, so
    // the server has to count while it reads.
    const std::string chunked = Exchange(
        "POST /in HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" +
        std::string(1001, 'b') + "\r\n0\r\n\r\n");
    // An error reply and a bare close both satisfy this; what matters is that the handler's 200 is
    // not sent.
    EXPECT_EQ(chunked.find("200"), std::string::npos) << "a body without a length is capped too";
    EXPECT_TRUE(Refused("body too large"));
}

}  // namespace
