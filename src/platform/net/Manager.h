// platform/net/Manager.h — the network manager: starts and stops the host (server plus its own
// client) and the client, holds the network address and the transport in use, makes player
// objects and changes the server's scene with every client following.
//
// The active manager of a copy is the one created last. A manager never keeps itself across
// scene loads and never destroys another; destroying the active one while it runs stops its
// server and client at once.
#pragma once
#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/net/Transport.h"
#include "platform/net/TransportRef.h"

namespace net {

class Connection;
class Network;

class Manager : public engine::Component {
public:
    // The client start hands it to the transport (the room code for the relay transport).
    std::string networkAddress = "localhost";
    // Read at the moment of each start, so it may be switched while nothing runs.
    TransportRef transport;
    // The template each connection's player object is made from (by name).
    std::string playerTemplate;
    // The scene StartHost loads; clients load whatever the host names.
    std::string onlineScene;
    // Told when a remote connection of this copy's server has gone (after what it owned is
    // destroyed), and when this copy's client has lost its host; never when this copy stops.
    std::function<void(Connection&)> serverDisconnected;
    std::function<void()> clientDisconnected;

    // The active manager of the copy whose frame runs, or null.
    static Manager* Active();

    bool isNetworkActive() const;
    void StartHost();
    void StartClient();
    // Stops the server and the client, whichever runs; safe in either role or none.
    void StopHost();
    void StopClient();
    void StopServer();
    // On the host: every connection becomes not ready, every client loads the scene too. On a
    // copy without a server: a warning, nothing else.
    void ServerChangeScene(const std::string& sceneName);

    // Server side.
    virtual void OnServerConnect(Connection& connection);
    virtual void OnServerDisconnect(Connection& connection);
    virtual void OnServerReady(Connection& connection) { (void)connection; }
    virtual void OnServerAddPlayer(Connection& connection);
    virtual void OnServerError(Connection* connection, TransportError error, const std::string& reason);
    virtual void OnServerSceneChanged(const std::string& sceneName) { (void)sceneName; }
    // Client side.
    virtual void OnClientConnect() {}
    virtual void OnClientDisconnect();
    virtual void OnClientError(TransportError error, const std::string& reason);
    // The host named a scene to load (before the load) / the scene has been built.
    virtual void OnClientChangeScene(const std::string& sceneName) { (void)sceneName; }
    virtual void OnClientSceneChanged(const std::string& sceneName) { (void)sceneName; }
    virtual void OnStartHost() {}
    virtual void OnStopHost() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}

protected:
    virtual std::string OnlineScene() const { return onlineScene; }
    void OnCreate() override;
    void OnDestroy() override;

private:
    bool RefuseSecondStart(const char* operation) const;
};

}  // namespace net
