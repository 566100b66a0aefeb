/*
 * Runs the client end of a connection, over a transport or straight to a server in the same
 * process, and mirrors the host's spawned objects. Incoming packets wait in a queue until Dispatch
 * hands them to HandlePacket, which passes their messages by id to the handlers set in the
 * constructor. A remote client creates objects or takes them from the loaded scene, while the
 * host's own client only flags the server's objects. After a scene loads the client reports Ready,
 * and asks for a player if it has none. Handlers, hooks and callbacks can disconnect midway, so
 * the loops recheck active_.
 */
#include "platform/net/Client.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/World.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Clock.h"
#include "platform/net/Identity.h"
#include "platform/net/MessageId.h"
#include "platform/net/Network.h"
#include "platform/net/RemoteCalls.h"
#include "platform/net/Server.h"
#include "platform/net/Unbatcher.h"

namespace net {

Client::Client(Network& network) : network_(network) {
    RegisterHandler(Id(MessageId::Scene), [this](Reader& r) { OnScene(r); });
    RegisterHandler(Id(MessageId::Spawn), [this](Reader& r) { OnSpawn(r); });
    RegisterHandler(Id(MessageId::Unspawn), [this](Reader& r) { OnUnspawn(r); });
    RegisterHandler(Id(MessageId::State), [this](Reader& r) { OnState(r); });
    RegisterHandler(Id(MessageId::ClientCall), [this](Reader& r) { OnClientCall(r); });
    // Commands belong to the server; the handler here exists to log one that arrives on this side
    // by its signature.
    RegisterHandler(Id(MessageId::Command), [this](Reader& r) { OnWrongSideCall(r); });
    RegisterHandler(Id(MessageId::Pong), [this](Reader& r) { OnPong(r); });
}

// Registering an id again replaces its handler, the built-in ones included.
void Client::RegisterHandler(uint16_t messageId, Handler handler) {
    handlers_[messageId] = std::move(handler);
}

// True means only that the attempt has begun: connected_ stays false, and Send drops messages,
// until Dispatch handles the Connected event.
bool Client::Connect(Transport& transport, const std::string& address) {
    active_ = true;
    connected_ = false;
    isLocal_ = false;
    transport_ = &transport;
    inbox_ = std::make_shared<TransportInbox>();
    // The send callback holds this reference and asks it for the transport at each packet, so
    // packets are dropped quietly once the transport is gone.
    TransportRef ref = &transport;
    connection_ = std::make_unique<Connection>(
        0, false, static_cast<size_t>(transport.GetMaxPacketSize(kReliable)),
        static_cast<size_t>(transport.GetMaxPacketSize(kUnreliable)),
        [ref, log = &network_.log()](std::span<const std::byte> packet, int channel) {
            Transport* t = ref.get();
            if (!t) return;
            try {
                t->ClientSend(packet, channel);
            } catch (const std::exception& e) {
                // A failing send is logged and goes no further; it does not end the connection by
                // itself.
                log->Error("Send to the host failed: {0}", e.what());
            }
        });
    // The inbox is attached before connecting, so events raised inside ClientConnect already have
    // a place to go.
    TransportInbox::AttachClient(transport, inbox_);
    try {
        transport.ClientConnect(address);
    } catch (const std::exception& e) {
        network_.log().Error("StartClient failed: {0}", e.what());
        // Undoes the setup above, so a failed start leaves the client inactive and Connect can be
        // called again.
        TransportInbox::DetachClient(transport);
        active_ = false;
        transport_ = nullptr;
        connection_.reset();
        inbox_.reset();
        return false;
    }
    return true;
}

// There is no handshake, so the client counts as connected at once and onConnected runs before
// this returns. Packets go to the server by a direct call, and both channels share the reliable
// size limit.
void Client::ConnectLocal(Server& server) {
    active_ = true;
    connected_ = true;
    isLocal_ = true;
    localServer_ = &server;
    connection_ = std::make_unique<Connection>(
        0, true, kMaxReliableMessage, kMaxReliableMessage,
        [this](std::span<const std::byte> packet, int) {
            if (localServer_) localServer_->ReceiveLocal(packet);
        });
    server.AttachLocalClient(*this);
    if (onConnected) onConnected();
}

void Client::Disconnect() {
    if (!active_) return;
    const bool wasLocal = isLocal_;
    // The flags fall before any outside call, so a stop hook that calls Disconnect again returns
    // at once and one that sends has its message dropped.
    active_ = false;
    connected_ = false;
    if (wasLocal) {
        if (localServer_) localServer_->DetachLocalClient();
        localServer_ = nullptr;
    } else if (Transport* t = transport_.get()) {
        TransportInbox::DetachClient(*t);
        t->ClientDisconnect();
    }
    // onDisconnected is not called on this path; it reports only a Disconnected event from the
    // transport.
    Cleanup();
}

void Client::Cleanup() {
    // The references are copied and the map emptied before any hook runs, so a hook that despawns
    // or destroys objects cannot disturb the loop. An object destroyed by an earlier hook shows up
    // as null and is skipped.
    std::vector<engine::Ref<Identity>> objects;
    for (auto& [id, ref] : spawned_) objects.push_back(ref);
    spawned_.clear();
    for (auto& ref : objects) {
        Identity* identity = ref.get();
        if (!identity) continue;
        for (Behaviour* b : identity->behaviours_)
            network_.engine().world().Guard(*b, "OnStopClient", [&] { b->OnStopClient(); });
        if (isLocal_) {
            // The host's objects belong to its server.
            identity->isClient_ = identity->isOwned_ = identity->isLocalPlayer_ = false;
            continue;
        }
        // An object that came with the scene is switched off and indexed again, ready for a later
        // spawn; one made from a template is destroyed unless that is already under way.
        if (identity->sceneId != 0) {
            identity->ResetNetworkState();
            identity->node().SetActive(false);
            sceneObjects_[identity->sceneId] = identity;
        } else if (!identity->node().IsDestroying()) {
            network_.engine().Destroy(identity->node());
        }
    }
    // isLocal_ is reset only here because the loop above needs it to tell the server's objects
    // from this client's own.
    isLocal_ = false;
    ready_ = false;
    localPlayer = nullptr;
    pendingScene_.clear();
    localInbox_.clear();
    connection_.reset();
    transport_ = nullptr;
    inbox_.reset();
}

void Client::Send(uint16_t messageId, std::span<const std::byte> payload, int channel) {
    // Messages sent while not connected are dropped without a log line.
    if (!connection_ || !connected_) return;
    if (!connection_->Send(messageId, payload, channel))
        ReportTooLarge(network_.log(), messageId, payload.size(), channel);
}

// Null covers both an id that was not spawned and an object that has since been destroyed while
// its entry remained.
Identity* Client::Find(uint32_t netId) const {
    auto it = spawned_.find(netId);
    return it == spawned_.end() ? nullptr : it->second.get();
}

void Client::Forget(Identity& identity) {
    auto it = spawned_.find(identity.netId_);
    if (it != spawned_.end()) spawned_.erase(it);
}

// --- Frame ---------------------------------------------------------------------------------

void Client::Dispatch() {
    if (!active_) return;
    if (!localInbox_.empty()) {
        // The queue is moved out first, because handling a packet can make the server send more
        // through ReceiveLocal and so grow the vector being walked. Packets added that way wait
        // for the next Dispatch.
        auto packets = std::move(localInbox_);
        localInbox_.clear();
        for (const auto& p : packets) {
            if (!active_) break;
            HandlePacket(p);
        }
    }
    // Handlers may cause new events, so the inbox is drained again, but at most 16 times; anything
    // left waits for the next call and the frame can go on.
    for (int round = 0; round < 16 && active_ && inbox_ && !inbox_->Empty(); ++round) {
        // This shared pointer keeps the inbox alive when a handler disconnects and Cleanup resets
        // the member.
        auto inbox = inbox_;
        auto events = inbox->Take();
        for (auto& e : events) {
            // A handler may disconnect and connect again, which makes active_ true once more; the
            // changed inbox shows that the remaining events belong to the old connection.
            if (!active_ || inbox_ != inbox) break;
            HandleEvent(e);
        }
        inbox->Recycle(std::move(events));
    }
}

void Client::Flush() {
    if (connection_ && connected_) connection_->Flush();
}

void Client::ReceiveLocal(std::span<const std::byte> packet) {
    // The bytes are copied because the span belongs to the sender, and only queued so that a
    // server's send does not run client handlers inside itself.
    localInbox_.emplace_back(packet.begin(), packet.end());
}

void Client::HandleEvent(TransportEvent& e) {
    using K = TransportEvent::Kind;
    switch (e.kind) {
        case K::Connected:
            // A repeated Connected event is ignored, so the clock is not reset and onConnected
            // does not run twice for one connection.
            if (connected_) return;
            connected_ = true;
            network_.clock().Reset();
            if (onConnected) onConnected();
            return;
        case K::Data:
            // Data that comes before the Connected event is dropped.
            if (connected_) HandlePacket(e.data);
            return;
        case K::Disconnected: {
            // Even a link that never came up leaves the client idle, free to start again.
            if (Transport* t = transport_.get()) TransportInbox::DetachClient(*t);
            active_ = false;
            connected_ = false;
            // Cleanup finishes before the callback, so onDisconnected finds the client idle and
            // may call Connect; doing it afterwards would tear down the new connection.
            Cleanup();
            if (onDisconnected) onDisconnected();
            return;
        }
        case K::Error:
            if (onError)
                onError(e.error, e.reason);
            else
                network_.log().Warning("Transport error on the client: {0} {1}",
                                       TransportErrorName(e.error), e.reason);
            return;
    }
}

void Client::HandlePacket(std::span<const std::byte> packet) {
    // A packet's messages mostly share a few ids: look each run up once. Map nodes stay put when
    // a handler registers another.
    uint16_t lastId = 0;
    const Handler* handler = nullptr;
    try {
        Unbatcher::ForEach(packet, [&](uint16_t id, Reader& r) {
            // An earlier message in the same packet may have ended the connection; the rest are
            // stepped over.
            if (!active_) {
                Unbatcher::Skip(r);
                return;
            }
            // Ids 5, 5, 7 cost two lookups. The null test matters because lastId starts at 0,
            // which could also be a real id. An unknown id leaves the remembered pair as it was.
            if (!handler || id != lastId) {
                auto it = handlers_.find(id);
                if (it == handlers_.end()) {
                    network_.log().Warning("Dropped a message with unknown id {0} from the host", id);
                    Unbatcher::Skip(r);
                    return;
                }
                lastId = id;
                handler = &it->second;
            }
            (*handler)(r);
        });
    } catch (const ReadError& e) {
        // The try surrounds the whole walk, so a read error that gets here also ends the handling
        // of later messages in this packet.
        network_.log().Warning("Dropped a message from the host that does not read ({0})", e.what());
    }
}

// --- Scenes --------------------------------------------------------------------------------

void Client::OnScene(Reader& r) {
    // The name is read before the local check, so the host's own client consumes the message too.
    const std::string name = ReadSceneName(r);
    if (isLocal_) return;  // the host's own client shares the server's scene
    ready_ = false;
    localPlayer = nullptr;
    // Set before LoadScene, so OnSceneLoaded can match the name even if loading finishes inside
    // that call.
    pendingScene_ = name;
    network_.engine().LoadScene(name);
    if (onSceneMessage) onSceneMessage(name);
}

void Client::OnSceneLoaded(const std::string& sceneName) {
    if (!active_) return;
    if (isLocal_) {
        // The host's client has no pending scene; it reports ready when the loaded scene is the
        // one the server is running.
        if (localServer_ && localServer_->sceneName() == sceneName) SendReady(sceneName);
        return;
    }
    // The index must be complete before Ready goes out, since the spawns that follow look scene
    // objects up in it. It is built even when this scene is not the pending one.
    PrepareSceneObjects();
    if (connected_ && pendingScene_ == sceneName) {
        pendingScene_.clear();
        SendReady(sceneName);
    }
}

void Client::SendReady(const std::string& sceneName) {
    Writer w;
    w.WriteString(sceneName);
    Send(Id(MessageId::Ready), w.Data());
    ready_ = true;
    // A client that becomes ready again while it still has its player does not ask for a second
    // one.
    if (!localPlayer) Send(Id(MessageId::AddPlayer), w.Data());
}

void Client::PrepareSceneObjects() {
    auto& world = network_.engine().world();
    // Rebuilt from nothing for the active scene. Objects without a scene id, those already holding
    // a net id and those of other scenes are left out; the rest are hidden until the host spawns
    // them.
    sceneObjects_.clear();
    for (Identity* identity : world.FindAll<Identity>(true)) {
        if (identity->sceneId == 0 || identity->netId_ != 0) continue;
        if (identity->node().sceneId() != world.activeSceneId()) continue;
        sceneObjects_[identity->sceneId] = identity;
        identity->node().SetActive(false);
    }
}

// --- Objects -------------------------------------------------------------------------------

void Client::ApplyState(Identity& identity, const std::vector<std::span<const std::byte>>& parts,
                        bool initialState) {
    // Part i belongs to behaviour i. With 3 parts for 2 behaviours a warning is logged, the first
    // two are applied and the third is ignored.
    auto& log = network_.log();
    const auto& behaviours = identity.behaviours_;
    if (parts.size() != behaviours.size())
        log.Warning("State of object {0} has {1} parts for {2} behaviours", identity.netId_,
                    parts.size(), behaviours.size());
    // In a delta an empty part means that behaviour has no news and is skipped; in a full state
    // even an empty part is passed on.
    for (size_t i = 0; i < parts.size() && i < behaviours.size(); ++i)
        if (initialState || !parts[i].empty()) {
            Behaviour& b = *behaviours[i];
            Reader r(parts[i]);
            try {
                b.OnDeserialize(r, initialState);
                // Leftover bytes only cause a warning: what was read has already been applied.
                if (r.Remaining() != 0)
                    log.Warning("State of {0} on object {1} left {2} bytes unread", b.TypeName(),
                                identity.netId_, r.Remaining());
            } catch (const ReadError& e) {
                // The part's length kept the other behaviours' parts in step.
                log.Warning("Dropped the state of {0} on object {1}: {2}", b.TypeName(),
                            identity.netId_, e.what());
            } catch (const std::exception& e) {
                network_.engine().world().ReportFailure(b, "OnDeserialize", e.what());
            }
        }
}

void Client::OnSpawn(Reader& r) {
    const uint32_t netId = r.ReadVarUInt();
    const bool owned = r.ReadBool();
    const bool localPlayerFlag = r.ReadBool();
    const uint64_t sceneId = r.ReadUInt64();
    const uint32_t assetId = r.ReadUInt32();
    const Vector3 position = r.ReadVector3<Vector3>();
    const float rotation = r.ReadFloat();
    const Vector3 scale = r.ReadVector3<Vector3>();
    const uint32_t count = r.ReadVarUInt();
    // The count comes from the message, so it is bounded before reserve allocates for it.
    if (count > kMaxBehaviours) throw ReadError("spawn names more behaviours than an object has");
    std::vector<std::span<const std::byte>> parts;
    parts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t length = r.ReadVarULong();
        // Compared as 64-bit values before the cast, so a large length cannot be cut down to one
        // that seems to fit.
        if (length > r.Remaining()) throw ReadError("state part longer than the message");
        // The parts are views into the message, not copies, and must be used before this handler
        // returns.
        parts.push_back(r.ReadSpan(static_cast<size_t>(length)));
    }
    auto& world = network_.engine().world();

