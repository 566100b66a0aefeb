/*
 * Runs one client link and one listening server over ENet. The early updates service the sockets
 * and turn ENet events into Raise calls; sends only queue packets, which the late updates flush.
 * The integer in a server peer's data field routes its events: a connection id for an admitted
 * link, a negative key while it waits for admission, 0 for a peer with no link. Handlers may stop
 * or restart either side, so session counters tell the loops when their host is gone. Each server
 * link shares a byte count with its queued packets, by which clients that do not take their data
 * are closed.
 */
#include "platform/net/transports/ReliableUdpTransport.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/net/transports/SocketBuffers.h"

namespace net {

namespace {

// The transport's channel number is used as ENet's on sending; on receipt 0 is read as kReliable
// and anything else as kUnreliable.
constexpr int kChannels = 2;
// Free slots kept open past the highest one in use, so a burst of new links finds room (a link
// refused for want of a slot retries its handshake).
constexpr size_t kSlotHeadroom = 256;
// Bounds on peers waiting for admission, so strangers cannot make the server hold much.
constexpr size_t kMaxWaitingPeers = 16;
// With kMaxWaitingPeers this caps the payload held for all waiting peers at 16 * 64 KiB = 1 MiB.
constexpr size_t kMaxWaitingBytes = 64 * 1024;  // kept for one waiting peer

// The pointer field holds the number itself and is never dereferenced; a null field reads as 0, a
// peer without a link.
int IdOf(const ENetPeer* peer) {
    return static_cast<int>(reinterpret_cast<intptr_t>(peer->data));
}

}  // namespace

ReliableUdpTransport::ReliableUdpTransport(engine::Log& log) : log_(log), closes_(log, "ENet links") {
    if (enet_initialize() != 0) log_.Error("ENet could not be initialised");
}

ReliableUdpTransport::~ReliableUdpTransport() {
    // Hosts have to be destroyed while ENet is still initialised.
    Shutdown();
    enet_deinitialize();
}

void ReliableUdpTransport::ConfigureHost(ENetHost* host) const {
    // ENet's own limits are 32 MB; ours refuse oversize packets before ENet buffers them, and
    // bound what one peer may hold undelivered (a full receive pass of datagrams fits easily).
    host->maximumPacketSize = static_cast<size_t>(GetMaxPacketSize(kReliable));
    host->maximumWaitingData = 1024 * 1024;
}

// ENet calls this when it destroys a packet: sent, acknowledged or thrown away. Each packet holds
// its own reference, so the count is still there for packets that outlive their link in peers_.
void ReliableUdpTransport::HeldBytes::OnPacketFreed(ENetPacket* packet) {
    auto* held = static_cast<HeldBytes*>(packet->userData);
    held->bytes -= packet->dataLength;
    held->Release();
}

// ---- client ----

void ReliableUdpTransport::ClientConnect(std::string address) { StartConnect(address, port); }

void ReliableUdpTransport::ClientConnect(const Uri& uri) {
    StartConnect(uri.host, uri.port != 0 ? uri.port : port);
}

// A failure here is stored, not raised, so no handler runs inside the connect call; the next
// ClientEarlyUpdate reports it. The state stays Connecting until then, which makes further connect
// calls no-ops.
void ReliableUdpTransport::StartConnect(const std::string& host, uint16_t targetPort) {
    if (clientState_ != ClientState::Idle) return;  // an attempt is under way or done: ignored
    clientState_ = ClientState::Connecting;
    ++clientSession_;
    ENetAddress address{};
    address.port = targetPort;
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        clientFailure_ = Failure{TransportError::DnsResolve, "could not resolve '" + host + "'"};
        return;
    }
    client_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!client_) {
        clientFailure_ = Failure{TransportError::Unexpected, "could not create the ENet client host"};
        return;
    }
    ConfigureHost(client_);
    clientPeer_ = enet_host_connect(client_, &address, kChannels, 0);
    if (!clientPeer_) {
        clientFailure_ = Failure{TransportError::Unexpected, "ENet refused the connection attempt"};
        return;
    }
    // Equal minimum and maximum make elapsed time alone decide when ENet gives up, and the 0 keeps
    // its default retry limit. A connectTimeoutMs of 3000 is used as it is; 0 or less falls back
    // to timeoutMs.
    const auto timeout = static_cast<enet_uint32>(connectTimeoutMs > 0 ? connectTimeoutMs : timeoutMs);
    enet_peer_timeout(clientPeer_, 0, timeout, timeout);
    enet_host_flush(client_);  // the attempt starts now, not a frame later
}

