/*
 * Runs a table of texts through the parser, comparing the parts of accepted ones and expecting the
 * others to give no value at all, then prints two addresses built by hand.
 */
#include <gtest/gtest.h>

#include "platform/net/Uri.h"

namespace {

TEST(Uri, ParsesAndPrintsSchemeHostAndPort) {
    struct Case {
        const char* text;
        bool valid;
        const char* scheme;
        const char* host;
        uint16_t port;
    };
    // A missing port reads as 0, while a written port of 0 is refused, as is 70000, which exceeds
    // 65535. The host may be empty but the scheme may not; letter case is kept and a trailing
    // slash is dropped.
    const Case cases[] = {
        {"tcp4://relay.example:7777", true, "tcp4", "relay.example", 7777},
        {"enet://127.0.0.1", true, "enet", "127.0.0.1", 0},
        {"CRV://ABCDE/", true, "CRV", "ABCDE", 0},
        {"CRV://", true, "CRV", "", 0},
        {"relay.example:7777", false, "", "", 0},
        {"://host", false, "", "", 0},
        {"tcp4://host:0", false, "", "", 0},
        {"tcp4://host:70000", false, "", "", 0},
        {"tcp4://host:77x", false, "", "", 0},
    };
    for (const auto& c : cases) {
        const auto uri = net::Uri::Parse(c.text);
        ASSERT_EQ(uri.has_value(), c.valid) << c.text;
        if (!uri) continue;
        EXPECT_EQ(uri->scheme, c.scheme) << c.text;
        EXPECT_EQ(uri->host, c.host) << c.text;
        EXPECT_EQ(uri->port, c.port) << c.text;
    }
    EXPECT_EQ((net::Uri{"tcp4", "relay.example", 7777}).ToString(), "tcp4://relay.example:7777");
    // Port 0 stands for no port, so printing leaves it out.
    EXPECT_EQ((net::Uri{"CRV", "ABCDE", 0}).ToString(), "CRV://ABCDE");
}

}  // namespace
