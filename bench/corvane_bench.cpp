// What the relay transport adds to each payload: framing a SendData on send and reading a GetData
// on receipt, against the same bytes through the bare inner transport. The inner transport is the
// in-process one, so the figures are the relay transport's own work plus a constant.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/net/transports/MemoryTransport.h"
#include "relay/CorvaneTransport.h"
#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"

namespace {

// A relay transport linked to an in-process "relay" that the benchmark drives by hand.
struct Rig {
    engine::Log quiet;
    // Both transports are built on this one network object, which is how the inner client finds
    // the relay under the name "localhost". It is declared ahead of them because their
    // initialisers use it.
    std::shared_ptr<net::MemoryNetwork> network = std::make_shared<net::MemoryNetwork>();
    net::MemoryTransport relay{quiet, network};
    std::shared_ptr<net::MemoryTransport> inner = std::make_shared<net::MemoryTransport>(quiet, network);
    engine::Engine engine{std::make_unique<engine::FixedClock>()};
    // Stays null in the bare case, and Pump picks its path by that. The node created in the
    // constructor holds the component, so this is only a borrowed pointer.
    CorvaneTransport* transport = nullptr;
    int link = 0;
    // Counts bytes in both directions, since the relay's handler and the client's handler add to
    // the same total. In a relayed send the relay sees framed messages, so the total is more than
    // the payload alone.
    size_t received = 0;

    explicit Rig(bool relayed) {
        quiet.SetEcho(false);
        engine.log().SetEcho(false);
        relay.OnServerConnected = [this](int id) { link = id; };
        relay.OnServerDataReceived = [this](int, net::Transport::Bytes data, int) { received += data.size(); };
        relay.ServerStart();
        engine::Engine::Scope scope(engine);
        if (relayed) {
            engine::Node& root = engine.CreateNode("Root");
            // The node is inactive while the component is added, so the inner transport and the
            // address are already set when activation starts it.
            root.SetActive(false);
            transport = &root.AddComponent<CorvaneTransport>();
            transport->clientToServerTransport = inner;
            transport->serverIP = "localhost";
            root.SetActive(true);
            transport->OnClientDataReceived = [this](net::Transport::Bytes data, int) { received += data.size(); };
            // Joined, so that GetData reaches the library.
            for (int i = 0; i < 10 && !transport->Available(); ++i) Pump();
            transport->ClientConnect("ABCDE");
        } else {
            inner->OnClientDataReceived = [this](net::Transport::Bytes data, int) { received += data.size(); };
            inner->ClientConnect("localhost");
        }
        // The link id must have arrived through OnServerConnected before Receive sends to it, so
        // the connection gets these frames to settle outside the measured time.
        Pump();
        Pump();
    }

    // One frame by hand, as nothing here steps the engine: the relay reads, the client side reads
    // and then sends, and the relay sends last. In the relayed case the inner transport is not
    // ticked here, because that is left to the relay transport wrapped around it.
    void Pump() {
        relay.ServerEarlyUpdate();
        if (transport) {
            transport->ClientEarlyUpdate();
            transport->ClientLateUpdate();
        } else {
            inner->ClientEarlyUpdate();
            inner->ClientLateUpdate();
        }
        relay.ServerLateUpdate();
    }
};

std::vector<std::byte> GetData(const std::vector<std::byte>& payload) {
    // The 16 spare bytes hold what is written around the payload, and the resize below cuts the
    // buffer to what was used. A 32-byte payload starts with a 48-byte buffer.
    std::vector<std::byte> message(payload.size() + 16);
    int32_t position = 0;
    CRVTools::WriteByte(message, position, static_cast<uint8_t>(OpCodes::GetData));
    CRVTools::WriteBytes(message, position, payload);
    CRVTools::WriteInt(message, position, 1);
    message.resize(static_cast<size_t>(position));
    return message;
}

constexpr int kBatch = 64;  // messages per frame

void Send(benchmark::State& state, bool relayed) {
    Rig rig(relayed);
    engine::Engine::Scope scope(rig.engine);
    const std::vector<std::byte> payload(static_cast<size_t>(state.range(0)), std::byte{1});
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            if (relayed)
                rig.transport->ClientSend(payload, 0);
            else
                rig.inner->ClientSend(payload, 0);
        }
        // The pump is timed too, so each message carries 1/64 of a frame's cost, and the queues
        // are emptied before the next batch.
        rig.Pump();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    benchmark::DoNotOptimize(rig.received);
}

void Receive(benchmark::State& state, bool relayed) {
    Rig rig(relayed);
    engine::Engine::Scope scope(rig.engine);
    const std::vector<std::byte> payload(static_cast<size_t>(state.range(0)), std::byte{1});
    // Framed once before the timed loop, so the relayed figure holds the reading of the frame but
    // not its writing.
    const std::vector<std::byte> message = relayed ? GetData(payload) : payload;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) rig.relay.ServerSend(rig.link, message, 0);
        rig.Pump();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    benchmark::DoNotOptimize(rig.received);
}

void BM_SendData_Relayed(benchmark::State& s) { Send(s, true); }
void BM_SendData_Bare(benchmark::State& s) { Send(s, false); }
void BM_GetData_Relayed(benchmark::State& s) { Receive(s, true); }
void BM_GetData_Bare(benchmark::State& s) { Receive(s, false); }

BENCHMARK(BM_SendData_Relayed)->Arg(32)->Arg(1024);
BENCHMARK(BM_SendData_Bare)->Arg(32)->Arg(1024);
BENCHMARK(BM_GetData_Relayed)->Arg(32)->Arg(1024);
BENCHMARK(BM_GetData_Bare)->Arg(32)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