// Tears the client down without raising events, and also works when no host was created. A stored
// clientFailure_ is left alone, so callers clear it themselves.
void ReliableUdpTransport::DropClient() {
    if (client_) {
        if (clientPeer_) {
            enet_host_flush(client_);                  // what this frame sent goes first
            enet_peer_disconnect_now(clientPeer_, 0);  // tells the server at once
        }
        enet_host_destroy(client_);
    }
    client_ = nullptr;
    clientPeer_ = nullptr;
    clientState_ = ClientState::Idle;
    // Counted at both start and drop, so a handler that disconnects and reconnects is noticed as
    // well: a loop begun in session 7 then finds 9.
    ++clientSession_;
}

void ReliableUdpTransport::ClientSend(Bytes data, int channel) {
    if (clientState_ != ClientState::Connected) {
        log_.Warning("ENet transport: client send while not connected, dropped");
        return;
    }
    if (!AcceptSend(0, data, channel)) return;
    const enet_uint32 flags = channel == kReliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
    // ENet takes the packet over only when the send succeeds; after a refusal it still belongs to
    // this method and has to be destroyed here.
    if (!packet || enet_peer_send(clientPeer_, static_cast<enet_uint8>(channel), packet) != 0) {
        if (packet) enet_packet_destroy(packet);
        RaiseClientError(TransportError::InvalidSend, "ENet refused the packet");
    }
}

void ReliableUdpTransport::ClientDisconnect() {
    if (clientState_ == ClientState::Idle) return;
    DropClient();
    // An undelivered failure is dropped with the attempt, or the next early update would report a
    // second disconnect.
    clientFailure_.reset();
    RaiseClientDisconnected();
}

void ReliableUdpTransport::ClientEarlyUpdate() {
    if (clientFailure_) {
        // Copied and cleared before the handlers run, since one of them may connect again and
        // store a new failure.
        const Failure failure = *clientFailure_;
        clientFailure_.reset();
        DropClient();
        RaiseClientError(failure.error, failure.reason);
        RaiseClientDisconnected();
        return;
    }
    if (!client_) return;
    const uint64_t session = clientSession_;
    ENetEvent event;
    // One service call reads the socket; the loop then uses enet_host_check_events, which only
    // dispatches what was already read. Steady traffic therefore cannot keep this update from
    // ending.
    int got = enet_host_service(client_, &event, 0);
    while (got > 0) {
        if (!HandleClientEvent(event, session)) return;
        got = enet_host_check_events(client_, &event);
    }
    if (got < 0) {
        DropClient();
        RaiseClientError(TransportError::Unexpected, "ENet client socket failed");
        RaiseClientDisconnected();
    }
}

// Returns false once the host that produced the event has been dropped or replaced; the caller
// must then not touch client_ in this loop again.
bool ReliableUdpTransport::HandleClientEvent(ENetEvent& event, uint64_t session) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            clientState_ = ClientState::Connected;
            // Replaces the connection attempt's timeout with the one for a running link.
            const auto timeout = static_cast<enet_uint32>(timeoutMs);
            enet_peer_timeout(clientPeer_, 0, timeout, timeout);
            RaiseClientConnected();
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            const int channel = event.channelID == 0 ? kReliable : kUnreliable;
            // The host's own limit is the reliable channel's, so each channel's limit is checked
            // again here. An oversize packet is dropped silently and the link stays open.
            if (event.packet->dataLength <= static_cast<size_t>(GetMaxPacketSize(channel)))
                RaiseClientData({reinterpret_cast<const std::byte*>(event.packet->data),
                                 event.packet->dataLength},
                                channel);
            // The handler got a view into this packet, valid only until here. ENet has already
            // taken the packet off its queue, so it survives a handler that destroys the host.
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            // Read before DropClient sets the state to Idle; it separates an attempt that failed
            // from a link that ended.
            const bool wasConnecting = clientState_ == ClientState::Connecting;
            clientPeer_ = nullptr;  // ENet has reset it; nothing is left to tell the server
            DropClient();
            if (wasConnecting)
                RaiseClientError(TransportError::Timeout, "the server did not answer the connection attempt");
            RaiseClientDisconnected();
            return false;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
    }
    return clientSession_ == session;
}

