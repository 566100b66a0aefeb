/*
 * Handles an object's network identity through copying, scene numbering, reset and destruction,
 * telling the server and client that know the object when it goes.
 */
#include "platform/net/Identity.h"

#include "platform/engine/Node.h"
#include "platform/engine/World.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Network.h"

namespace net {

// Only the template id is carried over: the behaviour pointers lead to the original's node, and
// its net id and scene id belong to that one object.
Identity::Identity(const Identity& other) : engine::Component(other), assetId(other.assetId) {}

int Identity::IndexOf(const Behaviour& behaviour) const {
    for (size_t i = 0; i < behaviours_.size(); ++i)
        if (behaviours_[i] == &behaviour) return static_cast<int>(i);
    return -1;
}

void Identity::GiveSceneIds(engine::World& world, const std::string& sceneName) {
    const uint64_t scene = RemoteCalls::Hash(sceneName);
    uint64_t place = 0;
    for (Identity* identity : world.FindAll<Identity>(true)) {
        if (identity->node().sceneId() != world.activeSceneId()) continue;
        ++place;  // every object counts, so giving ids again later gives the same ones
        // Hash in the upper 32 bits, place in the lower: hash 0x12 and the third object give
        // 0x1200000003. Ids already set, and objects already spawned, stay as they are.
        if (identity->sceneId == 0 && identity->netId_ == 0) identity->sceneId = (scene << 32) | place;
    }
}

void Identity::CollectBehaviours() { behaviours_ = node().GetAll<Behaviour>(); }

void Identity::ResetNetworkState() {
    netId_ = 0;
    isServer_ = isClient_ = isOwned_ = isLocalPlayer_ = false;
    starting_ = unspawned_ = false;
    ownerId_ = -1;
    for (Behaviour* b : behaviours_) b->ClearDirtyBits();
}

void Identity::OnDestroy() {
    // Gone with its scene or by a plain Destroy: forgotten without error.
    if (auto network = network_.lock()) {
        if (isServer_) network->server().Forget(*this);
        if (isClient_) network->client().Forget(*this);
    }
}

}  // namespace net
