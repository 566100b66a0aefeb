// The networking library on top of its transports: 32-byte messages host to client batched by
// the library against one transport packet per message and against raw ENet carrying the same
// bytes; and the host's cost of one frame of state sync for 300 objects with one dirty variable.
// Sender and receiver run on this thread, so the CPU time of an iteration is both sides' work;
// per_message divides it by the 64 messages of the frame.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/net/Batcher.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Identity.h"
#include "platform/net/Manager.h"
#include "platform/net/MessageId.h"
#include "platform/net/Network.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"
#include "bench/RawEnetPair.h"

namespace {

constexpr int kBurst = 64;
constexpr size_t kMessage = 32;
constexpr uint16_t kBenchMessage = net::kFirstUserMessage;

class Counter : public net::Behaviour {
public:
    net::Synced<int> value{this, 0};
};

// One copy of the game with a plain manager, an empty "Lobby" and a networked template.
struct Copy {
    engine::Engine engine{std::make_unique<engine::FixedClock>()};
    engine::Ref<net::Manager> manager;

    Copy() {
        engine.log().SetEcho(false);
        engine.RegisterTemplate({"Player", 1, [](engine::Node& root) { root.AddComponent<net::Identity>(); }});
        engine.RegisterTemplate({"Counter", 2, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<Counter>();
                                 }});
        engine.RegisterScene("Title", [](engine::Engine&) {});
        engine.RegisterScene("Lobby", [](engine::Engine&) {});
        engine.LoadSceneNow("Title");
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        engine.KeepAcrossScenes(root);
        manager = &root.AddComponent<net::Manager>();
        manager->onlineScene = "Lobby";
        manager->playerTemplate = "Player";
    }
    net::Network& network() {
        engine::Engine::Scope scope(engine);
        return net::Network::Current();
    }
};

struct Linked {
    Copy host, join;
    int received = 0;

    void Start(net::Transport& hostTransport, net::Transport& joinTransport, const std::function<void()>& aim) {
        host.manager->transport = &hostTransport;
        join.manager->transport = &joinTransport;
        join.manager->networkAddress = "127.0.0.1";
        {
            engine::Engine::Scope scope(host.engine);
            host.manager->StartHost();
        }
        host.engine.RunFor(2);
        aim();
        {
            engine::Engine::Scope scope(join.engine);
            join.manager->StartClient();
        }
        join.network().client().RegisterHandler(kBenchMessage, [this](net::Reader& r) {
            benchmark::DoNotOptimize(r.ReadSpan(r.Remaining()).data());
            ++received;
        });
        for (int frame = 0; frame < 100000; ++frame) {
            host.engine.Step();
            join.engine.Step();
            if (join.network().client().localPlayer) return;
        }
        throw std::runtime_error("benchmark copies did not connect");
    }
};

engine::Log& QuietLog() {
    static engine::Log log;  // benchmark-local; no game state
    log.SetEcho(false);
    return log;
}

