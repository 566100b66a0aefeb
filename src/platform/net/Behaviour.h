// platform/net/Behaviour.h — a component of a networked object (a node with a net::Identity):
// synchronised variables, commands, client calls and the network start and stop hooks.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/net/RemoteCalls.h"
#include "platform/net/Synced.h"
#include "platform/net/WriterPool.h"

namespace net {

class Connection;
class Identity;

class Behaviour : public engine::Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour&) = default;

    // The identity on this behaviour's node (null when the node has none).
    Identity* identity() const;
    uint32_t netId() const;
    bool isServer() const;       // spawned by this copy's server
    bool isClient() const;       // known to this copy's client
    bool isOwned() const;        // this copy's client owns the object
    bool isLocalPlayer() const;  // the object is this copy's own player object
    // On the server: the connection that owns the object (null for the host's own objects too
    // when they have no owner).
    Connection* connectionToClient() const;
    // Inside a command body on the server: the id of the connection that sent it.
    int commandSender() const;

    // Commands go from this copy's client to the host; client calls from the host to every ready
    // client, the host's own included. Both are registered first (RemoteCalls.h).
    template <auto Method, typename... A>
    void SendCommand(A&&... args) {
        auto w = BeginCall();
        detail::MethodTraits<decltype(Method)>::Write(*w, std::forward<A>(args)...);
        SendCommandMessage(RemoteCalls::Of<Method>(), *w);
    }
    template <auto Method, typename... A>
    void SendClientCall(A&&... args) {
        auto w = BeginCall();
        detail::MethodTraits<decltype(Method)>::Write(*w, std::forward<A>(args)...);
        SendClientCallMessage(RemoteCalls::Of<Method>(), *w);
    }

    // This behaviour's part of the object's state. The default writes its synchronised variables:
    // a full state is every variable in declaration order; a delta is the dirty mask (var), then
    // the variables whose bits are set. Overrides read exactly what they write.
    virtual void OnSerialize(Writer& w, bool initialState);
    virtual void OnDeserialize(Reader& r, bool initialState);

    uint64_t dirtyBits() const { return dirtyBits_; }
    void SetDirtyBit(int bit) { dirtyBits_ |= uint64_t{1} << bit; }
    void ClearDirtyBits() { dirtyBits_ = 0; }

    // Hooks of the network life of the object, called by the library.
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnStartLocalPlayer() {}

private:
    friend class SyncedBase;

    int AddSynced(const SyncedBase& variable);
    SyncedBase& SyncedAt(size_t index) const;
    // A pooled writer for the parameters of one call.
    static WriterPool::Handle BeginCall();
    void SendCommandMessage(const RemoteCall* call, Writer& params);
    void SendClientCallMessage(const RemoteCall* call, Writer& params);

    std::vector<std::ptrdiff_t> synced_;  // offsets of this behaviour's Synced members
    uint64_t dirtyBits_ = 0;
    // The node's identity once found: components never leave their node, and the question is
    // asked many times a frame. A copy looks for its own.
    struct FoundIdentity {
        Identity* at = nullptr;
        FoundIdentity() = default;
        FoundIdentity(const FoundIdentity&) {}
        FoundIdentity& operator=(const FoundIdentity&) {
            at = nullptr;
            return *this;
        }
    };
    mutable FoundIdentity identity_;
};

}  // namespace net
