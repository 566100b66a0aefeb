/*
 * Drives the current Network's server and client through starts, stops and scene changes, and
 * gives the default answers to their events. A start reads the transport at that moment and is
 * refused while either role runs. Hosting starts the server first, links the local client to it,
 * then enters the online scene. When that means a load, the spawning is left to Network, which
 * does it once it sees the new active scene.
 */
#include "platform/net/Manager.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/Identity.h"
#include "platform/net/MessageId.h"
#include "platform/net/Network.h"

namespace net {

Manager* Manager::Active() {
    Network* network = Network::CurrentIfAny();
    return network ? network->activeManager() : nullptr;
}

void Manager::OnCreate() { Network::Current().SetActiveManager(this); }

void Manager::OnDestroy() {
    Network* network = Network::CurrentIfAny();
    // By now Refs to this manager read null, so "active" is told by the running roles alone.
    if (!network || network->activeManager()) return;
    // Reached only when no other manager has taken over, so roles still running here have nobody
    // left to steer them.
    if (network->server().active() || network->client().active()) StopHost();
}

bool Manager::isNetworkActive() const {
    Network* network = Network::CurrentIfAny();
    return network && (network->server().active() || network->client().active());
}

// True means the caller must return without starting anything; the warning has been logged by
// then.
bool Manager::RefuseSecondStart(const char* operation) const {
    if (!isNetworkActive()) return false;
    engine().log().Warning("{0} refused: a host or client already runs", operation);
    return true;
}

void Manager::StartHost() {
    if (RefuseSecondStart("StartHost")) return;
    Network& network = Network::Current();
    Transport* t = transport.get();
    network.SetTransportInUse(t);
    // Not an error, unlike in StartClient: the server starts with a null transport and the local
    // client reaches it in-process.
    if (!t) engine().log().Warning("StartHost without a transport: only this copy can play");
    Server& server = network.server();
    server.Start(t);
    network.client().ConnectLocal(server);
    OnStartHost();
    const std::string scene = OnlineScene();
    // With "Arena" as online scene and "Lobby" active, Arena is loaded; an empty name, or Arena
    // already active, takes the other branch.
    if (!scene.empty() && scene != engine().ActiveSceneName()) {
        // Named before the load, because OnServerConnect sends this name to clients that join
        // while the scene is still loading.
        server.SetSceneName(scene);
        engine().LoadScene(scene);
    } else {
        // Already in the online scene: its objects go on the network now.
        server.SetSceneName(engine().ActiveSceneName());
        // The active scene id does not change here, so Network::CheckSceneLoad would not act. The
        // same steps run by hand in the same order: ids, server spawns, then the client's ready.
        Identity::GiveSceneIds(engine().world(), engine().ActiveSceneName());
        server.SpawnSceneObjects();
        network.client().OnSceneLoaded(engine().ActiveSceneName());
    }
}

void Manager::StartClient() {
    if (RefuseSecondStart("StartClient")) return;
    Network& network = Network::Current();
    Transport* t = transport.get();
    if (!t) {
        engine().log().Error("StartClient refused: no transport in use");
        return;
    }
    network.SetTransportInUse(t);
    // A true result means only that the transport accepted the attempt; OnClientConnect is the
    // hook for an established link.
    if (network.client().Connect(*t, networkAddress)) OnStartClient();
}

void Manager::StopHost() {
    Network* network = Network::CurrentIfAny();
    if (!network) return;
    // Read before the stops, since afterwards the server is no longer active and OnStopHost would
    // be skipped.
    const bool wasHost = network->server().active();
    // The client leaves while its server still runs. On a host, OnStopClient therefore comes
    // before OnStopHost.
    StopClient();
    StopServer();
    if (wasHost) OnStopHost();
}

void Manager::StopClient() {
    Network* network = Network::CurrentIfAny();
    if (!network || !network->client().active()) return;
    network->client().Disconnect();
    OnStopClient();
}

void Manager::StopServer() {
    Network* network = Network::CurrentIfAny();
    if (!network || !network->server().active()) return;
    network->server().Stop();
}

void Manager::ServerChangeScene(const std::string& sceneName) {
    Network* network = Network::CurrentIfAny();
    if (!network || !network->server().active()) {
        engine().log().Warning("[Server] function 'ServerChangeScene' called when server was not active");
        return;
    }
    // The same limit as in ReadSceneName: 256 bytes pass, while 257 would make each receiving
    // client throw on the message.
    if (sceneName.empty() || sceneName.size() > kMaxSceneName) {
        engine().log().Error("ServerChangeScene refused: '{0}' is not a scene name", sceneName);
        return;
    }
    Server& server = network->server();
    // Readiness is taken away before the scene is announced, so spawns and calls for the new scene
    // are held back from a client until it reports ready again.
    server.SetAllNotReady();
    server.SetSceneName(sceneName);
    for (const auto& [id, c] : server.connections())
        if (!c->isLocal) server.SendScene(*c);
    engine().LoadScene(sceneName);
}

void Manager::OnServerConnect(Connection& connection) {
    Server& server = Network::Current().server();
    // The name is empty until a start or scene change sets it; a client that connects before that
    // is told of no scene here.
    if (!server.sceneName().empty()) server.SendScene(connection);
}

void Manager::OnServerDisconnect(Connection& connection) {
    Server& server = Network::Current().server();
    // The player object and everything else the connection owned go with it.
    std::vector<engine::Node*> owned;
    // Gathered first and destroyed afterwards, because destroying an object can remove it from the
    // map being walked. Unowned objects have owner -1.
    for (const auto& [netId, ref] : server.spawned())
        if (Identity* id = ref.get(); id && id->ownerConnectionId() == connection.id)
            owned.push_back(&id->node());
    for (engine::Node* node : owned) server.Destroy(*node);
    if (serverDisconnected) serverDisconnected(connection);
}

void Manager::OnClientDisconnect() {
    if (clientDisconnected) clientDisconnected();
}

void Manager::OnServerAddPlayer(Connection& connection) {
    const engine::Template* t = engine().FindTemplate(playerTemplate);
    if (!t) {
        engine().log().Error("No player template '{0}' is registered", playerTemplate);
        return;
    }
    engine::Node& player = engine().Create(*t, Vector3{0, 0, 0}, 0);
    Network::Current().server().AddPlayerForConnection(connection, player);
}

void Manager::OnServerError(Connection* connection, TransportError error, const std::string& reason) {
    // The connection is null for errors that belong to no single link; those are logged as -1.
    engine().log().Warning("Server transport error on connection {0}: {1} {2}",
                           connection ? connection->id : -1, TransportErrorName(error), reason);
}

void Manager::OnClientError(TransportError error, const std::string& reason) {
    engine().log().Warning("Client transport error: {0} {1}", TransportErrorName(error), reason);
}

}  // namespace net