    if (isLocal_) {
        // The host's own client makes nothing: the object is the server's.
        Identity* identity = localServer_ ? localServer_->Find(netId) : nullptr;
        // A repeated spawn stops here, so the start hooks do not run twice for one object.
        if (!identity || Find(netId)) return;
        identity->isClient_ = true;
        identity->isOwned_ = owned;
        identity->isLocalPlayer_ = localPlayerFlag;
        // The flags and the map entry are set before the hooks, which may ask isOwned or look the
        // object up.
        spawned_[netId] = identity;
        for (Behaviour* b : identity->behaviours_)
            world.Guard(*b, "OnStartClient", [&] { b->OnStartClient(); });
        if (localPlayerFlag) {
            localPlayer = identity;
            for (Behaviour* b : identity->behaviours_)
                world.Guard(*b, "OnStartLocalPlayer", [&] { b->OnStartLocalPlayer(); });
        }
        return;
    }

    if (Identity* known = Find(netId)) {
        // Sent again when this client became ready again: only the state is news.
        ApplyState(*known, parts, true);
        return;
    }

    engine::Node* node = nullptr;
    if (sceneId != 0) {
        auto it = sceneObjects_.find(sceneId);
        // The index can hold a reference to an object destroyed since the scene loaded, so an
        // entry alone is not enough.
        if (it == sceneObjects_.end() || !it->second) {
            network_.log().Warning("Spawn of scene object {0:x} that this scene does not have; dropped",
                                   sceneId);
            return;
        }
        node = &it->second->node();
        // A spawned object leaves the index; OnUnspawn or Cleanup puts it back.
        sceneObjects_.erase(it);
        node->transform.SetPosition(position);
        node->transform.SetRotation(rotation);
        node->transform.localScale = scale;
        // Activated last, so the object appears at the host's position and not where the scene
        // placed it.
        node->SetActive(true);
    } else {
        const engine::Template* t = network_.engine().FindTemplateByAssetId(assetId);
        if (!t) {
            network_.log().Warning("Spawn of object {0} with unknown asset id {1}; dropped", netId, assetId);
            return;
        }
        node = &network_.engine().Create(*t, position, rotation);
        node->transform.localScale = scale;
    }
    Identity* identity = node->Get<Identity>();
    if (!identity) {
        network_.log().Warning("Spawned object {0} has no net::Identity; dropped", netId);
        // Only a node created above is destroyed; one that belongs to the scene stays.
        if (sceneId == 0) network_.engine().Destroy(*node);
        return;
    }
    identity->netId_ = netId;
    identity->isClient_ = true;
    identity->isOwned_ = owned;
    identity->isLocalPlayer_ = localPlayerFlag;
    identity->network_ = network_.weak_from_this();
    // Must come before ApplyState, which matches the parts to this list by position.
    identity->CollectBehaviours();
    spawned_[netId] = identity;