// Items are messages; per_message is the CPU time of one of them, sender and receiver together.
void PerMessage(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["per_message"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBurst), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Few connection slots for ENet, which visits every slot on each service.
void FewSlots(net::Transport& t) {
    if (auto* udp = dynamic_cast<net::ReliableUdpTransport*>(&t)) udp->maxConnections = 8;
}

// 64 messages of 32 bytes a frame through the library: one packet a frame.
template <typename T>
void BM_LibraryBatchedMessages(benchmark::State& state) {
    T hostTransport(QuietLog()), joinTransport(QuietLog());
    hostTransport.port = 0;
    FewSlots(hostTransport);
    Linked link;
    link.Start(hostTransport, joinTransport, [&] { joinTransport.port = hostTransport.ServerPort(); });
    net::Server& server = link.host.network().server();
    const std::vector<std::byte> message(kMessage, std::byte{7});
    for (auto _ : state) {
        link.received = 0;
        {
            engine::Engine::Scope scope(link.host.engine);
            for (int i = 0; i < kBurst; ++i) server.SendToReady(kBenchMessage, message, net::kReliable, false);
        }
        // One frame on each copy; the host reads the acknowledgements in its next frame.
        link.host.engine.Step();
        while (link.received < kBurst) link.join.engine.Step();
    }
    PerMessage(state);
}

// What 64 messages a frame cost without batching: each one in its own transport packet on the
// wire, that is its own send and its own flush (its own datagram for ENet, its own write for
// TCP). Flushing once after 64 sends would let ENet pack them into shared datagrams and the TCP
// transport join them into one write, which is batching again, only done by the transport.
template <typename T>
void BM_OnePacketPerMessage(benchmark::State& state) {
    T server(QuietLog()), client(QuietLog());
    server.port = 0;
    FewSlots(server);
    int connection = 0, received = 0;
    bool connected = false;
    server.OnServerConnected = [&](int id) { connection = id; };
    client.OnClientConnected = [&] { connected = true; };
    client.OnClientDataReceived = [&](std::span<const std::byte> data, int) {
        benchmark::DoNotOptimize(data.data());
        ++received;
    };
    server.ServerStart();
    client.port = server.ServerPort();
    client.ClientConnect("127.0.0.1");
    for (int i = 0; i < 100000 && !(connected && connection); ++i) {
        server.ServerEarlyUpdate();
        client.ClientEarlyUpdate();
        server.ServerLateUpdate();
        client.ClientLateUpdate();
    }
    const std::vector<std::byte> message(kMessage, std::byte{7});
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < kBurst; ++i) {
            server.ServerSend(connection, message, net::kReliable);
            server.ServerLateUpdate();
        }
        while (received < kBurst) {
            client.ClientEarlyUpdate();
            server.ServerEarlyUpdate();
            client.ClientLateUpdate();
        }
    }
    PerMessage(state);
}

// Raw ENet carrying the library's packet (the same bytes) once a frame: the library's overhead.
void BM_RawEnetSameBytes(benchmark::State& state) {
    net::Batcher batch(net::kMaxReliableMessage);
    const std::vector<std::byte> message(kMessage, std::byte{7});
    for (int i = 0; i < kBurst; ++i) batch.Add(kBenchMessage, message);
    std::vector<std::byte> packet;
    batch.Flush([&](std::span<const std::byte> p) { packet.assign(p.begin(), p.end()); });

    RawEnetPair enet;
    for (auto _ : state) {
        enet_peer_send(enet.toClient, 0,
                       enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(enet.server);
        enet.Receive(1);
    }
    PerMessage(state);
}

// The host's state step for 300 spawned objects with one dirty variable each, to one client.
void BM_StateSync300Objects(benchmark::State& state) {
    auto memory = std::make_shared<net::MemoryNetwork>();
    net::MemoryTransport hostTransport(QuietLog(), memory), joinTransport(QuietLog(), memory);
    hostTransport.address = "127.0.0.1";
    Linked link;
    link.Start(hostTransport, joinTransport, [] {});
    std::vector<Counter*> counters;
    {
        engine::Engine::Scope scope(link.host.engine);
        for (int i = 0; i < 300; ++i) {
            engine::Node& n = link.host.engine.Create(*link.host.engine.FindTemplate("Counter"), Vector3{});
            net::Network::Current().server().Spawn(n);
            counters.push_back(n.Get<Counter>());
        }
    }
    link.host.engine.Step();
    link.join.engine.Step();
    net::Server& server = link.host.network().server();
    int value = 0;
    for (auto _ : state) {
        engine::Engine::Scope scope(link.host.engine);
        ++value;
        for (Counter* c : counters) c->value = value;
        server.SendState();
        server.Flush();
        state.PauseTiming();
        link.join.engine.Step();  // keeps the client's inbox from growing
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}

}  // namespace

BENCHMARK(BM_LibraryBatchedMessages<net::ReliableUdpTransport>);
BENCHMARK(BM_OnePacketPerMessage<net::ReliableUdpTransport>);
BENCHMARK(BM_LibraryBatchedMessages<net::TcpTransport>);
BENCHMARK(BM_OnePacketPerMessage<net::TcpTransport>);
BENCHMARK(BM_RawEnetSameBytes);
BENCHMARK(BM_StateSync300Objects);

BENCHMARK_MAIN();
