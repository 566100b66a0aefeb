/*
 * Holds a copy's clock, server and client, passes their events to the active manager and steps
 * them from the engine's frame hooks. Early in the frame the transport runs its early hooks, a
 * newly active scene is prepared, and received messages are dispatched. Late in the frame state
 * and any due ping are queued, both roles flush their batches, and the transport runs its late
 * hooks. Current builds this state on first use, while CurrentIfAny only looks it up.
 */
#include "platform/net/Network.h"

#include "platform/engine/World.h"
#include "platform/net/Identity.h"
#include "platform/net/Manager.h"
#include "platform/net/TransformSync.h"

namespace net {

namespace {
engine::PerCopy<std::shared_ptr<Network>> theNetwork;
}

Network& Network::Current() { return *CurrentShared(); }

// Shared ownership lets an Identity keep a weak pointer, which reads null once this state is gone
// instead of dangling.
std::shared_ptr<Network> Network::CurrentShared() {
    std::shared_ptr<Network>& network = theNetwork.Get();
    if (!network) network = std::make_shared<Network>(engine::Engine::Current());
    return network;
}

Network* Network::CurrentIfAny() {
    // Checked first because the per-copy value belongs to a current engine; without one the answer
    // is null.
    if (!engine::Engine::CurrentOrNull()) return nullptr;
    return theNetwork.Get().get();
}

// The scene id starts at the scene already active, so the first EarlyUpdate does not take it for a
// new load. StartHost deals with that scene itself.
Network::Network(engine::Engine& engine)
    : engine_(engine), clock_(*this), server_(*this), client_(*this),
      lastSceneId_(engine.world().activeSceneId()) {
    // The engine outlives this state's use: it drops per-copy values only after its last frame.
    // What the server and client hear goes to the manager that is active at that moment.
    server_.onConnected = [this](Connection& c) {
        if (Manager* m = activeManager()) m->OnServerConnect(c);
    };
    server_.onDisconnected = [this](Connection& c) {
        if (Manager* m = activeManager()) m->OnServerDisconnect(c);
    };
    server_.onReady = [this](Connection& c) {
        if (Manager* m = activeManager()) m->OnServerReady(c);
    };
    server_.onAddPlayer = [this](Connection& c) {
        if (Manager* m = activeManager()) m->OnServerAddPlayer(c);
    };
    server_.onError = [this](Connection* c, TransportError e, const std::string& reason) {
        if (Manager* m = activeManager()) m->OnServerError(c, e, reason);
    };
    client_.onConnected = [this] {
        if (Manager* m = activeManager()) m->OnClientConnect();
    };
    client_.onDisconnected = [this] {
        if (Manager* m = activeManager()) m->OnClientDisconnect();
    };
    client_.onSceneMessage = [this](const std::string& scene) {
        if (Manager* m = activeManager()) m->OnClientChangeScene(scene);
    };
    client_.onError = [this](TransportError e, const std::string& reason) {
        if (Manager* m = activeManager()) m->OnClientError(e, reason);
    };
    engine.AddFrameHook(engine::FrameStage::NetworkEarly, [this] { EarlyUpdate(); });
    engine.AddFrameHook(engine::FrameStage::NetworkLate, [this] { LateUpdate(); });
    // The fixed-step hook waits for the first object that moves in the fixed step: most copies
    // have none, and a hook costs every fixed step.
}

Manager* Network::activeManager() const { return manager_.get(); }

void Network::SetActiveManager(Manager* manager) { manager_ = manager; }

Transport* Network::HookedTransport() const {
    // While a role runs, the transport it was started with keeps being stepped even if the
    // manager's field is switched. Otherwise the manager's current choice gets the hooks, so a
    // transport is stepped before any start too.
    if ((server_.active() || client_.active()) && inUse_) return inUse_.get();
    if (Manager* m = manager_.get()) return m->transport.get();
    return nullptr;
}

void Network::AddFixedStep(TransformSync& sync) {
    // Hooked once per Network; later objects only join the list that the one hook walks.
    if (!fixedStepHooked_) {
        engine_.AddFrameHook(engine::FrameStage::FixedStep, [this] { FixedStep(); });
        fixedStepHooked_ = true;
    }
    // Objects that have gone leave null references behind. They are cleared whenever another
    // object registers, and FixedStep skips them until then.
    std::erase_if(fixedStep_, [](const engine::Ref<TransformSync>& r) { return !r; });
    for (const auto& r : fixedStep_)
        if (r.get() == &sync) return;
    fixedStep_.emplace_back(&sync);
}

// A hook that throws is reported; the rest of the network step still runs.
template <typename Hook>
void Network::RunHook(const char* name, Hook&& hook) {
    // Only exceptions derived from std::exception are caught; anything else passes through to the
    // engine's frame hook.
    try {
        hook();
    } catch (const std::exception& e) {
        log().Error("Transport {0} failed: {1}", name, e.what());
    }
}

void Network::EarlyUpdate() {
    if (Transport* t = HookedTransport()) {
        RunHook("ClientEarlyUpdate", [t] { t->ClientEarlyUpdate(); });
        RunHook("ServerEarlyUpdate", [t] { t->ServerEarlyUpdate(); });
    }
    // A scene built at the end of the last frame is prepared before any message about its
    // objects is read.
    CheckSceneLoad();
    server_.Dispatch();
    client_.Dispatch();
}

void Network::LateUpdate() {
    // State must be queued before the flushes below, or it would wait in the batches until the
    // next frame. The same holds for the ping.
    server_.SendState();
    // The host's own client never pings, as its clock reads local time anyway.
    if (client_.connected() && !client_.isLocal() && clock_.PingDue()) {
        Writer w;
        w.WriteDouble(clock_.LocalTime());
        // Unreliable, since a resent ping would measure the delay of the resend; a lost one is
        // replaced after the next interval.
        client_.Send(static_cast<uint16_t>(MessageId::Ping), w.Data(), kUnreliable);
        clock_.Pinged();
    }
    server_.Flush();
    client_.Flush();
    // The transport's late hooks come after both flushes, so packets handed over this frame are
    // already with it.
    if (Transport* t = HookedTransport()) {
        RunHook("ClientLateUpdate", [t] { t->ClientLateUpdate(); });
        RunHook("ServerLateUpdate", [t] { t->ServerLateUpdate(); });
    }
}

void Network::FixedStep() {
    // Walked by index because a step that leads to AddFixedStep may reallocate the vector, which
    // would break a range loop's iterators.
    for (size_t i = 0; i < fixedStep_.size(); ++i)
        if (TransformSync* sync = fixedStep_[i].get()) sync->FixedStepApply();
}

void Network::CheckSceneLoad() {
    const int sceneId = engine_.world().activeSceneId();
    if (sceneId == lastSceneId_) return;
    lastSceneId_ = sceneId;
    const std::string name = engine_.ActiveSceneName();
    // Ids come before the spawns and before the client's preparation, since a scene object is
    // matched between copies by its scene id.
    Identity::GiveSceneIds(engine_.world(), name);
    if (server_.active()) {
        server_.SpawnSceneObjects();
        if (Manager* m = manager_.get()) m->OnServerSceneChanged(name);
    }
    // Asked after the server's hook has run, so a manager that stops the host in
    // OnServerSceneChanged also keeps the client step from running.
    if (client_.active()) {
        client_.OnSceneLoaded(name);
        if (Manager* m = manager_.get()) m->OnClientSceneChanged(name);
    }
}

}  // namespace net
