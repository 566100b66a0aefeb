// platform/net/Client.h — a copy's client: its link to the host (remote over the transport, or
// the host's own in-process link), message handlers by id, the objects it knows, its scene
// objects waiting for their spawn, readiness and its player object.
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
#include "platform/net/Reader.h"
#include "platform/net/Transport.h"
#include "platform/net/TransportInbox.h"
#include "platform/net/TransportRef.h"

namespace net {

class Identity;
class Network;
class Server;

class Client {
public:
    using Handler = std::function<void(Reader& payload)>;

    explicit Client(Network& network);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Started and not yet stopped (connecting or connected).
    bool active() const { return active_; }
    bool connected() const { return connected_; }
    // The host's own client.
    bool isLocal() const { return isLocal_; }
    bool ready() const { return ready_; }

    // False (with an error line) when the transport throws on the connect.
    bool Connect(Transport& transport, const std::string& address);
    void ConnectLocal(Server& server);
    // Stops: the objects it made are destroyed, scene objects reset; nothing is loaded.
    void Disconnect();

    void RegisterHandler(uint16_t messageId, Handler handler);
    void Send(uint16_t messageId, std::span<const std::byte> payload, int channel = kReliable);

    // This copy's own player object.
    engine::Ref<Identity> localPlayer;
    Identity* Find(uint32_t netId) const;

    // Called by Network when a scene has been built: scene objects wait, inactive, for their
    // spawn; then ready (and a request for a player object when there is none) goes to the host.
    void OnSceneLoaded(const std::string& sceneName);

    // Frame steps, called by Network.
    void Dispatch();
    void Flush();

    void ReceiveLocal(std::span<const std::byte> packet);
    void Forget(Identity& identity);

    // What the manager hears.
    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::function<void(const std::string&)> onSceneMessage;
    std::function<void(TransportError, const std::string&)> onError;

private:
    void HandleEvent(TransportEvent& event);
    void HandlePacket(std::span<const std::byte> packet);
    void Cleanup();
    void SendReady(const std::string& sceneName);
    void PrepareSceneObjects();
    void ApplyState(Identity& identity, const std::vector<std::span<const std::byte>>& parts,
                    bool initialState);
    void OnScene(Reader& r);
    void OnSpawn(Reader& r);
    void OnUnspawn(Reader& r);
    void OnState(Reader& r);
    void OnClientCall(Reader& r);
    void OnWrongSideCall(Reader& r);
    void OnPong(Reader& r);

    Network& network_;
    bool active_ = false;
    bool connected_ = false;
    bool isLocal_ = false;
    bool ready_ = false;
    TransportRef transport_;
    Server* localServer_ = nullptr;
    std::shared_ptr<TransportInbox> inbox_;
    std::unique_ptr<Connection> connection_;
    std::unordered_map<uint16_t, Handler> handlers_;
    std::map<uint32_t, engine::Ref<Identity>> spawned_;
    std::map<uint64_t, engine::Ref<Identity>> sceneObjects_;  // waiting for their spawn
    std::string pendingScene_;                              // named by the host, being loaded
    std::vector<std::vector<std::byte>> localInbox_;        // packets of the host's own server
};

}  // namespace net
