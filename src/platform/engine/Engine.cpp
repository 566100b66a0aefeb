/*
 * Runs one copy of the game frame by frame and owns the parts it is made of. Step advances the
 * clock, then drives the hooks, world, contacts, scheduler, tweens and animations in a fixed
 * order, and EndOfFrame carries out destroys and a requested scene change before the Present
 * hooks. While that happens a Scope keeps the engine current on the thread, which is how Current
 * and the per-copy slots find it.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "platform/engine/AnimationRunner.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ContactSystem.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/RealClock.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/TweenRunner.h"

namespace engine {

namespace {
// Written only by Scope; being per thread, it lets engines step on different threads without
// seeing each other.
thread_local Engine* current = nullptr;
}  // namespace

namespace detail {
PerCopySlots& CurrentSlots() {
    if (!current)
        throw std::logic_error("a per-copy value was read with no engine current on this thread");
    return current->perCopy();
}
// One counter serves all engines, and the atomic increment keeps ids distinct when several threads
// ask at once.
size_t NewPerCopyId() {
    static std::atomic<size_t> next{0};
    return next++;
}
}  // namespace detail

// The subsystems receive *this before the engine is complete: world_ is built after the runners,
// and the hook, template and scene lists after world_. Their constructors must not use those
// parts.
Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<RealClock>()),
      prefs_(std::make_unique<Prefs>(log_)),
      scheduler_(std::make_unique<Scheduler>(*this)),
      contacts_(std::make_unique<ContactSystem>(*this)),
      tweens_(std::make_unique<TweenRunner>(*this)),
      animations_(std::make_unique<AnimationRunner>(*this)),
      world_(std::make_unique<World>(*this)) {}

// Teardown runs with this engine current, so destructors may still call Current. The slots are
// cleared after the world is gone, because components may read per-copy values while they die.
Engine::~Engine() {
    Scope scope(*this);
    world_->DestroyAll();
    scheduler_->Clear();
    tweens_->Clear();
    world_.reset();
    slots_.Clear();
}

Engine& Engine::Current() {
    if (!current) throw std::logic_error("no engine is current on this thread");
    return *current;
}

Engine* Engine::CurrentOrNull() {
    return current;
}

// Remembering the previous engine lets scopes nest, as when LoadSceneNow is called during a Step;
// they must end in reverse order.
Engine::Scope::Scope(Engine& engine) : previous_(current) {
    current = &engine;
}

Engine::Scope::~Scope() {
    current = previous_;
}

Engine::HookId Engine::AddFrameHook(FrameStage stage, std::function<void()> hook) {
    const HookId id = nextHook_++;
    hooks_.push_back(std::make_shared<Hook>(Hook{id, stage, std::move(hook)}));
    return id;
}

void Engine::RemoveFrameHook(HookId id) {
    std::erase_if(hooks_, [id](const std::shared_ptr<Hook>& h) {
        if (h->id != id) return false;
        // A running stage holds its own pointer to the hook, which erasing from hooks_ does not
        // reach.
        h->removed = true;
        return true;
    });
}

void Engine::RunHooks(FrameStage stage) {
    // A hook may add or remove hooks: run the ones present when the stage began, less those
    // removed meanwhile. The list's storage is reused, since this runs several times a frame.
    std::vector<std::shared_ptr<Hook>> due = std::move(dueHooks_);
    // The move leaves dueHooks_ empty, so a stage run from inside a hook fills a list of its own.
    due.clear();
    for (const auto& h : hooks_)
        if (h->stage == stage) due.push_back(h);
    for (const auto& h : due) {
        if (h->removed) continue;
        try {
            h->run();
        } catch (const std::exception& e) {
            log_.Error("Frame hook threw: {0}", e.what());
        }
    }
    due.clear();
    dueHooks_ = std::move(due);
}

void Engine::Step() {
    Scope scope(*this);

    // 1. Time.
    const double real = std::min(clock_->NextFrame(targetFrameRate_), time_.maximumDelta);
    time_.realDelta = real;
    time_.delta = real * time_.timeScale;
    time_.realNow += real;
    time_.now += time_.delta;
    ++time_.frame;
    time_.fixedBacklog += time_.delta;
    // With 1/60 s frames and a 1/50 s step, the first frame runs no fixed step and the next five
    // run one each. On the sixth the backlog should be exactly one step; the 1e-9 keeps rounding
    // from delaying it.
    while (time_.fixedBacklog + 1e-9 >= TimeState::kFixedStep) {
        time_.fixedBacklog -= TimeState::kFixedStep;
        time_.fixedNow += TimeState::kFixedStep;
        RunHooks(FrameStage::FixedStep);
    }

    RunHooks(FrameStage::NetworkEarly);  // 2
    world_->RunStarts();                 // 3
    RunHooks(FrameStage::Input);         // 4
    contacts_->Step();                   // 5
    world_->RunUpdates();                // 6
    scheduler_->Step();                  // 7
    tweens_->Step();                     // 8
    animations_->Step();
    world_->RunLateUpdates();           // 9
    RunHooks(FrameStage::NetworkLate);  // 10
    EndOfFrame();                       // 11
    RunHooks(FrameStage::Present);      // 12
}

void Engine::EndOfFrame() {
    world_->QueueDueTimedDestroys(time_.now);
    world_->FlushDestroys();
    if (pendingScene_) {
        // The request is taken and cleared before building, so a LoadScene made by the builder
        // survives until the next frame's end.
        const std::string name = std::move(*pendingScene_);
        pendingScene_.reset();
        BuildScene(name);
        world_->FlushDestroys();
    }
    scheduler_->Purge();
    tweens_->Purge();
    animations_->Purge();
}

void Engine::RunFor(int frames) {
    for (int i = 0; i < frames; ++i) Step();
}

// Step's own scope has ended by the time the condition runs, hence the second one. A condition
// that already holds still costs one frame.
bool Engine::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        Step();
        Scope scope(*this);
        if (condition()) return true;
    }
    return false;
}

void Engine::RunForSeconds(double seconds) {
    // Counts scaled game time, so the time scale must be above 0. The slack avoids an extra frame
    // when the summed deltas fall just short.
    const double end = time_.now + seconds - 1e-9;
    while (time_.now < end) Step();
}

// A template of the same name is overwritten in place, so references handed out earlier stay valid
// and show the new contents.
const Template& Engine::RegisterTemplate(Template t) {
    for (auto& existing : templates_)
        if (existing->name == t.name) {
            *existing = std::move(t);
            return *existing;
        }
    templates_.push_back(std::make_unique<Template>(std::move(t)));
    return *templates_.back();
}

const Template* Engine::FindTemplate(std::string_view name) const {
    for (const auto& t : templates_)
        if (t->name == name) return t.get();
    return nullptr;
}

const Template* Engine::FindTemplateByAssetId(uint32_t assetId) const {
    // 0 means no asset id, so templates without one are not matched.
    if (assetId == 0) return nullptr;
    for (const auto& t : templates_)
        if (t->assetId == assetId) return t.get();
    return nullptr;
}

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    scenes_[std::move(name)] = std::move(builder);
}

void Engine::LoadScene(std::string name) {
    pendingScene_ = std::move(name);
}

void Engine::LoadSceneNow(const std::string& name) {
    Scope scope(*this);
    BuildScene(name);
    world_->FlushDestroys();
    scheduler_->Purge();
}

void Engine::BuildScene(const std::string& name) {
    auto it = scenes_.find(name);
    // Checked before unloading: an unknown name leaves the present scene untouched.
    if (it == scenes_.end()) {
        log_.Error("Scene '{0}' cannot be loaded: no scene of that name is registered.", name);
        return;
    }
    world_->UnloadActiveScene();
    activeSceneName_ = name;
    world_->BeginBuild();
    // Catching here lets EndBuild still close the build; whatever was built before the exception
    // stays.
    try {
        it->second(*this);
    } catch (const std::exception& e) {
        log_.Error("Scene '{0}' failed to build: {1}", name, e.what());
    }
    world_->EndBuild();
}

Camera* Engine::MainCamera() const {
    Camera* first = nullptr;
    for (Camera* c : world_->FindAll<Camera>()) {
        if (!c->enabled) continue;
        if (c->isMain) return c;
        if (!first) first = c;
    }
    return first;
}

}  // namespace engine
