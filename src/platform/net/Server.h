// platform/net/Server.h — the host's side of the library: connections (the host's own local
// connection with id 0, remote ones with the transport's ids), message handlers by id, spawned
// objects, readiness and the state sent every frame.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/net/Connection.h"
#include "platform/net/MessageId.h"
#include "platform/net/Reader.h"
#include "platform/net/Transport.h"
#include "platform/net/TransportInbox.h"
#include "platform/net/TransportRef.h"
#include "platform/net/Writer.h"

namespace engine {
class Node;
}

namespace net {

class Behaviour;
class Client;
class Identity;
class Network;
struct RemoteCall;

class Server {
public:
    using Handler = std::function<void(Connection& from, Reader& payload)>;

    explicit Server(Network& network);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool active() const { return active_; }
    // Starts the library's server, and the transport's when one is given. The library's server
    // runs even when the transport refuses (it then only serves the host's own client).
    void Start(Transport* transport);
    // Destroys spawned objects (scene objects are only reset), drops every connection and stops
    // the transport's server.
    void Stop();
    Transport* transport() const { return transport_.get(); }

    // Connections in ascending id, the host's own (0) first.
    const std::map<int, std::unique_ptr<Connection>>& connections() const { return connections_; }
    Connection* FindConnection(int id) const;
    Connection* localConnection() const { return FindConnection(0); }
    // Asks the transport to drop a remote connection; nothing more is sent to it or read from it.
    void Disconnect(Connection& connection);

    void RegisterHandler(uint16_t messageId, Handler handler);
    // To every ready connection (the local one too unless told otherwise).
    void SendToReady(uint16_t messageId, std::span<const std::byte> payload, int channel = kReliable,
                     bool includeLocal = true);
    void Send(Connection& to, uint16_t messageId, std::span<const std::byte> payload,
              int channel = kReliable);

    // Objects. Spawn runs the server-start hooks, then sends the full state to every ready
    // connection; owner is the connection whose client owns the object, if any.
    bool Spawn(engine::Node& node, Connection* owner = nullptr);
    // Unspawns at once (every ready client is told), then destroys the node.
    void Destroy(engine::Node& node);
    Identity* Find(uint32_t netId) const;
    const std::map<uint32_t, engine::Ref<Identity>>& spawned() const { return spawned_; }
    // Makes the node the connection's player object and spawns it owned by that connection.
    bool AddPlayerForConnection(Connection& connection, engine::Node& player);

    // Scenes. The name clients must name in their ready and add-player requests.
    const std::string& sceneName() const { return sceneName_; }
    void SetSceneName(std::string name) { sceneName_ = std::move(name); }
    void SetAllNotReady();
    // Tells a client to load the server's scene.
    void SendScene(Connection& to);
    // Every connection sees this scene's objects once it is ready: spawns them.
    void SpawnSceneObjects();

    // Inside a command body: the id of the connection that sent it; -1 elsewhere.
    int currentSender() const { return currentSender_; }

    // Frame steps, called by Network.
    void Dispatch();
    void SendState();
    void Flush();

    // The host's own client.
    void AttachLocalClient(Client& client);
    void DetachLocalClient();
    void ReceiveLocal(std::span<const std::byte> packet);

    // Called by Identity when its node goes (a scene load or a plain Destroy).
    void Forget(Identity& identity);

    // What the manager hears.
    std::function<void(Connection&)> onConnected;
    std::function<void(Connection&)> onDisconnected;
    std::function<void(Connection&)> onReady;
    std::function<void(Connection&)> onAddPlayer;
    std::function<void(Connection*, TransportError, const std::string&)> onError;

private:
    void HandleEvent(TransportEvent& event);
    void HandlePacket(Connection& from, std::span<const std::byte> packet);
    void SetReady(Connection& connection);
    void SendSpawn(Connection& to, Identity& identity, std::span<const std::byte> state);
    void WriteFullState(Identity& identity, Writer& out);
    // One behaviour's part into part_; false when its OnSerialize threw (reported).
    bool SerializePart(Behaviour& behaviour, bool initialState);
    void Unspawn(Identity& identity, bool runStopHooks);
    void OnReadyMessage(Connection& from, Reader& r);
    void OnAddPlayerMessage(Connection& from, Reader& r);
    void OnCommand(Connection& from, Reader& r);
    void OnWrongSideCall(Connection& from, Reader& r);
    void OnPing(Connection& from, Reader& r);
    std::unique_ptr<Connection> MakeRemote(int id);
    void Retire(std::unique_ptr<Connection> connection);
    // Call after every change to connections_.
    void ListConnections();

    Network& network_;
    bool active_ = false;
    TransportRef transport_;
    std::shared_ptr<TransportInbox> inbox_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> ordered_;  // connections_ in its order, for the loops run per message
    std::vector<std::unique_ptr<Connection>> retired_;  // gone, but perhaps still being read
    std::unordered_map<uint16_t, Handler> handlers_;
    std::map<uint32_t, engine::Ref<Identity>> spawned_;
    uint32_t nextNetId_ = 1;
    std::string sceneName_;
    int currentSender_ = -1;
    Client* localClient_ = nullptr;
    std::vector<std::vector<std::byte>> localInbox_;  // packets of the host's own client
    Writer message_;                                  // one message being built
    Writer part_;                                     // one behaviour's part of it
};

}  // namespace net
