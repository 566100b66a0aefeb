// platform/engine/Engine.h — one copy of the game: its nodes and scenes, clock, random generator,
// log, stored settings, routines, delayed calls, contacts, tweens and animation states. Tests run
// two copies in one process and step them frame by frame.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Clock.h"
#include "platform/engine/FrameStage.h"
#include "platform/engine/Log.h"
#include "platform/engine/Math.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Random.h"
#include "platform/engine/Template.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"

namespace engine {

class AnimationRunner;
class Camera;
class ContactSystem;
class Prefs;
class Scheduler;
class TweenRunner;

class Engine {
public:
    using SceneBuilder = std::function<void(Engine&)>;
    using HookId = uint64_t;

    // The copy runs on the steady clock unless given another (tests give a FixedClock).
    explicit Engine(std::unique_ptr<Clock> clock = nullptr);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // The copy whose frame runs on this thread (set while it steps, or by a Scope).
    static Engine& Current();
    static Engine* CurrentOrNull();
    // Makes a copy current for the life of the guard (tests, start-up code).
    class Scope {
    public:
        explicit Scope(Engine& engine);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        Engine* previous_;
    };

    // One frame, in the order of docs/engine.md.
    void Step();
    void RunFor(int frames);
    // Steps until the condition holds (checked after each frame) or maxFrames have run.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames);
    void RunForSeconds(double seconds);

    // Parts of the frame that other platform parts provide.
    HookId AddFrameHook(FrameStage stage, std::function<void()> hook);
    void RemoveFrameHook(HookId id);

    // Nodes and templates.
    World& world() { return *world_; }
    Node& CreateNode(std::string name, Node* parent = nullptr) {
        return world_->CreateNode(std::move(name), parent);
    }
    const Template& RegisterTemplate(Template t);
    const Template* FindTemplate(std::string_view name) const;
    const Template* FindTemplateByAssetId(uint32_t assetId) const;
    Node& Create(const Template& t, Vector3 position, float rotation = 0, Node* parent = nullptr) {
        return world_->Create(t, position, rotation, parent);
    }
    Node& Clone(const Node& node, Node* parent = nullptr) { return world_->Clone(node, parent); }
    void Destroy(Node& node) { world_->Destroy(node); }
    void Destroy(Node& node, float seconds) { world_->Destroy(node, seconds); }

    // Scenes. LoadScene takes effect at the end of the frame (the last request wins); LoadSceneNow
    // builds at once (before the first frame, or in tests).
    void RegisterScene(std::string name, SceneBuilder builder);
    void LoadScene(std::string name);
    void LoadSceneNow(const std::string& name);
    const std::string& ActiveSceneName() const { return activeSceneName_; }
    void KeepAcrossScenes(Node& node) { world_->KeepAcrossScenes(node); }
    Node* Find(std::string_view name) const { return world_->Find(name); }
    template <typename T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        return world_->FindAll<T>(includeInactive);
    }

    // Time.
    const TimeState& time() const { return time_; }
    void SetTimeScale(double scale) { time_.timeScale = scale; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    int targetFrameRate() const { return targetFrameRate_; }
    Clock& clock() { return *clock_; }
    int64_t LocalTicks() const { return clock_->LocalTicks(); }

    // Screen and the main camera (the first active Camera marked main, else the first active one).
    void SetScreenSize(int width, int height) { screenWidth_ = width, screenHeight_ = height; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    Camera* MainCamera() const;

    Log& log() { return log_; }
    Random& random() { return random_; }
    Prefs& prefs() { return *prefs_; }
    Scheduler& scheduler() { return *scheduler_; }
    ContactSystem& contacts() { return *contacts_; }
    TweenRunner& tweens() { return *tweens_; }
    AnimationRunner& animations() { return *animations_; }
    detail::PerCopySlots& perCopy() { return slots_; }

private:
    void RunHooks(FrameStage stage);
    void EndOfFrame();
    void BuildScene(const std::string& name);

    Log log_;
    std::unique_ptr<Clock> clock_;
    TimeState time_;
    int targetFrameRate_ = -1;
    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    Random random_;
    detail::PerCopySlots slots_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ContactSystem> contacts_;
    std::unique_ptr<TweenRunner> tweens_;
    std::unique_ptr<AnimationRunner> animations_;
    std::unique_ptr<World> world_;

    struct Hook {
        HookId id;
        FrameStage stage;
        std::function<void()> run;
        bool removed = false;  // taken out while a stage that holds it runs
    };
    std::vector<std::shared_ptr<Hook>> hooks_;
    std::vector<std::shared_ptr<Hook>> dueHooks_;  // kept to reuse its storage every stage
    HookId nextHook_ = 1;

    std::vector<std::unique_ptr<Template>> templates_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string activeSceneName_;
    std::optional<std::string> pendingScene_;
};

}  // namespace engine
