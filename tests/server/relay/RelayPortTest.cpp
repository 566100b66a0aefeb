// A relay on port 0 takes a port no other socket holds, even where another relay of the same user
// shares out its ports (SO_REUSEPORT) on every ephemeral port but one: a shared bind of port 0
// may be given one of those, and the kernel would then spread the clients of both relays over the
// sockets of both. The test runs in a network namespace of its own with twenty ephemeral ports,
// so that the other relay's sockets can cover them; where no namespace can be made it is skipped.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "server/relay/RelayServer.h"
#include "tests/support/RawUdp.h"

namespace {

constexpr int kLowPort = 40000;
constexpr int kHighPort = 40019;
constexpr int kFreePort = 40007;

struct Outcome {
    std::string skipped;  // why no namespace could be made
    std::string failed;   // the namespace could not be set up
    bool started = false;
    int port = 0;
};

// Moves the calling thread (and the threads it starts) into a new network namespace with
// loopback up and the ephemeral ports kLowPort..kHighPort.
void EnterOwnNetwork(Outcome& outcome) {
    if (::unshare(CLONE_NEWNET) != 0) {
        outcome.skipped = std::string("no network namespace: ") + std::strerror(errno);
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
    ::close(fd);
    std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range << kLowPort << ' ' << kHighPort;
    range.close();
    if (!up || !range) outcome.failed = "loopback or the ephemeral ports could not be set";
}

// The other relay: a shared socket of the link's kind on every ephemeral port but kFreePort.
std::vector<int> HoldSharedPorts(const std::string& link) {
    const bool tcp = link == "tcp";
    std::vector<int> held;
    for (int port = kLowPort; port <= kHighPort; ++port) {
        if (port == kFreePort) continue;
        const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        const sockaddr_in at = rawudp::Loopback("127.0.0.1", port);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << port;
        if (tcp) ::listen(fd, 4);
        held.push_back(fd);
    }
    return held;
}

class RelayPortTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RelayPortTest, PortZeroNeverJoinsAnotherRelaysSharedPort) {
    Outcome outcome;
    std::thread inside([&] {
        EnterOwnNetwork(outcome);
        if (!outcome.skipped.empty() || !outcome.failed.empty()) return;
        const std::vector<int> held = HoldSharedPorts(GetParam());
        engine::Log log;
        log.SetEcho(false);
        relay::RelayOptions options;
        options.link = GetParam();
        options.port = 0;
        options.httpPort = -1;
        options.bindAddress = "127.0.0.1";
        options.authenticationKey = "test key";
        options.linkLoops = 2;
        relay::RelayServer relay(options, log);
        outcome.started = relay.Start();
        outcome.port = relay.Port();
        relay.Stop();
        for (int fd : held) ::close(fd);
    });
    inside.join();
    if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
    ASSERT_EQ(outcome.failed, "");
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.port, kFreePort);
}

INSTANTIATE_TEST_SUITE_P(Links, RelayPortTest, ::testing::Values("enet", "tcp"),
                         [](const auto& info) { return info.param; });

}  // namespace
