// platform/net/Network.h — the networking library's state in one copy of the game: its server,
// its client, network time, pooled writers, the active manager, and the two frame steps it adds
// to the engine's frame (network early update and network late update).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/net/Client.h"
#include "platform/net/Clock.h"
#include "platform/net/Server.h"
#include "platform/net/TransportRef.h"
#include "platform/net/WriterPool.h"

namespace net {

class Manager;
class TransformSync;

class Network : public std::enable_shared_from_this<Network> {
public:
    // The library state of Engine::Current(), made (and hooked into its frame) on first use.
    static Network& Current();
    static std::shared_ptr<Network> CurrentShared();
    // Null when no engine is current or it has no library state yet.
    static Network* CurrentIfAny();

    explicit Network(engine::Engine& engine);
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    engine::Engine& engine() const { return engine_; }
    engine::Log& log() const { return engine_.log(); }
    Server& server() { return server_; }
    Client& client() { return client_; }
    Clock& clock() { return clock_; }
    WriterPool& writers() { return writers_; }

    // The manager created last (null once it is destroyed).
    Manager* activeManager() const;
    void SetActiveManager(Manager* manager);
    // The transport a running server or client was started on.
    void SetTransportInUse(Transport* transport) { inUse_ = transport; }
    // Whose four hooks run every frame: the one in use, else the active manager's.
    Transport* HookedTransport() const;

    // Objects whose transform sync moves them in the fixed step.
    void AddFixedStep(TransformSync& sync);

private:
    void EarlyUpdate();
    void LateUpdate();
    void FixedStep();
    void CheckSceneLoad();
    template <typename Hook>
    void RunHook(const char* name, Hook&& hook);

    engine::Engine& engine_;
    WriterPool writers_;
    Clock clock_;
    Server server_;
    Client client_;
    engine::Ref<Manager> manager_;
    TransportRef inUse_;
    int lastSceneId_;
    std::vector<engine::Ref<TransformSync>> fixedStep_;
    bool fixedStepHooked_ = false;
};

}  // namespace net
