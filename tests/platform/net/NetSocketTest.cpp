// The same host-and-join round trip over real sockets on loopback: TCP and reliable UDP (ENet).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NetTestObjects.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"

namespace nettest {
namespace {

// Holds both ends of one socket connection. The log comes first because the transports are built
// with it and must be destroyed before it.
template <typename T>
struct SocketPair {
    engine::Log log;
    T hostTransport{log};
    T joinTransport{log};
    SocketPair() {
        log.SetEcho(false);
        hostTransport.port = 0;  // an ephemeral port, read back once the server runs
    }
    // Call this only once the host's server is running; before that the system has not yet chosen
    // a port.
    void PointClientAtServer() { joinTransport.port = hostTransport.ServerPort(); }
};

// Unlike TwoCopies, this fixture waits by the clock and not by a number of frames, because sockets
// deliver in real time.
template <typename T>
class OverSockets : public ::testing::Test {
protected:
    SocketPair<T> sockets;  // declared first: outlives the copies, whose managers stop it
    Copy host{"host"};
    Copy join{"join"};

    // Steps both copies until done, for at most five seconds of real time.
    bool StepUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            host.engine.Step();
            join.engine.Step();
            std::this_thread::yield();
        }
        // The last round may have met the condition just as the time ran out, so it is checked
        // once more.
        return done();
    }
    // Makes the copy's engine the current one while f runs, so that code asking for the current
    // network gets this copy's.
    void In(Copy& copy, const std::function<void()>& f) {
        engine::Engine::Scope scope(copy.engine);
        f();
    }
    // The first player object that is not the copy's own, or null while none has spawned.
    TestPlayer* Other(Copy& copy) {
        for (TestPlayer* p : copy.All<TestPlayer>())
            if (p != copy.LocalPlayer()) return p;
        return nullptr;
    }
};

using Transports = ::testing::Types<net::TcpTransport, net::ReliableUdpTransport>;
TYPED_TEST_SUITE(OverSockets, Transports);

TYPED_TEST(OverSockets, ConnectSpawnCommandAndClientCall) {
    // The fixture is a template, so its members are reached through this.
    auto& host = this->host;
    auto& join = this->join;
    host.manager->transport = &this->sockets.hostTransport;
    join.manager->transport = &this->sockets.joinTransport;
    join.manager->networkAddress = "127.0.0.1";
    this->In(host, [&] { host.manager->StartHost(); });
    // StartHost does not finish the scene load at once; the port is read only after the lobby is
    // up.
    ASSERT_TRUE(this->StepUntil([&] { return host.engine.ActiveSceneName() == "Lobby"; }));
    ASSERT_NE(this->sockets.hostTransport.ServerPort(), 0);
    this->sockets.PointClientAtServer();
    this->In(join, [&] { join.manager->StartClient(); });

    ASSERT_TRUE(this->StepUntil([&] {
        return join.LocalPlayer() && this->Other(join) && host.template All<TestPlayer>().size() == 2;
    })) << "spawned on both copies";
    EXPECT_EQ(join.LocalPlayer()->score.Get(), 7) << "with its full state";

    this->In(join, [&] { join.LocalPlayer()->template SendCommand<&TestPlayer::CmdAdd>(3, "tcp or udp"); });
    // The score starts at 7 from the server-start hook, and the command adds 3.
    ASSERT_TRUE(this->StepUntil([&] { return join.LocalPlayer()->score.Get() == 10; }))
        << "the command ran on the host and its delta came back";

    // The send itself runs no body, so the host's own copy is waited for as well.
    this->In(host, [&] { host.LocalPlayer()->template SendClientCall<&TestPlayer::RpcShow>(Vector3{4, 5, 6}, true); });
    ASSERT_TRUE(this->StepUntil([&] {
        return this->Other(join)->shown.size() == 1 && host.LocalPlayer()->shown.size() == 1;
    }));
    EXPECT_EQ(this->Other(join)->shown[0], (Vector3{4, 5, 6}));

    this->In(join, [&] { join.manager->StopClient(); });
    ASSERT_TRUE(this->StepUntil([&] { return host.template All<TestPlayer>().size() == 1; }))
        << "the host sees the client leave";
}

}  // namespace
}  // namespace nettest
