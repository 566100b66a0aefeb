// Host-to-client messages through each transport on loopback, one send per message (no batching),
// against raw ENet doing the same work without our wrapper. Each iteration is one frame: the
// host sends a burst, flushes once, and both sides are serviced without waiting until the whole
// burst is in, so the figures are CPU per message, loopback round trips included. The one flush
// lets ENet pack the burst into a few datagrams (and TCP into one write): these figures are the
// transports' own cost per message; one datagram per message is measured in net_sync_bench.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"
#include "bench/RawEnetPair.h"

namespace {

constexpr int kBurst = 64;

struct Pair {
    std::unique_ptr<net::Transport> server, client;
    int connectionId = 0;
    int received = 0;
};

void Connect(Pair& pair, const std::function<void()>& aim) {
    pair.server->OnServerConnected = [&pair](int id) { pair.connectionId = id; };
    bool connected = false;
    pair.client->OnClientConnected = [&connected] { connected = true; };
    pair.client->OnClientDataReceived = [&pair](std::span<const std::byte> data, int) {
        benchmark::DoNotOptimize(data.data());
        ++pair.received;
    };
    pair.server->ServerStart();
    aim();
    pair.client->ClientConnect("127.0.0.1");
    for (int frame = 0; frame < 100000 && !(connected && pair.connectionId != 0); ++frame) {
        pair.server->ServerEarlyUpdate();
        pair.client->ClientEarlyUpdate();
        pair.server->ServerLateUpdate();
        pair.client->ClientLateUpdate();
    }
    if (!connected || pair.connectionId == 0) throw std::runtime_error("benchmark link did not come up");
}

void RunBursts(benchmark::State& state, Pair& pair) {
    const std::vector<std::byte> message(static_cast<size_t>(state.range(0)), std::byte{7});
    for (auto _ : state) {
        pair.received = 0;
        for (int i = 0; i < kBurst; ++i) pair.server->ServerSend(pair.connectionId, message, net::kReliable);
        pair.server->ServerLateUpdate();
        while (pair.received < kBurst) {
            pair.client->ClientEarlyUpdate();
            pair.server->ServerEarlyUpdate();  // acknowledgements, for ENet
            pair.client->ClientLateUpdate();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * kBurst * state.range(0));
}

engine::Log& QuietLog() {
    static engine::Log log;  // benchmark-local; no game state
    log.SetEcho(false);
    return log;
}

void BM_MemoryHostToClient(benchmark::State& state) {
    auto network = std::make_shared<net::MemoryNetwork>();
    Pair pair;
    auto server = std::make_unique<net::MemoryTransport>(QuietLog(), network);
    server->address = "127.0.0.1";
    pair.server = std::move(server);
    pair.client = std::make_unique<net::MemoryTransport>(QuietLog(), network);
    Connect(pair, [] {});
    RunBursts(state, pair);
}

void BM_TcpHostToClient(benchmark::State& state) {
    Pair pair;
    auto server = std::make_unique<net::TcpTransport>(QuietLog());
    auto client = std::make_unique<net::TcpTransport>(QuietLog());
    server->port = 0;
    auto* s = server.get();
    auto* c = client.get();
    pair.server = std::move(server);
    pair.client = std::move(client);
    Connect(pair, [s, c] { c->port = s->ServerPort(); });
    RunBursts(state, pair);
}

// Second argument: the server's connection slots. ENet visits every slot on each service, so
// the 4095 default of a relay costs more per frame than the 8 slots of the raw baseline.
void BM_ReliableUdpHostToClient(benchmark::State& state) {
    Pair pair;
    auto server = std::make_unique<net::ReliableUdpTransport>(QuietLog());
    auto client = std::make_unique<net::ReliableUdpTransport>(QuietLog());
    server->port = 0;
    server->maxConnections = static_cast<int>(state.range(1));
    auto* s = server.get();
    auto* c = client.get();
    pair.server = std::move(server);
    pair.client = std::move(client);
    Connect(pair, [s, c] { c->port = s->ServerPort(); });
    RunBursts(state, pair);
}

// The same bursts with ENet alone: what our wrapper costs on top of it.
void BM_RawEnetHostToClient(benchmark::State& state) {
    RawEnetPair enet;
    const std::vector<std::byte> message(static_cast<size_t>(state.range(0)), std::byte{7});
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i)
            enet_peer_send(enet.toClient, 0,
                           enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(enet.server);
        enet.Receive(kBurst);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * kBurst * state.range(0));
}

// The kernel's share alone: one datagram of a relayed 32-byte message's size sent from one socket
// and read by the socket it went to, over this many receiving sockets in turn (a relay sends to
// every link's address from its one socket). A relayed message costs the relay four of these
// halves: its data in and out, and an acknowledgement each way.
void BM_LoopbackDatagram(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto open = [] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind a loopback socket");
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        return std::pair{fd, address};
    };
    const int sender = open().first;
    std::vector<std::pair<int, sockaddr_in>> receivers;
    for (size_t i = 0; i < count; ++i) receivers.push_back(open());
    std::byte datagram[44] = {};
    size_t next = 0;
    for (auto _ : state) {
        const auto& [fd, address] = receivers[next];
        next = next + 1 == count ? 0 : next + 1;
        if (::sendto(sender, datagram, sizeof datagram, 0,
                     reinterpret_cast<const sockaddr*>(&address),
                     sizeof address) != sizeof datagram ||
            ::recv(fd, datagram, sizeof datagram, 0) != sizeof datagram) {
            state.SkipWithError("a datagram was lost on loopback");
            break;
        }
    }
    ::close(sender);
    for (const auto& receiver : receivers) ::close(receiver.first);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_LoopbackDatagram)->Arg(1)->Arg(1250);
BENCHMARK(BM_MemoryHostToClient)->Arg(32)->Arg(1024);
BENCHMARK(BM_TcpHostToClient)->Arg(32)->Arg(1024);
BENCHMARK(BM_ReliableUdpHostToClient)->Args({32, 8})->Args({1024, 8})->Args({32, 4095})->Args({1024, 4095});
BENCHMARK(BM_RawEnetHostToClient)->Arg(32)->Arg(1024);

BENCHMARK_MAIN();
