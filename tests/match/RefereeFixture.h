// A host and a joining copy in one process over MemoryTransport, each with a room manager kept
// across scenes, a placeholder lobby and the smallest match scene the referee needs: the referee,
// the board (5 x 8 cells of 1.5, x -3.75..3.75, y -6..6), the health labels, the end screen with
// its two screens, the camera and the two bases. A walking kind, a stationary kind and a bull.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/AudioSfxManager.h"
#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/HealthUI.h"
#include "match/InventoryManager.h"
#include "match/PlayerBase.h"
#include "match/PlayerController.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/net/RoomManager.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/sound/SoundClip.h"
#include "platform/sound/SoundSource.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Label.h"
#include "screens/EndScreenManager.h"
#include "units/BullBehaviour.h"
#include "units/EntityBaseBehaviour.h"
#include "tests/support/CopyStepper.h"
#include "tests/support/MemoryLinks.h"
#include "tests/support/TestEngine.h"

namespace referee_test {

// A species that changes nothing of the base.
class PlainUnit : public EntityBaseBehaviour {
public:
    // Copies through the concrete type, so the clone is a PlainUnit again and keeps the field
    // values of the original, animalData among them.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PlainUnit>(*this); }
};

inline constexpr uint32_t kPlayerAsset = 201;
inline constexpr uint32_t kWalkerAsset = 202;
inline constexpr uint32_t kHolderAsset = 203;
inline constexpr uint32_t kBullAsset = 204;
// Entity ids are indexes into Copy::kinds. MakeKinds numbers each kind by the list's size at that
// moment, so its make calls must keep the order of these constants: Bull is third, added when the
// size is 2.
inline constexpr int kWalker = 0;  // entity ids
inline constexpr int kHolder = 1;
inline constexpr int kBull = 2;
inline constexpr int kWolf = 3;  // in the kind list, but never dealt nor made by a merge
inline constexpr int kBall = 4;  // Walker + Walker; its level is raised by merges
// One past the last id. Tests send it as the first id outside the list, so it has to grow with
// MakeKinds.
inline constexpr int kKinds = 5;
inline constexpr float kCell = 1.5f;

// What a test may change before the copies are made.
struct MatchSettings {
    int startingHealth = 20;
    float timeBeforeLifeLost = 120;
    int walkerHp = 4;
    float walkerSpeed = 8;  // fast, so a unit crosses the board in about 1.5 s
    // The hand deals the three base kinds; its schedule bounds what a joining copy may deploy.
    // Fast by default, so tests that deploy freely stay within it.
    float firstDealDelay = 0;
    // Twenty deals a second. At a slower schedule the bound bites: with 1.5 and 3, deals fall at
    // 1.5, 4.5 and 7.5 s, so by 8 s three cards plus the slack of two allow five deployments.
    float dealInterval = 0.05f;
};

// Tests tell clips apart by this name, which PlayingClips returns.
inline engine::SoundClipPtr Clip(const std::string& name) {
    return std::make_shared<const engine::SoundClip>(name, 1000, std::vector<float>(2000, 0.1f));
}

// One copy of the game.
struct Copy : testsupport::TestEngine {
    engine::Ref<net::RoomManager> manager;
    // Shared by the unit templates, the referee and the hand of this copy. The registered builders
    // reach it through a captured `this`, so a Copy has to stay at one address while its engine is
    // in use.
    std::vector<std::shared_ptr<AnimalType>> kinds;
    engine::SoundClipPtr win = Clip("win");
    engine::SoundClipPtr lose = Clip("lose");

    // Kinds are made first because the templates and the match scene index into them. The manager
    // gets no transport here; StartMatch sets it before starting host or client.
    Copy(const char* name, const MatchSettings& settings) : TestEngine(name, "REFEREE_TEST_ECHO") {
        MakeKinds(settings);
        RegisterTemplates(settings);
        engine.RegisterScene("Title", [](engine::Engine&) {});
        engine.RegisterScene("Lobby", [](engine::Engine&) {});
        // The settings are captured by value, so the builder doesn't depend on the constructor's
        // argument when the scene is loaded much later.
        engine.RegisterScene("Game", [this, settings](engine::Engine& e) { BuildMatch(e, settings); });
        engine.LoadSceneNow("Title");

        engine::Engine::Scope scope(engine);
        // Created after Title is loaded and kept across scenes, so the same manager carries the
        // connection through the later change to Game.
        engine::Node& root = engine.CreateNode("Root");
        engine.KeepAcrossScenes(root);
        manager = &root.AddComponent<net::RoomManager>();
        manager->roomPlayerTemplate = "Player";
        manager->minPlayers = 2;
        engine::Node& sfx = engine.CreateNode("Effects");
        sfx.AddComponent<AudioSfxManager>();
    }