    // The state goes in before the hooks, so OnStartClient already sees the host's values. The
    // local player hooks come last, after every behaviour has had its OnStartClient.
    ApplyState(*identity, parts, true);
    for (Behaviour* b : identity->behaviours_)
        world.Guard(*b, "OnStartClient", [&] { b->OnStartClient(); });
    if (localPlayerFlag) {
        localPlayer = identity;
        for (Behaviour* b : identity->behaviours_)
            world.Guard(*b, "OnStartLocalPlayer", [&] { b->OnStartLocalPlayer(); });
    }
}

void Client::OnUnspawn(Reader& r) {
    const uint32_t netId = r.ReadVarUInt();
    auto it = spawned_.find(netId);
    if (it == spawned_.end()) return;  // already gone here: nothing to do
    Identity* identity = it->second.get();
    // Erased before the hooks, so Find no longer returns the object while OnStopClient runs;
    // localPlayer still points to it until they finish.
    spawned_.erase(it);
    if (!identity) return;
    for (Behaviour* b : identity->behaviours_)
        network_.engine().world().Guard(*b, "OnStopClient", [&] { b->OnStopClient(); });
    if (localPlayer.get() == identity) localPlayer = nullptr;
    if (isLocal_) {
        // The server still owns the object, so only the client's marks are removed.
        identity->isClient_ = identity->isOwned_ = identity->isLocalPlayer_ = false;
        return;
    }
    if (identity->sceneId != 0) {
        identity->ResetNetworkState();
        identity->node().SetActive(false);
        sceneObjects_[identity->sceneId] = identity;
    } else {
        network_.engine().Destroy(identity->node());
    }
}