void ReliableUdpTransport::ClientLateUpdate() {
    if (client_) enet_host_flush(client_);
}

// ---- server ----

void ReliableUdpTransport::ServerStart() {
    // Failures in this method are logged rather than raised, and leave server_ null.
    if (server_) {
        log_.Warning("ENet transport: server already running");
        return;
    }
    ENetAddress address{};
    address.port = port;
    if (enet_address_set_host_ip(&address, bindAddress.c_str()) != 0) {
        log_.Error("ENet transport: '{0}' is not an IPv4 address to listen on", bindAddress);
        return;
    }
    // ENet reserves its highest peer id, 4095, to mean no peer, so that is also the largest slot
    // count: 0 becomes 1 and 10000 becomes 4095.
    const int slots = std::clamp(maxConnections, 1, static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID));
    // Created unbound, so the port can be shared before the bind.
    server_ = enet_host_create(nullptr, static_cast<size_t>(slots), kChannels, 0, 0);
    // The checks run left to right and the order matters: the share option works only if set
    // before the bind, and the address is read back after it, so a configured port of 0 shows up
    // as the port the system chose.
    const int one = 1;
    if (!server_ ||
        (sharePort && ::setsockopt(server_->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) ||
        enet_socket_bind(server_->socket, &address) != 0 ||
        enet_socket_get_address(server_->socket, &server_->address) != 0) {
        log_.Error("ENet transport: server could not listen on port {0}", port);
        if (server_) enet_host_destroy(server_);
        server_ = nullptr;
        return;
    }
    ConfigureHost(server_);
    // A quarter of the slots may be half-open: 400 slots allow 100 handshakes, at most 8 of them
    // from one address.
    guard_ = std::make_unique<HandshakeGuard>(server_, log_, HandshakeGuard::ForSlots(slots));
    allocatedSlots_ = server_->peerCount;  // after the guard, which keeps a record per slot
    FitSlots();
    if (socketBufferBytes > 0)
        SocketBuffers::Request(server_->socket, socketBufferBytes, "ENet transport", log_);
    ++serverSession_;
    log_.Info("ENet transport: server listening on {0} port {1}", bindAddress, ServerPort());
}

// ENet visits every slot of a host on each service and flush, used or not; the host is told of
// only as many as are in use plus headroom, so an idle or lightly linked server pays for what it
// holds. Slots are taken lowest first and only free ones are cut off.
void ReliableUdpTransport::FitSlots() {
    // The scan can start at the current count because slots beyond it were free when cut off and
    // ENet does not hand them out.
    size_t top = server_->peerCount;
    while (top > 0 && server_->peers[top - 1].state == ENET_PEER_STATE_DISCONNECTED) --top;
    // With 4000 slots allocated and slot 1999 the highest in use, top is 2000 and the host is told
    // of 2000 + 500. With none in use it is told of 256.
    server_->peerCount = std::min(allocatedSlots_, top + std::max(kSlotHeadroom, top / 4));
}

void ReliableUdpTransport::ServerEarlyUpdate() {
    if (!server_) return;
    FitSlots();
    const uint64_t session = serverSession_;
    ENetEvent event;
    int got = 0;
    {
        // The guard's hook fires while ENet reads the socket, so the scope covers just this call
        // and no handler runs inside it.
        HandshakeGuard::Scope scope(*guard_);
        got = enet_host_service(server_, &event, 0);
    }
    // Done before any event is handled, because a handler that stops the server also destroys the
    // guard.
    guard_->Sweep();
    closes_.Flush();
    while (got > 0) {
        if (!HandleServerEvent(event, session)) return;
        got = enet_host_check_events(server_, &event);
    }
    if (got < 0) log_.Warning("ENet transport: server socket reported an error");
    // Asked after the events, so a peer that began waiting in this update is already asked about
    // again here.
    if (!waiting_.empty()) AskWaiting(session);
}

