// The relay tried as a stranger would try it on loopback: links that never answer the key,
// links that pile up messages before it, wrong keys next to right ones from one address.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/server/relay/RelayFixture.h"

namespace {

using relaytest::kKey;
using relaytest::PumpUntil;
using relaytest::RelayTestClient;

class RelayLimitsTest : public relaytest::RelayTest {
protected:
    int LogLinesWith(const std::string& text) const {
        const auto lines = log_.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.text.find(text) != std::string::npos;
        }));
    }
};

TEST_P(RelayLimitsTest, KeylessLinksAreClosedAtTheDeadlineHeartbeatsOrNot) {
    StartRelay([](relay::RelayOptions& o) {
        o.maxLinks = 5;
        o.authDeadlineSeconds = 0.5;
    });
    std::vector<RelayTestClient*> keyless;
    for (int i = 0; i < 5; ++i) {
        auto& c = NewClient();
        Expect(c, OpCodes::AuthenticationRequest);
        keyless.push_back(&c);
    }
    // Heartbeats before the key are no sign of life; every key-less link goes at its deadline.
    EXPECT_TRUE(Until(
        [&] {
            for (auto* c : keyless)
                if (!c->disconnected) c->Heartbeat();
            return std::all_of(keyless.begin(), keyless.end(),
                               [](auto* c) { return c->disconnected; });
        },
        5));
    auto& late = Linked();  // the places are free again
    EXPECT_FALSE(late.disconnected);
    EXPECT_EQ(LogLinesWith("no key in time"), 1) << "one line, the rest counted";
}

TEST_P(RelayLimitsTest, WhatKeylessLinksHoldIsCappedOverAllLinks) {
    StartRelay([](relay::RelayOptions& o) { o.maxPendingBytesTotal = 150'000; });
    const std::vector<std::byte> big(32'000, std::byte{3});
    std::vector<RelayTestClient*> keyless;
    for (int i = 0; i < 3; ++i) {
        auto& c = NewClient();
        Expect(c, OpCodes::AuthenticationRequest);
        keyless.push_back(&c);
    }
    // Each link stays inside its own cap; the third one's bytes pass the cap of all of them.
    for (auto* c : keyless) {
        c->SendData(big, 0, 0);
        c->SendData(big, 0, 0);
    }
    auto closed = [&] {
        return std::count_if(keyless.begin(), keyless.end(), [](auto* c) { return c->disconnected; });
    };
    EXPECT_TRUE(Until([&] { return closed() >= 1; }));
    auto& keyed = Linked();  // a probe: the relay has handled everything sent before it
    EXPECT_FALSE(keyed.disconnected);
    EXPECT_EQ(closed(), 1);
    EXPECT_EQ(LogLinesWith("hold too much before authentication"), 1);
}

TEST_P(RelayLimitsTest, WrongKeysNeverHoldBackARightKeyFromTheSameAddress) {
    std::vector<RelayTestClient*> guessers;
    auto guess = [&] {
        auto& g = NewClient();
        guessers.push_back(&g);
    };
    auto answerWrong = [&] {
        for (auto* g : guessers) g->Pump();  // made after the wait below took its list
        for (auto* g : guessers)
            if (g->Take(OpCodes::AuthenticationRequest)) g->Authenticate("guessed hay key");
    };
    // A guesser on the same address sends a wrong key every 100 ms, before and during the join.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto nextGuess = std::chrono::steady_clock::now();
    Until([&] {
        if (std::chrono::steady_clock::now() >= nextGuess) {
            guess();
            nextGuess += std::chrono::milliseconds(100);
        }
        answerWrong();
        return std::chrono::steady_clock::now() >= end;
    });
    auto& player = NewClient();
    nextGuess = std::chrono::steady_clock::now();
    const bool in = Until(
        [&] {
            if (std::chrono::steady_clock::now() >= nextGuess) {
                guess();
                nextGuess += std::chrono::milliseconds(100);
            }
            answerWrong();
            if (player.Take(OpCodes::AuthenticationRequest)) player.Authenticate(kKey);
            return player.Has(OpCodes::Authenticated);
        },
        1.5);
    EXPECT_TRUE(in) << "the right key waited behind wrong ones";
    for (auto* g : guessers) EXPECT_FALSE(g->Has(OpCodes::Authenticated));
    EXPECT_FALSE(log_.Contains("guessed hay key"));
    EXPECT_FALSE(log_.Contains(kKey));
}

INSTANTIATE_TEST_SUITE_P(Links, RelayLimitsTest, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