void Client::OnState(Reader& r) {
    const uint32_t netId = r.ReadVarUInt();
    std::vector<std::span<const std::byte>> parts;
    Identity* identity = Find(netId);
    // For an object that is gone the count is 0: the loop still reads the message to its end but
    // keeps nothing.
    const size_t count = identity ? identity->behaviours_.size() : 0;
    parts.resize(count);
    // Only changed behaviours are listed, as index, length and bytes. For 3 behaviours, a message
    // with index 1 and 4 bytes leaves parts 0 and 2 empty, and ApplyState skips them.
    while (r.Remaining() > 0) {
        const uint32_t index = r.ReadVarUInt();
        const uint64_t length = r.ReadVarULong();
        if (length > r.Remaining()) throw ReadError("state part longer than the message");
        auto bytes = r.ReadSpan(static_cast<size_t>(length));
        // An index beyond the list is ignored; its length has already moved the reader to the next
        // entry.
        if (index < count) parts[index] = bytes;
    }
    // State of an object that is gone here (a scene change under way) is dropped silently.
    if (!identity || isLocal_) return;
    ApplyState(*identity, parts, false);
}

void Client::OnClientCall(Reader& r) {
    const uint32_t netId = r.ReadVarUInt();
    const uint32_t index = r.ReadVarUInt();
    const RemoteCall* call = RemoteCalls::Find(r.ReadUInt32());
    if (!call) {
        network_.log().Warning("Dropped a client call with an unknown id");
        Unbatcher::Skip(r);
        return;
    }
    // Commands and client calls are found in the same registry, so the kind is checked to keep a
    // command's body from running here.
    if (call->kind != CallKind::ClientCall) {
        network_.log().Error("Dropped command {0}: it arrived as a client call", call->signature);
        Unbatcher::Skip(r);
        return;
    }
    Identity* identity = Find(netId);
    if (!identity || index >= identity->behaviours_.size()) {
        network_.log().Warning("Dropped client call {0} for object {1}, which is not spawned here",
                               call->signature, netId);
        Unbatcher::Skip(r);
        return;
    }
    Behaviour& target = *identity->behaviours_[index];
    // The callback runs the bound call under Guard, with the call's signature as the label. A
    // false result means the behaviour at this index does not fit the method.
    const bool bound = call->bind(target, r, [&](FunctionRef<void()> run) {
        network_.engine().world().Guard(target, call->signature.c_str(), run);
    });
    if (!bound)
        network_.log().Warning("Dropped client call {0}: object {1} has no such behaviour",
                               call->signature, netId);
}

void Client::OnWrongSideCall(Reader& r) {
    // The object id and behaviour index are read only to reach the call id behind them.
    r.ReadVarUInt();
    r.ReadVarUInt();
    const RemoteCall* call = RemoteCalls::Find(r.ReadUInt32());
    network_.log().Error("Dropped command {0}: no server is active here",
                         call ? call->signature : std::string("with an unknown id"));
    Unbatcher::Skip(r);
}

void Client::OnPong(Reader& r) {
    // Both times are read even on the host's own client, which then leaves the clock alone.
    const double sent = r.ReadDouble();
    const double hostTime = r.ReadDouble();
    if (!isLocal_) network_.clock().OnPong(sent, hostTime);
}

}  // namespace net
