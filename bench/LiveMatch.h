// A running match between a host and a joining copy over the in-process transport, with live
// units topped up to a count; the benchmarks of the host's frame and of the window's frame share it.
#pragma once
#include <memory>
#include <stdexcept>

#include "app/GameLaunch.h"
#include "content/ContentLoader.h"
#include "content/GameAssets.h"
#include "match/GameManager.h"
#include "match/InventoryManager.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/net/RoomManager.h"
#include "platform/net/transports/MemoryTransport.h"
#include "units/EntityBaseBehaviour.h"

namespace bench {

// Mixed species by entity id: sheep and flock, bulls of levels 1 to 3, chick-laying eggs, cows,
// capybaras, dragons.
constexpr int kKinds[] = {0, 1, 0, 3, 4, 5, 6, 9, 12, 16, 0, 1, 3, 16, 17, 1};
// Hit points that outlast many meetings, so the number of live units holds between top-ups.
constexpr int kSturdy = 100000;
// Health that no number of base reaches uses up: the match never ends while it is measured.
constexpr int kEndless = 1000000000;

struct Copy {
    engine::Engine engine{std::make_unique<engine::FixedClock>(1.0 / 60.0)};
    GameAssets assets;
    engine::Ref<net::RoomManager> manager;

    Copy(const char* name, net::Transport& transport,
         std::shared_ptr<const engine::SoundBank> sounds)
        : assets(GameAssets::Load(ContentLoader::DefaultFolder(), std::move(sounds))) {
        engine.log().SetEcho(false);
        engine.log().SetPrefix(name);
        manager = &GameLaunch::Prepare(engine, assets, [&](engine::Node&) { return &transport; });
    }
    bool InMatch() {
        engine::Engine::Scope s(engine);
        return engine.ActiveSceneName() == "Game" && PlayerController::localPlayer.Get() &&
               GameManager::instance.Get();
    }
};

class LiveMatch {
public:
    LiveMatch() {
        log_.SetEcho(false);
        auto sounds = std::make_shared<const engine::SoundBank>(
            engine::SoundBank::Load(ContentLoader::DefaultFolder() / GameAssets::kSoundsFile));
        host_ = std::make_unique<Copy>("host", hostTransport_, sounds);
        join_ = std::make_unique<Copy>("join", joinTransport_, sounds);
        {
            engine::Engine::Scope s(host_->engine);
            GameLaunch::Host(*host_->manager);
        }
        StepUntil([&] { return host_->engine.ActiveSceneName() == "Lobby"; });
        {
            engine::Engine::Scope s(join_->engine);
            GameLaunch::Join(*join_->manager, "localhost");
        }
        StepUntil([&] { return host_->InMatch() && join_->InMatch(); });
        for (Copy* copy : {host_.get(), join_.get()}) {
            engine::Engine::Scope s(copy->engine);
            InventoryManager::m_instance.Get()->CancelCalls("TrySpawnNewAnimal");
        }
        StepBoth(30);
    }
    ~LiveMatch() {
        join_.reset();
        host_.reset();
    }

    void StepHost() { host_->engine.Step(); }
    void StepJoin() { join_->engine.Step(); }
    void StepBoth(int frames = 1) {
        for (int i = 0; i < frames; ++i) StepHost(), StepJoin();
    }

    // Spawns units until `count` live on the host: both sides, spread over the lanes and the rows
    // of their own halves. The match never ends, so the top-ups go on as long as needed.
    void TopUp(size_t count) {
        engine::Engine::Scope s(host_->engine);
        GameManager& referee = *GameManager::instance.Get();
        referee.playerOneHealth = referee.playerTwoHealth = kEndless;
        engine::Random& random = host_->engine.random();
        while (referee.entities.size() < count) {
            const int kind = kKinds[next_++ % std::size(kKinds)];
            const int dir = next_ % 2 == 0 ? 1 : -1;
            const float x = -3.0f + 1.5f * static_cast<float>(random.Range(0, 5));
            const float y = dir * -random.Range(0.5f, 5.5f);
            engine::Ref<engine::Node> unit =
                referee.SpawnEntity(kind, {x, y, 0}, dir, 1 + next_ % 3);
            if (!unit) throw std::runtime_error("spawn failed");
            auto* behaviour = unit->Get<EntityBaseBehaviour>();
            behaviour->currHp = kSturdy;
            behaviour->ogHp = 1;
        }
    }
    size_t Live() {
        engine::Engine::Scope s(host_->engine);
        return GameManager::instance.Get()->entities.size();
    }

    engine::Engine& host() { return host_->engine; }

private:
    template <typename F>
    void StepUntil(F done) {
        for (int i = 0; i < 600 && !done(); ++i) StepBoth();
        if (!done()) throw std::runtime_error("the match did not start");
    }

    engine::Log log_;
    std::shared_ptr<net::MemoryNetwork> memory_ = std::make_shared<net::MemoryNetwork>();
    net::MemoryTransport hostTransport_{log_, memory_};
    net::MemoryTransport joinTransport_{log_, memory_};
    std::unique_ptr<Copy> host_;
    std::unique_ptr<Copy> join_;
    unsigned next_ = 0;
};

}  // namespace bench
