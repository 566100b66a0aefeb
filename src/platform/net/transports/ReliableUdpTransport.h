// platform/net/transports/ReliableUdpTransport.h — links over UDP through ENet, IPv4.
// Library channel 0 rides ENet channel 0 (reliable, ordered); channel 1 rides ENet channel 1
// (unsequenced: neither ordered nor resent).
//
// No threads: each early hook services the ENet host once without waiting and drains the events
// it queued; each late hook flushes what the frame sent, once. So a relay with thousands of links
// pays one service and one flush per frame, not one per message.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/RefusalLog.h"
#include "platform/net/Transport.h"
#include "platform/net/transports/HandshakeGuard.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
struct _ENetPacket;

namespace net {

class ReliableUdpTransport : public Transport {
public:
    explicit ReliableUdpTransport(engine::Log& log);
    ~ReliableUdpTransport() override;

    uint16_t port = 7777;       // where the server listens and the client connects; 0 picks one
    // The server's local IPv4 address; its answers come from there, which a multi-homed relay
    // needs (clients drop datagrams from another address than the one they sent to).
    std::string bindAddress = "0.0.0.0";
    // Server slots, up to ENet's ceiling of 4095 (the default, for a relay). A slot costs a few
    // hundred bytes; ENet visits only those in use (plus a little headroom) on each service.
    int maxConnections = 4095;
    int timeoutMs = 10000;      // a link (or attempt) without acknowledgement this long is lost
    // A connection attempt unanswered this long fails; 0: timeoutMs. A live link keeps timeoutMs.
    int connectTimeoutMs = 0;
    // Asked for every new connection with the peer's dotted address and port. Unset: every peer
    // is admitted. A peer it refuses waits, unseen, for admitWaitMs with what it sends kept, and
    // is asked for again each early hook: the word that admits it may come by another path just
    // after the peer does. Then it is dropped, with no event; 0 drops it at once.
    std::function<bool(const std::string& address, uint16_t port)> admitPeer;
    int admitWaitMs = 3000;
    // A server link whose bytes ENet still holds for it (unsent, or sent and not acknowledged)
    // pass this is dropped, so a peer that stops reading cannot make the server hold its
    // traffic without bound.
    size_t maxQueuedBytes = 4 * 1024 * 1024;
    // The server socket's kernel buffers each way; 0 keeps ENet's 256 KiB. The grant is logged.
    int socketBufferBytes = 0;
    // Several servers of one process may listen on one port; the kernel spreads the clients
    // among them by address (SO_REUSEPORT). Each must set it before ServerStart.
    bool sharePort = false;

    bool Available() const override { return true; }

    using Transport::ClientConnect;
    bool ClientConnected() const override { return clientState_ == ClientState::Connected; }
    // Host names are resolved here. A connect while an attempt is under way or a link is up is
    // ignored, so a caller may repeat it every frame until the link is up.
    void ClientConnect(std::string address) override;
    // A port in the URI overrides the port setting for this connect.
    void ClientConnect(const Uri& uri) override;
    void ClientSend(Bytes data, int channel) override;
    void ClientDisconnect() override;

    Uri ServerUri() const override;
    bool ServerActive() const override { return server_ != nullptr; }
    void ServerStart() override;
    void ServerSend(int connectionId, Bytes data, int channel) override;
    void ServerDisconnect(int connectionId) override;
    std::string ServerGetClientAddress(int connectionId) const override;
    void ServerStop() override;

    int GetMaxPacketSize(int channel = kReliable) const override {
        return StandardMaxPacketSize(channel);
    }

    void ClientEarlyUpdate() override;
    void ClientLateUpdate() override;
    void ServerEarlyUpdate() override;
    void ServerLateUpdate() override;
    void Shutdown() override;

    // The port the running server is bound to (after binding port 0), or 0.
    uint16_t ServerPort() const;
    // Datagrams the server socket has taken in since it started (wraps around).
    uint32_t ServerDatagramsReceived() const;
    // Blocks until a socket of this transport (or `wakeFd`, when given) has something to read,
    // or the time is up. ENet resends and pings from the hooks, so a server loop should pass a
    // short time.
    void WaitForEvents(int timeoutMs, int wakeFd = -1);

private:
    enum class ClientState { Idle, Connecting, Connected };
    struct Failure {
        TransportError error;
        std::string reason;
    };

    void StartConnect(const std::string& host, uint16_t targetPort);
    void DropClient();
    // False when a handler replaced or closed the host the event came from.
    bool HandleClientEvent(_ENetEvent& event, uint64_t session);
    bool HandleServerEvent(_ENetEvent& event, uint64_t session);
    void ConfigureHost(_ENetHost* host) const;
    void FitSlots();
    void CloseCongested();

    // What ENet holds for one server link; every packet sent to it keeps a reference, so the
    // count outlives the link until ENet has let go of the last one.
    struct HeldBytes {
        size_t bytes = 0;
        int references = 1;
        void Release() {
            if (--references == 0) delete this;
        }
        static void OnPacketFreed(_ENetPacket* packet);  // the packets' free callback
    };
    struct ServerLink {
        _ENetPeer* peer;
        HeldBytes* held;
    };
    void Forget(std::unordered_map<int, ServerLink>::iterator link);

    // A connected peer admitPeer has not yet let in, and what it sent meanwhile.
    struct WaitingPeer {
        struct Packet {
            int channel;
            std::vector<std::byte> bytes;
        };
        _ENetPeer* peer;
        uint32_t since;  // ENet's clock, ms
        size_t bytes = 0;
        std::vector<Packet> packets;
    };
    bool Admits(const _ENetPeer* peer) const;
    // Drops a peer that was never let in (and no longer waits), with no event.
    void Refuse(_ENetPeer* peer);
    void Wait(_ENetPeer* peer);
    void Hold(WaitingPeer& waiting, const _ENetPacket& packet, int channel);
    // Stops early when a handler replaced or closed the host.
    void AskWaiting(uint64_t session);
    void Admit(_ENetPeer* peer, int id);

    engine::Log& log_;
    engine::RefusalLog closes_;  // server links closed for what they sent or did not take

    ClientState clientState_ = ClientState::Idle;
    _ENetHost* client_ = nullptr;
    _ENetPeer* clientPeer_ = nullptr;
    std::optional<Failure> clientFailure_;  // reported at the next client early hook
    uint64_t clientSession_ = 0;            // changes whenever the client host is replaced

    _ENetHost* server_ = nullptr;
    std::unique_ptr<HandshakeGuard> guard_;
    uint64_t serverSession_ = 0;
    size_t allocatedSlots_ = 0;  // of which ENet is shown those in use plus headroom
    int nextConnectionId_ = 1;
    std::unordered_map<int, ServerLink> peers_;  // the peer's data field holds its id
    std::unordered_map<int, WaitingPeer> waiting_;  // its data field holds its (negative) key
    int nextWaitingKey_ = -1;
    std::vector<int> overQueued_;                // links that passed maxQueuedBytes this frame
};

}  // namespace net
