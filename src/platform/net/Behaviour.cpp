/*
 * Carries a behaviour's synchronised variables and remote calls between host and clients. A
 * variable registers with its owner on construction and gets a bit; marking it dirty sets that
 * bit, and a delta from OnSerialize writes the mask and the variables it names, which
 * OnDeserialize reads back in the same order. The two send methods wrap the parameters collected
 * in a pooled writer with the ids that locate the target, after checks that may drop the call.
 */
#include "platform/net/Behaviour.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/World.h"
#include "platform/net/Identity.h"
#include "platform/net/MessageId.h"
#include "platform/net/Network.h"

namespace net {

// --- Synchronised variables ----------------------------------------------------------------

SyncedBase::SyncedBase(Behaviour& owner)
    : offset_(reinterpret_cast<const char*>(this) - reinterpret_cast<const char*>(&owner)),
      bit_(owner.AddSynced(*this)) {}

bool SyncedBase::HostRunning() const {
    Network* network = Network::CurrentIfAny();
    return network && network->server().active();
}

void SyncedBase::MarkDirty() const { owner().SetDirtyBit(bit_); }

// The hook runs under the world's Guard, with the owner as the component to name, when a network
// exists; without one it runs directly and its exceptions reach the caller.
void SyncedBase::RunHook(const std::function<void()>& hook) const {
    Behaviour& b = owner();
    if (Network* network = Network::CurrentIfAny())
        network->engine().world().Guard(b, "synchronised variable hook", hook);
    else
        hook();
}

int Behaviour::AddSynced(const SyncedBase& variable) {
    // The dirty mask is one 64-bit word, so a 65th variable would have no bit.
    if (synced_.size() >= 64) throw std::logic_error("a behaviour holds at most 64 synchronised variables");
    // An offset, not a pointer, is stored: the defaulted copy constructor copies this list, and in
    // the copy the same offsets lead to the copy's own members.
    synced_.push_back(reinterpret_cast<const char*>(&variable) - reinterpret_cast<const char*>(this));
    return static_cast<int>(synced_.size() - 1);
}

SyncedBase& Behaviour::SyncedAt(size_t index) const {
    return *reinterpret_cast<SyncedBase*>(const_cast<char*>(reinterpret_cast<const char*>(this)) +
                                          synced_[index]);
}

// Writing leaves dirtyBits_ as it is, so the caller decides when to clear it and can serialise the
// same delta more than once.
void Behaviour::OnSerialize(Writer& w, bool initialState) {
    if (initialState) {
        for (size_t i = 0; i < synced_.size(); ++i) SyncedAt(i).Write(w);
        return;
    }
    // Bits without a variable are cut off, because the reader refuses them: with 3 variables the
    // mask is ANDed with 7. The full count is handled apart since shifting a 64-bit value by 64 is
    // undefined.
    const uint64_t mask = synced_.size() >= 64 ? dirtyBits_ : dirtyBits_ & ((uint64_t{1} << synced_.size()) - 1);
    w.WriteVarULong(mask);
    for (size_t i = 0; i < synced_.size(); ++i)
        if (mask & (uint64_t{1} << i)) SyncedAt(i).Write(w);
}

void Behaviour::OnDeserialize(Reader& r, bool initialState) {
    // A full state carries no mask or count, so both ends must have declared the same variables in
    // the same order.
    if (initialState) {
        for (size_t i = 0; i < synced_.size(); ++i) SyncedAt(i).Read(r);
        return;
    }
    const uint64_t mask = r.ReadVarULong();
    // With 3 variables a mask of 8 is refused before a variable is touched. At 64 variables every
    // bit is valid, and the shift would be undefined.
    if (synced_.size() < 64 && (mask >> synced_.size()) != 0)
        throw ReadError("dirty mask names variables the behaviour does not have");
    for (size_t i = 0; i < synced_.size(); ++i)
        if (mask & (uint64_t{1} << i)) SyncedAt(i).Read(r);
}

// --- Network flags -------------------------------------------------------------------------

Identity* Behaviour::identity() const {
    // Only a found identity is remembered; while the node has none, the lookup is repeated on the
    // next question.
    if (!identity_.at) identity_.at = node().Get<Identity>();
    return identity_.at;
}

uint32_t Behaviour::netId() const {
    const Identity* id = identity();
    return id ? id->netId() : 0;
}
bool Behaviour::isServer() const {
    const Identity* id = identity();
    return id && id->isServer();
}
bool Behaviour::isClient() const {
    const Identity* id = identity();
    return id && id->isClient();
}
bool Behaviour::isOwned() const {
    const Identity* id = identity();
    return id && id->isOwned();
}
bool Behaviour::isLocalPlayer() const {
    const Identity* id = identity();
    return id && id->isLocalPlayer();
}

Connection* Behaviour::connectionToClient() const {
    const Identity* id = identity();
    if (!id || !id->isServer()) return nullptr;
    Network* network = Network::CurrentIfAny();
    return network ? network->server().FindConnection(id->ownerConnectionId()) : nullptr;
}

int Behaviour::commandSender() const {
    Network* network = Network::CurrentIfAny();
    return network ? network->server().currentSender() : -1;
}

// --- Remote calls --------------------------------------------------------------------------

WriterPool::Handle Behaviour::BeginCall() { return Network::Current().writers().Get(); }

namespace {
// The field order must match what Client::OnClientCall reads. Callers check that IndexOf is not
// negative first, since the cast would turn -1 into a huge index.
void WriteCall(Writer& out, const Identity& identity, const Behaviour& b, const RemoteCall& call,
               const Writer& params) {
    out.WriteVarUInt(identity.netId());
    out.WriteVarUInt(static_cast<uint32_t>(identity.IndexOf(b)));
    out.WriteUInt32(call.id);
    out.WriteRaw(params.Data());
}
}  // namespace

void Behaviour::SendCommandMessage(const RemoteCall* call, Writer& params) {
    Network& network = Network::Current();
    auto& log = network.log();
    if (!call) {
        log.Error("A command of {0} was sent without being registered", TypeName());
        return;
    }
    Client& client = network.client();
    if (!client.active() || !client.connected()) {
        log.Warning("[Client] command '{0}' called when client was not active", call->signature);
        return;
    }
    const Identity* id = identity();
    if (!id || !id->isClient() || id->IndexOf(*this) < 0) {
        log.Warning("Dropped command {0}: the object is not spawned yet", call->signature);
        return;
    }
    // Only calls registered as needing ownership are stopped here; others may be sent by a client
    // that does not own the object.
    if (call->requiresOwner && !id->isOwned()) {
        log.Warning("Refused command {0} on object {1}: this client does not own it", call->signature,
                    id->netId());
        return;
    }
    auto message = network.writers().Get();
    WriteCall(*message, *id, *this, *call, params);
    client.Send(static_cast<uint16_t>(MessageId::Command), message->Data());
}

void Behaviour::SendClientCallMessage(const RemoteCall* call, Writer& params) {
    Network& network = Network::Current();
    auto& log = network.log();
    if (!call) {
        log.Error("A client call of {0} was sent without being registered", TypeName());
        return;
    }
    Server& server = network.server();
    if (!server.active()) {
        log.Warning("[Server] client call '{0}' called when server was not active", call->signature);
        return;
    }
    const Identity* id = identity();
    // Tested before the spawned check, so these expected cases return without its warning.
    if (id && (id->unspawned_ || id->starting_)) return;  // destroyed, or no client knows it yet
    if (!id || !id->isServer() || id->IndexOf(*this) < 0) {
        log.Warning("Client call {0} on an object that is not spawned reaches nobody", call->signature);
        return;
    }
    auto message = network.writers().Get();
    WriteCall(*message, *id, *this, *call, params);
    server.SendToReady(static_cast<uint16_t>(MessageId::ClientCall), message->Data());
}

}  // namespace net