    // Fills the kind list in id order, then links the merge. Stats come from the settings where
    // tests vary them, and are fixed elsewhere.
    void MakeKinds(const MatchSettings& settings) {
        auto make = [this](const char* name, const char* prefab, int hp, float speed) {
            auto k = std::make_shared<AnimalType>();
            k->name_animal = name;
            k->prefabToSpawn = prefab;
            k->hp_animal = hp;
            k->speed_animal = speed;
            k->entityID = static_cast<int>(kinds.size());
            kinds.push_back(k);
        };
        make("Walker", "Walker", settings.walkerHp, settings.walkerSpeed);
        make("Holder", "Holder", 5, 0);
        make("Bull", "Bull", 7, settings.walkerSpeed);
        // Wolf and the merged kind below reuse the Walker template, which itself sets animalData
        // to the Walker kind; the hit points given here belong to the kind, not to that template.
        make("Wolf", "Walker", 3, settings.walkerSpeed);
        make("Cotton Ball of Sheeps", "Walker", 8, settings.walkerSpeed);
        // Comes after the make calls because it needs kinds[kBall], the fifth entry. Walker is its
        // own partner, so a single recipe on Walker covers the merge.
        Recipe pair;
        pair.partner_type = kinds[kWalker];
        pair.result_type = kinds[kBall];
        kinds[kWalker]->recipes_animal.push_back(pair);
    }

    void RegisterTemplates(const MatchSettings& settings) {
        engine.RegisterTemplate({"Player", kPlayerAsset, [this, settings](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     auto& p = root.AddComponent<PlayerController>();
                                     p.startingHealth = settings.startingHealth;
                                     // Must match the name of the smoke template registered below,
                                     // just as the animation name must match one in its skeleton
                                     // data.
                                     p.poofGO = "Poof";
                                     p.animationPoofName = "poof";
                                     p.win_audioclip = win;
                                     p.lose_audioclip = lose;
                                 }});
        // Registers a walking or stationary unit. The builder captures the kind's index and looks
        // the kind up when it runs, so units of one template share one AnimalType object.
        auto unit = [this](const char* name, uint32_t asset, int kind) {
            engine.RegisterTemplate({name, asset, [this, kind](engine::Node& root) {
                                         root.AddComponent<net::Identity>();
                                         auto& u = root.AddComponent<PlainUnit>();
                                         u.animalData = kinds[static_cast<size_t>(kind)];
                                         root.AddComponent<engine::BoxTrigger>().size = {0.5f, 0.5f};
                                     }});
        };
        unit("Walker", kWalkerAsset, kWalker);
        unit("Holder", kHolderAsset, kHolder);
        // Registered apart from the helper above because it needs another component type with
        // lane-change and jump timings of its own.
        engine.RegisterTemplate({"Bull", kBullAsset, [this](engine::Node& root) {
                                     root.AddComponent<net::Identity>();
                                     auto& bull = root.AddComponent<BullBehaviour>();
                                     bull.animalData = kinds[kBull];
                                     bull.laneChangeInterval = 1.5f;
                                     bull.jumpTime = 1;
                                     root.AddComponent<engine::BoxTrigger>().size = {0.5f, 0.5f};
                                 }});
        auto smoke = std::make_shared<engine::SkeletonData>();
        // The smoke starts on idle, so a test that finds poof as the current animation knows that
        // the spawn code switched to it.
        smoke->animations = {{"idle", 1.0f}, {"poof", 0.8f}};
        engine.RegisterTemplate({"Poof", 0, [smoke](engine::Node& root) {
                                     auto& s = root.AddComponent<engine::WorldSkeleton>();
                                     s.skeletonDataAsset = smoke;
                                     s.startingAnimation = "idle";
                                 }});
    }

