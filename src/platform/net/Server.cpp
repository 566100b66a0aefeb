/*
 * Runs the host's side of the network: connections, incoming messages and the objects spawned on
 * it. Transport events wait in an inbox, and packets of the host's own client in a second queue,
 * until Dispatch turns them into handler calls. A connection gets objects once it is ready:
 * SetReady sends those that exist, Spawn those that follow, and SendState the later changes.
 * Handlers and hooks can call back into the server, so loops work on copies and closed connections
 * are kept until the next Dispatch.
 */
#include "platform/net/Server.h"

#include <fmt/format.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Client.h"
#include "platform/net/Clock.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RemoteCalls.h"
#include "platform/net/Unbatcher.h"

namespace net {

namespace {
// A message that names an id no handler knows.
struct UnknownMessage {
    uint16_t id;
};
}  // namespace

Server::Server(Network& network) : network_(network) {
    RegisterHandler(Id(MessageId::Ready), [this](Connection& c, Reader& r) { OnReadyMessage(c, r); });
    RegisterHandler(Id(MessageId::AddPlayer), [this](Connection& c, Reader& r) { OnAddPlayerMessage(c, r); });
    RegisterHandler(Id(MessageId::Command), [this](Connection& c, Reader& r) { OnCommand(c, r); });
    // Client calls have a handler here too, so that one sent to the host is logged and dropped;
    // without it the id would be unknown and cost the sender its connection.
    RegisterHandler(Id(MessageId::ClientCall), [this](Connection& c, Reader& r) { OnWrongSideCall(c, r); });
    RegisterHandler(Id(MessageId::Ping), [this](Connection& c, Reader& r) { OnPing(c, r); });
}

void Server::RegisterHandler(uint16_t messageId, Handler handler) {
    // A second registration of an id replaces the first.
    handlers_[messageId] = std::move(handler);
}

// A null transport is allowed: the server then serves the host's own client alone. Net ids restart
// at 1 because 0 marks an object that is not spawned. The inbox is new for each start, so events
// of an earlier run cannot reach this one.
void Server::Start(Transport* transport) {
    active_ = true;
    nextNetId_ = 1;
    transport_ = transport;
    inbox_ = std::make_shared<TransportInbox>();
    if (!transport) return;
    TransportInbox::AttachServer(*transport, inbox_);
    try {
        transport->ServerStart();
    } catch (const std::exception& e) {
        network_.log().Error("The transport's server did not start: {0}", e.what());
    }
}

void Server::Stop() {
    if (!active_) return;
    // Cleared before the hooks run, so a hook that calls Stop again returns at once and one that
    // calls Spawn is refused.
    active_ = false;
    // Copies first: the hooks and destroys below may change the map.
    std::vector<engine::Ref<Identity>> objects;
    for (auto& [id, ref] : spawned_) objects.push_back(ref);
    // Emptied before the destroys, so that Forget finds no entry and sends no unspawn message for
    // objects that go down with the server.
    spawned_.clear();
    for (auto& ref : objects) {
        Identity* identity = ref.get();
        if (!identity) continue;
        for (Behaviour* b : identity->behaviours_)
            network_.engine().world().Guard(*b, "OnStopServer", [&] { b->OnStopServer(); });
        // Objects that belong to a scene stay in it and only lose their network state; objects
        // made at run time are destroyed.
        const bool sceneObject = identity->sceneId != 0;
        if (!sceneObject && !identity->node().IsDestroying()) network_.engine().Destroy(identity->node());
        if (identity->isClient_ && localClient_) localClient_->Forget(*identity);
        identity->ResetNetworkState();
    }
    for (auto& [id, c] : connections_) {
        c->Clear();
        // Moved out rather than deleted, because Stop may have been called from a handler that
        // still uses its connection.
        Retire(std::move(c));
    }
    connections_.clear();
    ListConnections();
    localInbox_.clear();
    if (Transport* t = transport_.get()) {
        TransportInbox::DetachServer(*t);
        t->ServerStop();
    }
    transport_ = nullptr;
    inbox_.reset();
    sceneName_.clear();
}

Connection* Server::FindConnection(int id) const {
    auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : it->second.get();
}

// Marks the connection and asks the transport to close it; the entry leaves the map later, when
// HandleEvent gets the Disconnected event. The mark stops further packets from being handled
// meanwhile and makes a second call do nothing. The host's own connection cannot be closed this
// way.
void Server::Disconnect(Connection& connection) {
    if (connection.isLocal || connection.isDisconnecting) return;
    connection.isDisconnecting = true;
    connection.Clear();
    if (Transport* t = transport_.get()) {
        t->ServerDisconnect(connection.id);
    } else if (inbox_) {
        // With no transport to report the end, the event is queued here, so removal and
        // onDisconnected take the same path.
        inbox_->Push({TransportEvent::Kind::Disconnected, connection.id, 0, {}, {}, {}});
    }
}

void Server::Send(Connection& to, uint16_t messageId, std::span<const std::byte> payload, int channel) {
    if (!to.Send(messageId, payload, channel)) ReportTooLarge(network_.log(), messageId, payload.size(), channel);
}

void Server::SendToReady(uint16_t messageId, std::span<const std::byte> payload, int channel,
                         bool includeLocal) {
    // Connection::Send directly rather than Send: this loop runs for every message, and the
    // compiler keeps it whole this way.
    for (Connection* c : ordered_)
        if (c->isReady && (includeLocal || !c->isLocal) && !c->Send(messageId, payload, channel))
            ReportTooLarge(network_.log(), messageId, payload.size(), channel);
}

// ordered_ holds plain pointers into connections_, so this must run after each insertion or
// removal. A pointer left behind would dangle once Dispatch empties retired_.
void Server::ListConnections() {
    ordered_.clear();
    for (auto& [id, c] : connections_) ordered_.push_back(c.get());
}

// --- Transport events and dispatch ---------------------------------------------------------

std::unique_ptr<Connection> Server::MakeRemote(int id) {
    Transport* t = transport_.get();
    const size_t reliable = t ? static_cast<size_t>(t->GetMaxPacketSize(kReliable)) : kMaxReliableMessage;
    const size_t unreliable = t ? static_cast<size_t>(t->GetMaxPacketSize(kUnreliable)) : kMaxUnreliableMessage;
    TransportRef ref = t;
    engine::Log* log = &network_.log();
    // The send function holds a TransportRef and the id, not the server, and checks the reference
    // on each packet. A send that throws is logged here, so a loop over several connections goes
    // on to the next one.
    auto connection = std::make_unique<Connection>(
        id, false, reliable, unreliable, [ref, id, log](std::span<const std::byte> packet, int channel) {
            Transport* tr = ref.get();
            if (!tr) return;
            try {
                tr->ServerSend(id, packet, channel);
            } catch (const std::exception& e) {
                log->Error("Send to connection {0} failed: {1}", id, e.what());
            }
        });
    if (t) connection->address = t->ServerGetClientAddress(id);
    return connection;
}

void Server::Dispatch() {
    // Connections retired earlier are freed here, before any handler of this step runs.
    retired_.clear();
    if (!active_) return;
    // The host's own client first, then what the transport reported, in order.
    if (!localInbox_.empty()) {
        // Taken out of the member first: packets that the host's client sends while these are
        // handled land in the emptied queue and wait for the next Dispatch.
        auto packets = std::move(localInbox_);
        localInbox_.clear();
        // The connection is looked up for each packet, since handling one may detach the local
        // client or stop the server.
        for (const auto& p : packets)
            if (Connection* local = localConnection()) HandlePacket(*local, p);
    }
    // Handling may raise more events (a disconnect reported inside the call that asked for it);
    // they are handled in this same step. The bound only guards against a transport in a loop.
    for (int round = 0; round < 16 && active_ && inbox_ && !inbox_->Empty(); ++round) {
        // A second owner of the inbox: a handler that calls Stop resets inbox_, while Recycle
        // below still needs the object.
        auto inbox = inbox_;
        auto events = inbox->Take();
        for (auto& e : events) {
            if (!active_) break;
            HandleEvent(e);
        }
        inbox->Recycle(std::move(events));
    }
}

void Server::HandleEvent(TransportEvent& e) {
    using K = TransportEvent::Kind;
    switch (e.kind) {
        case K::Connected: {
            // Id 0 belongs to the host's own client, and a repeated id would replace a live
            // connection.
            if (e.connectionId <= 0 || connections_.count(e.connectionId)) {
                network_.log().Warning("Transport reported connection {0} twice (or as 0); ignored",
                                       e.connectionId);
                return;
            }
            auto& c = connections_[e.connectionId] = MakeRemote(e.connectionId);
            // Listed before the callback, so code run by onConnected can send to the newcomer and
            // finds it when counting connections.
            ListConnections();
            if (onConnected) onConnected(*c);
            return;
        }
        case K::Data: {
            Connection* c = FindConnection(e.connectionId);
            if (!c || c->isLocal || c->isDisconnecting) return;
            HandlePacket(*c, e.data);
            return;
        }
        case K::Disconnected: {
            auto it = connections_.find(e.connectionId);
            if (it == connections_.end() || it->second->isLocal) return;
            // Retire moves the owning pointer and not the object, so this reference stays valid
            // for the callback. The entry is erased first, so onDisconnected sees the connections
            // that remain.
            Connection& gone = *it->second;
            Retire(std::move(it->second));
            connections_.erase(it);
            ListConnections();
            if (onDisconnected) onDisconnected(gone);
            return;
        }
        case K::Error:
            if (onError)
                onError(FindConnection(e.connectionId), e.error, e.reason);
            else
                network_.log().Warning("Transport error on connection {0}: {1} {2}", e.connectionId,
                                       TransportErrorName(e.error), e.reason);
            return;
    }
}

// Runs the messages of one packet in order. An unknown id or a ReadError ends the packet and
// disconnects the sender; messages handled before it keep their effect.
void Server::HandlePacket(Connection& from, std::span<const std::byte> packet) {
    // A packet's messages mostly share a few ids: look each run up once. Map nodes stay put when
    // a handler registers another.
    uint16_t lastId = 0;
    const Handler* handler = nullptr;
    try {
        Unbatcher::ForEach(packet, [&](uint16_t id, Reader& r) {
            // A handler may stop the server or disconnect the sender halfway through a packet;
            // what follows is then passed over.
            if (!active_ || from.isDisconnecting) {
                Unbatcher::Skip(r);
                return;
            }
            // The pointer is tested as well because lastId starts at 0: a first message with id 0
            // would otherwise match and call through null.
            if (!handler || id != lastId) {
                auto it = handlers_.find(id);
                if (it == handlers_.end()) throw UnknownMessage{id};
                lastId = id;
                handler = &it->second;
            }
            (*handler)(from, r);
        });
    } catch (const UnknownMessage& u) {
        network_.log().Warning("Disconnecting connection {0}: unknown message id {1}", from.id, u.id);
        Disconnect(from);
    } catch (const ReadError& e) {
        network_.log().Warning("Disconnecting connection {0}: a message does not read ({1})", from.id,
                               e.what());
        Disconnect(from);
    }
}

// Gives the host's own client connection 0, whose packets go straight to the client without a
// transport. Both channels get the reliable size limit, since no unreliable packet is involved.
void Server::AttachLocalClient(Client& client) {
    localClient_ = &client;
    auto local = std::make_unique<Connection>(
        0, true, kMaxReliableMessage, kMaxReliableMessage,
        [this](std::span<const std::byte> packet, int) {
            if (localClient_) localClient_->ReceiveLocal(packet);
        });
    local->address = "localhost";
    connections_[0] = std::move(local);
    ListConnections();
}

void Server::DetachLocalClient() {
    localClient_ = nullptr;
    if (auto it = connections_.find(0); it != connections_.end()) {
        Retire(std::move(it->second));
        connections_.erase(it);
        ListConnections();
    }
    localInbox_.clear();
}

void Server::Retire(std::unique_ptr<Connection> connection) {
    // A handler of this connection's message may be what stopped it: keep it until the next
    // dispatch.
    connection->isDisconnecting = true;
    retired_.push_back(std::move(connection));
}

void Server::ReceiveLocal(std::span<const std::byte> packet) {
    // Copied and queued, not handled here, so the client's send returns before its handler runs
    // and the caller may reuse its buffer.
    localInbox_.emplace_back(packet.begin(), packet.end());
}

// --- Library messages ----------------------------------------------------------------------

void Server::OnReadyMessage(Connection& from, Reader& r) {
    const std::string scene = ReadSceneName(r);
    // A message sent before a scene change can arrive after it: "Lobby" while the host is in
    // "Game" must not make the connection ready for objects of the new scene.
    if (scene != sceneName_) {
        network_.log().Info("Connection {0} is ready for scene '{1}', not '{2}'; ignored", from.id,
                            scene, sceneName_);
        return;
    }
    // A repeated message would otherwise send every spawned object again.
    if (from.isReady) return;
    SetReady(from);
    if (onReady) onReady(from);
}

void Server::OnAddPlayerMessage(Connection& from, Reader& r) {
    const std::string scene = ReadSceneName(r);
    if (scene != sceneName_) {
        network_.log().Info("Connection {0} asks for a player in scene '{1}', not '{2}'; ignored",
                            from.id, scene, sceneName_);
        return;
    }
    if (!from.isReady) {
        network_.log().Warning("Connection {0} asks for a player object before it is ready; ignored",
                               from.id);
        return;
    }
    if (from.identity) {
        network_.log().Warning("Connection {0} already has a player object; ignored", from.id);
        return;
    }
    if (onAddPlayer) onAddPlayer(from);
}

// Reads the object's net id, the behaviour's index in it, the call's hash and then the parameters.
// Input that does not read, or an unknown hash, throws and costs the sender its connection. A
// known call that cannot run here is logged and dropped.
void Server::OnCommand(Connection& from, Reader& r) {
    const uint32_t netId = r.ReadVarUInt();
    const uint32_t index = r.ReadVarUInt();
    const RemoteCall* call = RemoteCalls::Find(r.ReadUInt32());
    if (!call) throw ReadError("unknown remote call id");
    if (call->kind != CallKind::Command) {
        network_.log().Error("Dropped client call {0} from connection {1}: it arrived as a command",
                             call->signature, from.id);
        Unbatcher::Skip(r);
        return;
    }
    Identity* identity = Find(netId);
    if (!identity || index >= identity->behaviours_.size()) {
        network_.log().Warning("Dropped command {0} for object {1}, which is not spawned here",
                               call->signature, netId);
        Unbatcher::Skip(r);
        return;
    }
    // Parameters are read before anything else is decided: bytes that do not read are bad input
    // whoever sent them.
    Behaviour& target = *identity->behaviours_[index];
    auto refused = [&] {
        // An object owned by connection 3 refuses an owner-only command from 5. An unowned object
        // has owner -1, which no connection has, so it refuses such commands from everyone.
        if (!call->requiresOwner || identity->ownerId_ == from.id) return false;
        network_.log().Error("Refused command {0} on object {1} from connection {2}, which does not own it",
                             call->signature, netId, from.id);
        return true;
    };
    // The parameters are read outside Guard, so a ReadError reaches HandlePacket as bad input and
    // is not taken for a failure of the behaviour.
    const bool bound = call->bind(target, r, [&](FunctionRef<void()> run) {
        if (refused()) return;
        // Holds the sender's id while the method runs; it is -1 the rest of the time.
        currentSender_ = from.id;
        network_.engine().world().Guard(target, call->signature.c_str(), run);
        currentSender_ = -1;
    });
    // When the class does not match, the inner function never ran, so ownership is tested here and
    // a refusal is logged in place of this warning.
    if (!bound && !refused())
        network_.log().Warning("Dropped command {0}: object {1} has no such behaviour", call->signature,
                               netId);
}

void Server::OnWrongSideCall(Connection& from, Reader& r) {
    // The net id and index are read only to reach the hash behind them.
    r.ReadVarUInt();
    r.ReadVarUInt();
    const RemoteCall* call = RemoteCalls::Find(r.ReadUInt32());
    if (!call) throw ReadError("unknown remote call id");
    network_.log().Error("Dropped client call {0} from connection {1}: client calls run only on clients",
                         call->signature, from.id);
    Unbatcher::Skip(r);
}

void Server::OnPing(Connection& from, Reader& r) {
    const double sent = r.ReadDouble();
    Writer w;
    // The sender's own time goes back unchanged beside the server's, so the reply can be matched
    // without a stored request.
    w.WriteDouble(sent);
    w.WriteDouble(network_.clock().Time());
    Send(from, Id(MessageId::Pong), w.Data(), kUnreliable);
}

// --- Readiness and scenes ------------------------------------------------------------------

void Server::SetReady(Connection& connection) {
    // Set before the objects are sent: one spawned by a serialise hook during the loop is not in
    // the copy below, and Spawn sends it because the connection already counts as ready.
    connection.isReady = true;
    // Everything spawned so far, oldest first, with its state as it is now.
    std::vector<engine::Ref<Identity>> objects;
    for (auto& [id, ref] : spawned_) objects.push_back(ref);
    Writer state;
    for (auto& ref : objects) {
        Identity* identity = ref.get();
        if (!identity || identity->node().IsDestroying()) continue;
        state.Reset();
        WriteFullState(*identity, state);
        SendSpawn(connection, *identity, state.Data());
    }
}

void Server::SetAllNotReady() {
    // From here SendToReady and Spawn pass over the connections until each reports ready again.
    for (auto& [id, c] : connections_) c->isReady = false;
}

void Server::SendScene(Connection& to) {
    Writer w;
    w.WriteString(sceneName_);
    // Sent directly, as a connection told to change scene is usually not ready and SendToReady
    // would leave it out.
    Send(to, Id(MessageId::Scene), w.Data());
}

void Server::SpawnSceneObjects() {
    if (!active_) return;
    auto& world = network_.engine().world();
    for (Identity* identity : world.FindAll<Identity>(false)) {
        // Leaves out objects made at run time and scene objects that already have a net id, so a
        // second call spawns only what is new.
        if (identity->sceneId == 0 || identity->netId_ != 0) continue;
        if (identity->node().sceneId() != world.activeSceneId()) continue;
        Spawn(identity->node());
    }
}

// --- Objects -------------------------------------------------------------------------------

Identity* Server::Find(uint32_t netId) const {
    auto it = spawned_.find(netId);
    return it == spawned_.end() ? nullptr : it->second.get();
}

// Leaves its result in the shared part_, which the next call overwrites, so callers copy it out at
// once. The failure is noted and thrown on, so Guard still sees the exception while the caller
// learns that the part is incomplete.
bool Server::SerializePart(Behaviour& behaviour, bool initialState) {
    part_.Reset();
    bool ok = true;
    network_.engine().world().Guard(behaviour, "OnSerialize", [&] {
        try {
            behaviour.OnSerialize(part_, initialState);
        } catch (...) {
            ok = false;
            throw;
        }
    });
    return ok;
}

void Server::WriteFullState(Identity& identity, Writer& out) {
    // Each behaviour gets a part, in index order and with its length. If the second of three
    // fails, the message holds 3, a part, an empty part and a part, so the third still lines up.
    out.WriteVarUInt(static_cast<uint32_t>(identity.behaviours_.size()));
    for (Behaviour* b : identity.behaviours_) {
        // A behaviour that fails to write sends an empty part; the others are unharmed.
        if (!SerializePart(*b, true)) part_.Reset();
        out.WriteBlob(part_.Data());
    }
}

// The state is written once for all receivers, while the two ownership flags differ for each and
// are worked out here. The state must not point into message_, which is reset before the state is
// copied.
void Server::SendSpawn(Connection& to, Identity& identity, std::span<const std::byte> state) {
    engine::Transform& t = identity.node().transform;
    message_.Reset();
    message_.WriteVarUInt(identity.netId_);
    const bool owned = identity.ownerId_ == to.id;
    message_.WriteBool(owned);
    message_.WriteBool(owned && to.identity.get() == &identity);
    message_.WriteUInt64(identity.sceneId);
    message_.WriteUInt32(identity.assetId);
    message_.WriteVector3(t.position());
    message_.WriteFloat(t.rotation());
    message_.WriteVector3(t.localScale);
    message_.WriteRaw(state);
    Send(to, Id(MessageId::Spawn), message_.Data());
}

// Gives the object an id and an owner, runs its start hooks and then sends it to the ready
// connections. Returns false when the object is refused or a start hook destroys it.
bool Server::Spawn(engine::Node& node, Connection* owner) {
    auto& log = network_.log();
    if (!active_) {
        log.Warning("[Server] function 'Spawn' called when server was not active ({0})", node.name);
        return false;
    }
    Identity* identity = node.Get<Identity>();
    if (!identity) {
        log.Error("Spawn of '{0}' refused: it has no net::Identity", node.name);
        return false;
    }
    // Unspawn leaves the net id in place, so an object it took out of the network is refused here
    // as well until that id is reset.
    if (identity->netId_ != 0 || node.IsDestroying()) {
        log.Warning("Spawn of '{0}' refused: it is already spawned or being destroyed", node.name);
        return false;
    }
    if (identity->assetId == 0 && identity->sceneId == 0)
        if (const engine::Template* t = network_.engine().FindTemplate(node.name))
            identity->assetId = t->assetId;
    identity->netId_ = nextNetId_++;
    identity->isServer_ = true;
    identity->unspawned_ = false;
    identity->ownerId_ = owner ? owner->id : -1;
    identity->network_ = network_.weak_from_this();
    identity->CollectBehaviours();
    // Entered before the start hooks, so that Find works inside them and a hook that destroys the
    // object gets a proper Unspawn.
    spawned_[identity->netId_] = identity;
    // The host's own objects know their flags from the start (their engine start may run before
    // the host's own client reads the spawn); the client hooks still run when it does.
    if (Connection* local = localConnection(); local && local->isReady) {
        identity->isClient_ = true;
        if (owner == local) {
            identity->isOwned_ = true;
            identity->isLocalPlayer_ = local->identity.get() == identity;
        }
    }

    // Calls made by the start hooks reach nobody: no client knows the object yet.
    identity->starting_ = true;
    for (Behaviour* b : identity->behaviours_)
        network_.engine().world().Guard(*b, "OnStartServer", [&] { b->OnStartServer(); });
    identity->starting_ = false;
    if (!identity->isServer_) return false;  // a start hook destroyed it

    Writer state;
    // Written after the start hooks, so the values they set travel with the spawn. The dirty bits
    // are then cleared, or SendState would send the same values again.
    WriteFullState(*identity, state);
    for (Behaviour* b : identity->behaviours_) b->ClearDirtyBits();
    for (auto& [id, c] : connections_)
        if (c->isReady) SendSpawn(*c, *identity, state.Data());
    return true;
}

bool Server::AddPlayerForConnection(Connection& connection, engine::Node& player) {
    Identity* identity = player.Get<Identity>();
    if (!identity) {
        network_.log().Error("Player object '{0}' has no net::Identity", player.name);
        return false;
    }
    // Set before Spawn, which compares it with the object to tell the owner that this is its
    // player object.
    connection.identity = identity;
    return Spawn(player, &connection);
}

// The entry is erased before the stop hooks, so a hook that destroys the same object finds nothing
// to unspawn and no second message goes out. isServer_ stays true until the hooks are done.
void Server::Unspawn(Identity& identity, bool runStopHooks) {
    Writer w;
    w.WriteVarUInt(identity.netId_);
    SendToReady(Id(MessageId::Unspawn), w.Data());
    spawned_.erase(identity.netId_);
    if (runStopHooks)
        for (Behaviour* b : identity.behaviours_)
            network_.engine().world().Guard(*b, "OnStopServer", [&] { b->OnStopServer(); });
    identity.isServer_ = false;
    identity.unspawned_ = true;
}

void Server::Destroy(engine::Node& node) {
    Identity* identity = node.Get<Identity>();
    if (!active_) {
        network_.log().Warning("[Server] function 'Destroy' called when server was not active ({0})",
                               node.name);
    } else if (identity && identity->isServer_ && Find(identity->netId_) == identity) {
        Unspawn(*identity, true);
    }
    // The node is destroyed in each case, also with no server active or no Identity on it.
    network_.engine().Destroy(node);
}

void Server::Forget(Identity& identity) {
    // An object that went through Destroy has the flag cleared already, so its clients are told
    // once.
    if (!identity.isServer_) return;
    auto it = spawned_.find(identity.netId_);
    if (it == spawned_.end()) return;
    // Gone with a scene load (no client is ready then) or by a plain Destroy: clients are told.
    Unspawn(identity, false);
}

// --- State ---------------------------------------------------------------------------------

void Server::SendState() {
    if (!active_) return;
    bool anyReader = false;
    for (auto& [id, c] : connections_)
        if (c->isReady && !c->isLocal && !c->isDisconnecting) anyReader = true;
    for (auto& [netId, ref] : spawned_) {
        Identity* identity = ref.get();
        if (!identity) continue;
        bool dirty = false;
        for (Behaviour* b : identity->behaviours_) dirty = dirty || b->dirtyBits() != 0;
        if (!dirty) continue;
        if (anyReader) {
            message_.Reset();
            message_.WriteVarUInt(netId);
            // Each part follows its index, and no count is written: if only the third behaviour
            // changed, the message is the net id, 2 and one part. A behaviour that fails to write
            // is left out before its index is written, so the other parts stay readable.
            for (size_t i = 0; i < identity->behaviours_.size(); ++i) {
                Behaviour* b = identity->behaviours_[i];
                if (b->dirtyBits() == 0) continue;
                if (!SerializePart(*b, false)) continue;
                message_.WriteVarUInt(static_cast<uint32_t>(i));
                message_.WriteBlob(part_.Data());
            }
            // The host's own client is left out, as it uses these same objects and already has
            // their values.
            SendToReady(Id(MessageId::State), message_.Data(), kReliable, false);
        }
        for (Behaviour* b : identity->behaviours_) b->ClearDirtyBits();
    }
}

void Server::Flush() {
    // Connections that were retired are off this list and are not flushed here.
    for (Connection* c : ordered_) c->Flush();
}

}  // namespace net