// Without a callback every peer is let in. A false answer is not final: AskWaiting repeats the
// question on each early update until admitWaitMs has passed, so the callback may see the same
// address many times.
bool ReliableUdpTransport::Admits(const ENetPeer* peer) const {
    if (!admitPeer) return true;
    char text[64] = {};
    enet_address_get_host_ip(&peer->address, text, sizeof text);
    return admitPeer(text, peer->address.port);
}

void ReliableUdpTransport::Admit(ENetPeer* peer, int id) {
    peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    const auto timeout = static_cast<enet_uint32>(timeoutMs);
    enet_peer_timeout(peer, 0, timeout, timeout);
    // The link is stored before the event is raised, so the handler can already send to this id or
    // close it. The new HeldBytes carries the link's own reference, given back by Forget or
    // ServerStop.
    peers_.emplace(id, ServerLink{peer, new HeldBytes});
    RaiseServerConnected(id);
}

void ReliableUdpTransport::Refuse(ENetPeer* peer) {
    peer->data = nullptr;
    // The peer is told once and its slot is freed at once; ENet reports no disconnect event for
    // it.
    enet_peer_disconnect_now(peer, 0);
}

void ReliableUdpTransport::Wait(ENetPeer* peer) {
    if (admitWaitMs <= 0 || waiting_.size() >= kMaxWaitingPeers) {
        Refuse(peer);
        return;
    }
    // A negative key of its own: it takes a connection id only once it is let in.
    const int key = nextWaitingKey_--;
    peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(key));
    waiting_.emplace(key, WaitingPeer{peer, enet_time_get(), 0, {}});
}

void ReliableUdpTransport::Hold(WaitingPeer& waiting, const ENetPacket& packet, int channel) {
    if (packet.dataLength > static_cast<size_t>(GetMaxPacketSize(channel)) ||
        waiting.bytes + packet.dataLength > kMaxWaitingBytes) {
        // The peer is copied out first because erasing the entry destroys what the waiting
        // reference points to. Exactly 64 KiB may be held; one byte more refuses the peer.
        ENetPeer* peer = waiting.peer;  // too much before anyone let it in
        waiting_.erase(IdOf(peer));
        Refuse(peer);
        return;
    }
    const auto* data = reinterpret_cast<const std::byte*>(packet.data);
    // The bytes are copied, since the caller destroys the ENet packet right after this.
    waiting.packets.push_back({channel, {data, data + packet.dataLength}});
    waiting.bytes += packet.dataLength;
}

void ReliableUdpTransport::AskWaiting(uint64_t session) {
    // Unsigned subtraction keeps the waiting time right across a wrap of the clock: since
    // 4294967290 and now 10 give 16 ms.
    const uint32_t now = enet_time_get();
    // Peers let in are first moved out of waiting_ and admitted only after the walk, because a
    // connected handler may stop the server, which clears that map.
    std::vector<WaitingPeer> admitted;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        ENetPeer* peer = it->second.peer;
        if (Admits(peer)) {
            admitted.push_back(std::move(it->second));
            it = waiting_.erase(it);
        } else if (now - it->second.since >= static_cast<uint32_t>(admitWaitMs)) {
            it = waiting_.erase(it);
            Refuse(peer);
        } else {
            ++it;
        }
    }
    for (auto& waiting : admitted) {
        const int id = nextConnectionId_++;
        Admit(waiting.peer, id);
        if (serverSession_ != session) return;
        // Held packets follow the connected event in the order they arrived, ahead of newer ones,
        // which wait for the next service.
        for (const auto& packet : waiting.packets) {
            if (!peers_.contains(id)) break;  // a handler closed it
            RaiseServerData(id, packet.bytes, packet.channel);
            if (serverSession_ != session) return;
        }
    }
}