    // Runs in each copy when its Game scene loads, so host and joining copy each get a referee,
    // board and labels of their own.
    void BuildMatch(engine::Engine& e, const MatchSettings& settings) {
        auto& referee = e.CreateNode("Referee").AddComponent<GameManager>();
        referee.animalTypes = kinds;
        referee.timeBeforeLifeLost = settings.timeBeforeLifeLost;

        // A hand without slots: it deals nothing, but the host reads its schedule.
        auto& hand = e.CreateNode("InventoryManager").AddComponent<InventoryManager>();
        // Only the base kinds are listed. Cotton Ball can still be reached through Walker's
        // recipe, while Wolf is neither dealt nor the result of a recipe, which is why the host
        // refuses it as a kind no player can hold.
        hand.base_animal_types = {kinds[kWalker], kinds[kHolder], kinds[kBull]};
        hand.firstDealDelay = settings.firstDealDelay;
        hand.spawn_interval = settings.dealInterval;

        auto& board = e.CreateNode("Board").AddComponent<GridManager>();
        // Bounds, cell count and cell size have to agree: 5 * 1.5 = 7.5 wide and 8 * 1.5 = 12
        // high. Cell (1, 0) then has its centre at x = -3.75 + 1.5 * 1.5 = -1.5 and y = -6 + 0.5 *
        // 1.5 = -5.25.
        board.Xboundary = {-3.75f, 3.75f};
        board.Yboundary = {-6, 6};
        board.gridMap = {5, 8};
        board.gridSize = kCell;

        engine::Node& hud = e.CreateNode("HUD");
        auto& hudGroup = hud.AddComponent<ui::CanvasGroup>();
        auto& health = hud.AddComponent<HealthUI>();
        // The placeholder must be a text that no health value produces: StartMatch waits for the
        // own label to differ from it as the sign that health has arrived.
        health.playerHealth = e.CreateNode("PlayerHealth", &hud).AddComponent<ui::Label>("--");
        health.enemyHealth = e.CreateNode("EnemyHealth", &hud).AddComponent<ui::Label>("--");

        auto& end = e.CreateNode("EndScreen").AddComponent<EndScreenManager>();
        end.HUD = hudGroup;
        // Each screen starts transparent and inactive, so a test that later finds it active knows
        // that a result showed it. The child label is the one Countdown reads.
        auto screen = [&e](const char* name) -> ui::CanvasGroup& {
            engine::Node& n = e.CreateNode(name);
            auto& group = n.AddComponent<ui::CanvasGroup>();
            group.SetAlpha(0);
            e.CreateNode("returntobase", &n).AddComponent<ui::Label>();
            n.SetActive(false);
            return group;
        };
        end.winScreen = screen("WinScreen");
        end.loseScreen = screen("LoseScreen");

        engine::Node& camera = e.CreateNode("Camera");
        // The smoke is placed at z -5, which leaves it between this camera and the board plane at
        // z 0.
        camera.transform.localPosition = {0, 0, -10};
        camera.AddComponent<engine::Camera>().orthographicSize = 8;

        // Each base is as wide as the board and one cell high, centred half a cell beyond its
        // edge: 6 + 0.75 = 6.75. Its direction is that of the units its own player spawns, 1 for
        // the host and -1 for the joining copy.
        auto base = [&e](const char* name, float y, int direction) {
            engine::Node& n = e.CreateNode(name);
            n.transform.localPosition = {0, y, 0};
            auto& shape = n.AddComponent<engine::BoxTrigger>();
            shape.size = {7.5f, kCell};
            n.AddComponent<PlayerBase>().direction = direction;
        };
        base("HostBase", -6.75f, 1);
        base("JoinBase", 6.75f, -1);
    }

