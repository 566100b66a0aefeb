// platform/net/Identity.h — what makes a node a networked object: its net id, its owner, where
// the other copy finds or builds it (template asset id or scene id), and its network flags.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace engine {
class World;
}

namespace net {

class Behaviour;
class Connection;
class Network;

class Identity : public engine::Component {
public:
    Identity() = default;
    // A copy is a new object: not spawned, not a scene object, same template.
    Identity(const Identity& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Identity>(*this);
    }

    // Set by a scene builder, or given when the scene loads (the same on both copies); 0 for
    // objects made from templates.
    uint64_t sceneId = 0;
    // The template's asset id; when left 0, Spawn takes it from the template the node is named
    // after.
    uint32_t assetId = 0;

    uint32_t netId() const { return netId_; }
    bool isServer() const { return isServer_; }
    bool isClient() const { return isClient_; }
    bool isOwned() const { return isOwned_; }
    bool isLocalPlayer() const { return isLocalPlayer_; }
    // The id of the connection that owns the object on the server, or -1.
    int ownerConnectionId() const { return ownerId_; }

    // The behaviours whose state and calls travel with the object, in attach order.
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
    int IndexOf(const Behaviour& behaviour) const;

    // Gives each networked object of the freshly built active scene that has no scene id one:
    // the scene name's hash and its place in build order, the same on every copy that builds the
    // scene alike.
    static void GiveSceneIds(engine::World& world, const std::string& sceneName);

protected:
    void OnDestroy() override;

private:
    friend class Behaviour;
    friend class Server;
    friend class Client;

    void CollectBehaviours();
    // Back to "never spawned", as StopHost and a scene object's unspawn leave it.
    void ResetNetworkState();

    uint32_t netId_ = 0;
    bool isServer_ = false;
    bool isClient_ = false;
    bool isOwned_ = false;
    bool isLocalPlayer_ = false;
    bool starting_ = false;    // inside the server-start hooks of Spawn
    bool unspawned_ = false;   // destroyed on the network: later calls go nowhere, silently
    int ownerId_ = -1;
    std::vector<Behaviour*> behaviours_;
    std::weak_ptr<Network> network_;  // the copy that knows it, told when the node goes
};

}  // namespace net