// Returns false when a handler stopped or restarted the server, since the remaining events and
// peers belonged to the old host.
bool ReliableUdpTransport::HandleServerEvent(ENetEvent& event, uint64_t session) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (Admits(event.peer))
                Admit(event.peer, nextConnectionId_++);
            else
                Wait(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            const int id = IdOf(event.peer);
            const int channel = event.channelID == 0 ? kReliable : kUnreliable;
            const size_t size = event.packet->dataLength;
            if (id < 0) {  // waiting to be let in
                if (const auto waiting = waiting_.find(id); waiting != waiting_.end())
                    Hold(waiting->second, *event.packet, channel);
                enet_packet_destroy(event.packet);
                break;
            }
            if (id != 0 && size > static_cast<size_t>(GetMaxPacketSize(channel))) {
                enet_packet_destroy(event.packet);
                const std::string reason = "packet of " + std::to_string(size) +
                                           " bytes exceeds the limit of channel " + std::to_string(channel);
                // The address is looked up while the link still exists. If the error handler stops
                // the server or closes the link itself, the ServerDisconnect below finds no entry
                // and does nothing.
                closes_.Count("closed: a message over its channel's limit", ServerGetClientAddress(id));
                RaiseServerError(id, TransportError::InvalidReceive, reason);
                ServerDisconnect(id);
                break;
            }
            // Id 0: a peer kicked or dropped earlier whose last packets still arrive.
            if (id != 0)
                RaiseServerData(id, {reinterpret_cast<const std::byte*>(event.packet->data), size}, channel);
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            const int id = IdOf(event.peer);
            // ENet reuses the slot, and a number left here would tie the next peer's packets to
            // the old link.
            event.peer->data = nullptr;
            if (id < 0) {  // never seen: no event
                waiting_.erase(id);
                break;
            }
            // Id 0 means this side closed the link earlier and raised its disconnect then, so it
            // is not raised twice.
            const auto it = peers_.find(id);
            if (id == 0 || it == peers_.end()) break;
            Forget(it);
            RaiseServerDisconnected(id);
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
    }
    return serverSession_ == session;
}

void ReliableUdpTransport::ServerLateUpdate() {
    if (!server_) return;
    // The flush comes first because unreliable packets are freed once sent, which may bring a
    // listed client back under its limit.
    enet_host_flush(server_);
    CloseCongested();
}

void ReliableUdpTransport::CloseCongested() {
    std::vector<int> candidates;
    // Swapped out so that sends made by handlers below fill a fresh list instead of the one being
    // walked.
    candidates.swap(overQueued_);
    for (const int id : candidates) {
        const auto it = peers_.find(id);
        // An id may be listed twice or closed since; a client that has drained to the limit or
        // below stays, and is listed again when it next crosses it.
        if (it == peers_.end() || it->second.held->bytes <= maxQueuedBytes) continue;
        ENetPeer* peer = it->second.peer;
        closes_.Count("closed: the client does not take its data", ServerGetClientAddress(id));
        Forget(it);
        peer->data = nullptr;
        // Not disconnect_later: what the peer did not take is thrown away now, with its memory.
        enet_peer_disconnect(peer, 0);
        const std::string reason = "the client does not take its data";
        RaiseServerError(id, TransportError::Congestion, reason);
        RaiseServerDisconnected(id);
        if (!server_) return;  // a handler stopped the server
    }
}

// Gives up the link's share of the byte count and its entry. The ENet peer is untouched: callers
// copy its pointer beforehand and clear its data field themselves.
void ReliableUdpTransport::Forget(std::unordered_map<int, ServerLink>::iterator link) {
    link->second.held->Release();
    peers_.erase(link);
}

void ReliableUdpTransport::ServerSend(int connectionId, Bytes data, int channel) {
    const auto it = peers_.find(connectionId);
    if (it == peers_.end()) {
        log_.Warning("ENet transport: send to unknown connection {0}, dropped", connectionId);
        return;
    }
    if (!AcceptSend(connectionId, data, channel)) return;
    const enet_uint32 flags = channel == kReliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
    if (!packet) {
        RaiseServerError(connectionId, TransportError::InvalidSend, "ENet refused the packet");
        return;
    }
    // The packet is counted before the send, and its id is listed only when the limit is crossed.
    // With a limit of 1000 and 900 held, 200 more bytes make 1100 and list it; the next 200 start
    // above the limit and do not.
    HeldBytes* held = it->second.held;
    ++held->references;
    held->bytes += packet->dataLength;
    packet->userData = held;
    packet->freeCallback = &HeldBytes::OnPacketFreed;
    if (enet_peer_send(it->second.peer, static_cast<enet_uint8>(channel), packet) != 0) {
        // Destroying the packet runs OnPacketFreed, which takes back both the bytes and the
        // reference added above.
        enet_packet_destroy(packet);
        RaiseServerError(connectionId, TransportError::InvalidSend, "ENet refused the packet");
        return;
    }
    // Closed in the late hook, after the flush: never from inside a caller's send.
    if (held->bytes > maxQueuedBytes && held->bytes - packet->dataLength <= maxQueuedBytes)
        overQueued_.push_back(connectionId);
}

