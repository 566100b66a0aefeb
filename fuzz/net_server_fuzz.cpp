// Fuzz target: arbitrary packets from a client to a running host. The host must never crash,
// hang or leak; it may only drop the packet and disconnect its sender.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomManager.h"
#include "platform/net/RoomPlayer.h"
#include "platform/net/TransformSync.h"
#include "platform/net/transports/MemoryTransport.h"

namespace {

// Gives the host something for hostile packets to aim at: a synced field, a command and a client
// call whose arguments cover several decoded types. The bodies do nothing, so only decoding and
// dispatch are exercised.
class FuzzPlayer : public net::Behaviour {
public:
    net::Synced<int> score{this, 0};
    void CmdMove(Vector3 to, std::string label, bool flag) { (void)to, (void)label, (void)flag; }
    void RpcShow(Vector2Int cell) { (void)cell; }
};
NET_COMMAND(FuzzPlayer, CmdMove);
NET_CLIENT_CALL(FuzzPlayer, RpcShow);

// Member order matters: the log and memory network come before the transports built on them, and
// the engine comes after, so it is destroyed while the transport its manager points at still
// exists.
struct Host {
    engine::Log transportLog;
    std::shared_ptr<net::MemoryNetwork> memory = std::make_shared<net::MemoryNetwork>();
    net::MemoryTransport serverTransport{transportLog, memory};
    net::MemoryTransport peer{transportLog, memory};
    engine::Engine engine{std::make_unique<engine::FixedClock>()};
    bool connected = false;

    Host() {
        transportLog.SetEcho(false);
        engine.log().SetEcho(false);
        engine.RegisterTemplate({"Player", 1, [](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     root.AddComponent<net::RoomPlayer>();
                                     root.AddComponent<FuzzPlayer>();
                                     root.AddComponent<net::TransformSync>();
                                 }});
        engine.RegisterScene("Lobby", [](engine::Engine&) {});
        engine.LoadSceneNow("Lobby");
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        engine.KeepAcrossScenes(root);
        auto& manager = root.AddComponent<net::RoomManager>();
        manager.roomPlayerTemplate = "Player";
        manager.transport = &serverTransport;
        manager.StartHost();
        // Set before the first ClientConnect, so no change of connection state is missed.
        peer.OnClientConnected = [this] { connected = true; };
        peer.OnClientDisconnected = [this] { connected = false; };
        engine.RunFor(2);
    }

    // The host steps before the peer, so the peer's updates run after the host has had its turn.
    void Pump() {
        engine.Step();
        peer.ClientEarlyUpdate();
        peer.ClientLateUpdate();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One host serves the whole run, so state left by earlier inputs carries into later ones.
    static Host host;
    if (!host.connected) {
        host.peer.ClientConnect("localhost");
        // A host that drops its peer after a bad packet is expected, so reconnect here; five pumps
        // at most keep a refused connection from hanging the run.
        for (int i = 0; i < 5 && !host.connected; ++i) host.Pump();
    }
    if (size == 0 || size > net::kMaxReliableMessage) return 0;
    host.peer.ClientSend(std::span(reinterpret_cast<const std::byte*>(data), size), net::kReliable);
    // The second pump lets work left over from the first, such as a disconnect, play out before
    // the next input.
    host.Pump();
    host.Pump();
    return 0;
}
