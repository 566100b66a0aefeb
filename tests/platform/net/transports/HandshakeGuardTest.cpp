// Half-open handshakes against an ENet server transport, from plain sockets of many addresses:
// how many it answers, how often, and that unfinished ones give their place back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "platform/net/transports/ReliableUdpTransport.h"
#include "tests/support/RawUdp.h"

namespace {

TEST(HandshakeGuard, HalfOpenHandshakesAreBoundedInTotalAnsweredOnceAndExpire) {
    engine::Log log;
    log.SetEcho(false);
    log.StartCapture();
    net::ReliableUdpTransport server{log};
    server.port = 0;
    server.maxConnections = 16;  // a quarter of the slots may be half-open: 4
    server.ServerStart();
    ASSERT_NE(server.ServerPort(), 0);
    const auto connect = rawudp::CaptureConnect();
    ASSERT_GE(connect.size(), 48u) << "no CONNECT caught";

    // Eight strangers, each on an address of its own, so only the total bound applies.
    std::vector<int> strangers;
    std::vector<int> answers(8, 0);
    for (int i = 0; i < 8; ++i)
        strangers.push_back(rawudp::Socket(("127.0.1." + std::to_string(i + 1)).c_str()));
    auto serveFor = [&](double seconds, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            server.ServerEarlyUpdate();
            server.ServerLateUpdate();
            server.WaitForEvents(1);
            for (size_t i = 0; i < strangers.size(); ++i) rawudp::Drain(strangers[i], &answers[i]);
            if (done && done()) return true;
        }
        return false;
    };
    auto answered = [&] { return std::count_if(answers.begin(), answers.end(), [](int n) { return n > 0; }); };

    for (int fd : strangers) rawudp::SendTo(fd, connect, server.ServerPort());
    // Long enough for ENet's first two resends (0.5 s and 1.5 s), short of the 2 s expiry.
    serveFor(1.8, nullptr);
    EXPECT_EQ(answered(), 4);
    for (int n : answers) EXPECT_LE(n, 1) << "an answer was resent";
    EXPECT_TRUE(log.Contains("ENet handshakes: refused"));

    // Once the unfinished ones have expired, their places take new handshakes again.
    std::fill(answers.begin(), answers.end(), 0);
    auto nextRound = std::chrono::steady_clock::now();
    EXPECT_TRUE(serveFor(5, [&] {
        if (std::chrono::steady_clock::now() >= nextRound) {
            for (int fd : strangers) rawudp::SendTo(fd, connect, server.ServerPort());
            nextRound += std::chrono::milliseconds(200);
        }
        return answered() > 0;
    }));
    EXPECT_LE(answered(), 4);
    for (int fd : strangers) ::close(fd);
}

}  // namespace