void ReliableUdpTransport::ServerDisconnect(int connectionId) {
    const auto it = peers_.find(connectionId);
    if (it == peers_.end()) return;
    ENetPeer* peer = it->second.peer;
    // The link goes first, so the id is unknown to handlers and later sends while ENet is still
    // winding the peer down.
    Forget(it);
    peer->data = nullptr;
    // Queued packets still go out first; the slot frees itself once the peer acknowledges.
    enet_peer_disconnect_later(peer, 0);
    RaiseServerDisconnected(connectionId);
}

std::string ReliableUdpTransport::ServerGetClientAddress(int connectionId) const {
    const auto it = peers_.find(connectionId);
    if (it == peers_.end()) return "";
    char text[64] = {};
    if (enet_address_get_host_ip(&it->second.peer->address, text, sizeof text) != 0) return "";
    return text;
}

Uri ReliableUdpTransport::ServerUri() const {
    // Zeroed and filled one byte short, so the name stays terminated even if it is cut off.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return {"enet", name, server_ ? ServerPort() : port};
}

uint16_t ReliableUdpTransport::ServerPort() const { return server_ ? server_->address.port : 0; }

uint32_t ReliableUdpTransport::ServerDatagramsReceived() const {
    return server_ ? server_->totalReceivedPackets : 0;
}

void ReliableUdpTransport::ServerStop() {
    if (!server_) return;
    // No disconnected event is raised for these links. Packets still queued keep the byte counts
    // alive until ENet frees them.
    for (auto& [id, link] : peers_) {
        link.peer->data = nullptr;
        link.held->Release();
    }
    peers_.clear();
    for (auto& [id, waiting] : waiting_) waiting.peer->data = nullptr;
    waiting_.clear();
    // Every peer is told in one flush (disconnect_now would flush once per peer), those kicked
    // earlier too: a kick waits for acknowledgements that no service will read any more.
    server_->peerCount = allocatedSlots_;  // ENet releases every slot it allocated
    for (size_t i = 0; i < server_->peerCount; ++i) {
        ENetPeer& peer = server_->peers[i];
        // Asking for a disconnect discards what the peer still has queued, so only the notice goes
        // out in the flush below.
        if (peer.state == ENET_PEER_STATE_CONNECTED || peer.state == ENET_PEER_STATE_DISCONNECT_LATER)
            enet_peer_disconnect(&peer, 0);
    }
    overQueued_.clear();
    enet_host_flush(server_);
    // The guard's destructor clears the hook in the host, so it has to go before the host does.
    guard_.reset();
    enet_host_destroy(server_);
    server_ = nullptr;
    ++serverSession_;
}

// Raises no events and may be called repeatedly; with nothing running it changes only the client
// session count.
void ReliableUdpTransport::Shutdown() {
    DropClient();
    clientFailure_.reset();
    ServerStop();
}

void ReliableUdpTransport::WaitForEvents(int waitMs, int wakeFd) {
    // A stored failure is already work for the next early update, so there is no waiting for it.
    if (clientFailure_) return;
    pollfd fds[3];
    nfds_t count = 0;
    if (server_) fds[count++] = {server_->socket, POLLIN, 0};
    if (client_) fds[count++] = {client_->socket, POLLIN, 0};
    // A negative descriptor means none was given. This method reads from no descriptor, the wake
    // one included; it only returns when one is ready or the time is up.
    if (wakeFd >= 0) fds[count++] = {wakeFd, POLLIN, 0};
    ::poll(fds, count, waitMs);
}

}  // namespace net