    // Looked up with this copy current, since both copies share the process. Null until the player
    // object exists, which StartMatch polls for. Keep a Ref rather than this pointer across steps
    // in which the object may be replaced.
    PlayerController* Own() {
        return In([] { return PlayerController::localPlayer.Get().get(); });
    }
    // Dereferences without a check, as do Board and the label readers, so it may be called only
    // once the match scene is built.
    GameManager& Referee() {
        return *In([] { return GameManager::instance.Get().get(); });
    }
    GridManager& Board() {
        return *In([] { return GridManager::instance.Get().get(); });
    }
    std::string OwnLabel() { return In([] { return HealthUI::instance.Get()->playerHealth->text; }); }
    std::string EnemyLabel() { return In([] { return HealthUI::instance.Get()->enemyHealth->text; }); }
    // Inactive nodes too, which Find skips.
    engine::Node& NodeNamed(const std::string& name) {
        for (const auto& node : engine.world().nodes())
            if (node->name == name && !node->IsDestroying()) return *node;
        // Throwing names the missing node in the test's failure, where a null result would only
        // crash at the caller.
        throw std::runtime_error("no node " + name);
    }
    ui::CanvasGroup& Screen(const char* name) { return *NodeNamed(name).Get<ui::CanvasGroup>(); }
    std::string Countdown(const char* screen) {
        return NodeNamed(screen).FindChild("returntobase")->Get<ui::Label>()->text;
    }
    engine::Camera& MainCamera() { return *engine.MainCamera(); }
    // Tests take back() as the unit just spawned and front() as the first one, so they rely on the
    // order in which FindAll lists them.
    std::vector<EntityBaseBehaviour*> Units() { return engine.FindAll<EntityBaseBehaviour>(); }
    size_t Poofs() {
        size_t n = 0;
        // Smoke already being destroyed is left out, so the count drops as soon as its removal
        // begins.
        for (const auto& node : engine.world().nodes())
            if (node->name == "Poof" && !node->IsDestroying()) ++n;
        return n;
    }
    // The clips the sound-effect pool is playing now.
    std::vector<std::string> PlayingClips() {
        std::vector<std::string> names;
        for (auto* source : engine.FindAll<engine::SoundSource>())
            if (source->isPlaying() && source->clip()) names.push_back(source->clip()->name());
        return names;
    }
};

// Both copies in the match scene with their player objects, health set up on both.
class RefereeFixture : public ::testing::Test, public testsupport::CopyStepper {
protected:
    // Both copies are built from the member, not the parameter; that works because settings is
    // declared before them and so is initialised first.
    explicit RefereeFixture(MatchSettings s = {}) : settings(s), host("host", settings), join("join", settings) {}

    // A failed ASSERT in StartMatch leaves only that method, but googletest then skips the test
    // body, so tests can count on both players being there.
    void SetUp() override { StartMatch(); }
    std::vector<engine::Engine*> Engines() override { return {&host.engine, &join.engine}; }

    void StartMatch() {
        host.manager->transport = &hostTransport;
        join.manager->transport = &joinTransport;
        host.In([&] { host.manager->StartHost(); });
        StepBoth(2);
        join.In([&] { join.manager->StartClient(); });
        // Waits until the host holds both player objects before it changes the scene, so that the
        // joining player is part of the match from its start.
        ASSERT_TRUE(StepUntil([&] { return host.Own() && join.Own() && host.engine.FindAll<PlayerController>().size() == 2; }))
            << "both players should reach the lobby";
        host.In([&] { host.manager->ServerChangeScene("Game"); });
        ASSERT_TRUE(StepUntil([&] {
            // The scene names are checked first: the labels are read through HealthUI::instance,
            // which the match scene provides, and && stops before them while either copy is still
            // elsewhere.
            return host.engine.ActiveSceneName() == "Game" && join.engine.ActiveSceneName() == "Game" &&
                   host.Own() && join.Own() && join.OwnLabel() != "--" && host.OwnLabel() != "--";
        })) << "both copies should show their health in the match";
    }

    // The joining copy's view of the host player's object, and the host's of the joining player's.
    PlayerController* OtherOn(Copy& copy) {
        // Relies on there being at most two players. Before the copy has a player of its own, any
        // player object would be returned.
        for (PlayerController* p : copy.engine.FindAll<PlayerController>())
            if (p != copy.Own()) return p;
        return nullptr;
    }

    // A drop of the copy's own player: the spawn command for a cell centre of its own view.
    void Deploy(Copy& copy, int entityID, Vector3 at, int level = 1) {
        // Only sends, so callers step the copies before looking for a unit. Position, id and level
        // go out unchanged, which lets tests send values a real hand would not. From the joining
        // copy, {0, -3.75} means its cell (2, 1), which the host places in board cell (2, 6).
        copy.In([&] { copy.Own()->SendCommand<&PlayerController::SpawnEntity>(entityID, at, level); });
    }

    MatchSettings settings;
    // Declared ahead of the copies so that the transports outlive them: members are destroyed in
    // reverse order, and each manager holds a plain pointer to its transport.
    testsupport::MemoryLinks links;
    net::MemoryTransport& hostTransport = links.Add();
    net::MemoryTransport& joinTransport = links.Add();
    Copy host;
    Copy join;
};

}  // namespace referee_test
