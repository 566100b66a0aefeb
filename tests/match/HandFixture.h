// A match scene built in code for the hand and board tests: a camera that shows 128 pixels per
// world unit (so board points and screen points convert exactly), a hand of six slots on a board canvas below the board, the board of 5 x 8 cells of
// 1.5 (x -3.75..3.75, y -6..6) with its preview, the sound-effect manager, and a handful of kinds
// with the recipes the cases need. Pointer gestures go through the event system as a player's do.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioSfxManager.h"
#include "lobby/TransportManager.h"
#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/InventoryItem.h"
#include "match/InventoryManager.h"
#include "match/InventorySlot.h"
#include "match/ObjectToPlace.h"
#include "match/TutorialPlayer.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/UiSkeleton.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/sound/SoundClip.h"
#include "platform/sound/SoundSource.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"

namespace handtest {

using KindPtr = std::shared_ptr<AnimalType>;

inline constexpr int kSlots = 6;
inline constexpr float kHandY = -7.2f;

// Entity ids are list positions. Cow lists Bull as a partner and Bull lists nothing, so the rule
// is one-sided between them; Cow alone has skeleton data.
struct Kinds {
    KindPtr sheep, flock, cotton, bull, capybara, cow, dairy;
    std::vector<KindPtr> all;

    Kinds() {
        auto make = [this](const char* name, int hp, bool stationary) {
            auto k = std::make_shared<AnimalType>();
            k->name_animal = name;
            k->hp_animal = hp;
            k->stationary = stationary;
            k->entityID = static_cast<int>(all.size());
            k->sprite_icon_animal = std::string("icon-") + name;
            all.push_back(k);
            return k;
        };
        sheep = make("Sheep", 3, false);
        flock = make("Flock of Sheep", 6, false);
        flock->level = flock->authoredLevel = 2;
        cotton = make("Cotton Ball of Sheeps", 8, false);
        bull = make("Bull", 4, false);
        capybara = make("Capybara", 8, true);
        cow = make("Cow", 5, true);
        dairy = make("Dairy Cow", 8, true);
        auto recipe = [](const KindPtr& holder, const KindPtr& partner, const KindPtr& result) {
            Recipe r;
            r.partner_type = partner;
            r.result_type = result;
            holder->recipes_animal.push_back(r);
        };
        recipe(sheep, sheep, flock);
        recipe(sheep, capybara, cotton);
        recipe(sheep, flock, cotton);
        recipe(flock, flock, cotton);
        recipe(flock, sheep, cotton);
        recipe(capybara, sheep, cotton);
        recipe(cow, cow, dairy);
        recipe(cow, bull, dairy);
        auto skeleton = std::make_shared<engine::SkeletonData>();
        skeleton->name = "cow";
        skeleton->animations = {{"idle", 1.0f}};
        cow->skeletonData = skeleton;
        cow->animationIdleName = "idle";
        cow->skeletonUIScale = {0.5f, 0.5f, 1};
        cow->skeletonUIOffset = {0, 0.1f, 0};
        cow->skeletonScale = {0.4f, 0.5f, 1};
        cow->skeletonOffset = {0, 0.2f, 0};
    }
};

inline engine::SoundClipPtr Clip(const std::string& name) {
    return std::make_shared<const engine::SoundClip>(name, 1000, std::vector<float>(500, 0.1f));
}

// What a test may change before the scene is built.
struct SceneOptions {
    bool tutorialMode = false;
    float spawnInterval = 3;
    std::function<void(engine::Engine&)> extra;  // more nodes of the scene (a network manager)
};

// Builds the match scene "Game" into an engine and finds its pieces.
struct MatchScene {
    engine::Ref<InventoryManager> hand;
    std::vector<engine::Ref<InventorySlot>> slots;
    engine::Ref<GridManager> board;
    engine::Ref<ObjectToPlace> preview;
    engine::Ref<AudioSfxManager> sfx;
    engine::Ref<TutorialPlayer> tutorial;
    engine::Ref<GameManager> referee;
    engine::SoundClipPtr mergeSfx = Clip("merge");
    engine::SoundClipPtr errorSfx = Clip("error");

    static constexpr Color kSelected{1, 1, 0, 1};
    static constexpr Color kNotSelected{0.5f, 0.5f, 0.5f, 1};

    void Register(engine::Engine& engine, const Kinds& kinds, const SceneOptions& options) {
        engine.RegisterScene("Game", [this, &kinds, options](engine::Engine& e) { Build(e, kinds, options); });
    }

    InventoryItem& Card(int slot) const { return *slots[static_cast<size_t>(slot)]->my_inventory_item; }
    KindPtr KindIn(int slot) const { return Card(slot).animal_type; }

    // How many pooled sources play the clip now.
    int Playing(const engine::SoundClipPtr& clip) const {
        int n = 0;
        for (const auto& s : sfx->audio_sources)
            if (s && s->isPlaying() && s->clip() == clip) ++n;
        return n;
    }

private:
    void Build(engine::Engine& e, const Kinds& kinds, const SceneOptions& options) {
        auto& camera = e.CreateNode("Main Camera").AddComponent<engine::Camera>();
        camera.orthographicSize = 7.5f;  // 1920 pixels tall: 128 pixels per world unit
        camera.transform().localPosition = {0, -0.5f, -10};

        engine::Node& root = e.CreateNode("Root");
        auto& transportManager = root.AddComponent<TransportManager>();
        transportManager.tutorialMode = options.tutorialMode;

        sfx = &e.CreateNode("Sfx").AddComponent<AudioSfxManager>();

        engine::Node& handNode = e.CreateNode("InventoryManager");
        hand = &handNode.AddComponent<InventoryManager>();
        hand->base_animal_types = {kinds.sheep, kinds.bull, kinds.capybara, kinds.cow};
        hand->spawn_interval = options.spawnInterval;

        engine::Node& canvas = e.CreateNode("HandCanvas");
        canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Board);
        slots.clear();
        for (int i = 0; i < kSlots; ++i) {
            engine::Node& slotNode = e.CreateNode("Slot" + std::to_string(i), &canvas);
            slotNode.transform.localPosition = {-3.25f + 1.3f * static_cast<float>(i), kHandY, 0};
            slotNode.AddComponent<ui::Rect>(Vector2{1.1f, 1.1f});
            auto& background = slotNode.AddComponent<ui::Image>();
            engine::Node& cardNode = e.CreateNode("Card", &slotNode);
            cardNode.AddComponent<ui::Rect>(Vector2{0.9f, 0.9f});
            auto& picture = cardNode.AddComponent<ui::Image>();
            auto& group = cardNode.AddComponent<ui::CanvasGroup>();
            auto& card = cardNode.AddComponent<InventoryItem>();
            engine::Node& skeletonNode = e.CreateNode("Skeleton", &cardNode);
            auto& skeleton = skeletonNode.AddComponent<engine::UiSkeleton>();
            engine::Node& iconNode = e.CreateNode("StatIcon", &cardNode);
            iconNode.AddComponent<ui::Rect>(Vector2{0.3f, 0.3f});
            auto& icon = iconNode.AddComponent<ui::Image>();
            icon.raycastTarget = false;
            auto& stat = e.CreateNode("Stat", &cardNode).AddComponent<ui::Label>();
            card.image_item = &picture;
            card.image_stat_icon = &icon;
            card.stat_tmp = &stat;
            card.canvasGroup = &group;
            card.skeleton = &skeleton;
            card.attack_sprite = "attack";
            card.defence_sprite = "defence";
            auto& slot = slotNode.AddComponent<InventorySlot>();
            slot.image = &background;
            slot.selected_color = kSelected;
            slot.not_selected_color = kNotSelected;
            slot.merge_sfx = mergeSfx;
            slot.error_sfx = errorSfx;
            slots.push_back(&slot);
        }
        hand->inventoryslot = slots;

        engine::Node& boardNode = e.CreateNode("Board");
        board = &boardNode.AddComponent<GridManager>();
        board->Xboundary = {-3.75f, 3.75f};
        board->Yboundary = {-6, 6};
        board->gridMap = {5, 8};
        board->gridSize = 1.5f;
        engine::Node& previewNode = e.CreateNode("Preview");
        previewNode.AddComponent<engine::WorldSprite>();
        preview = &previewNode.AddComponent<ObjectToPlace>();
        e.CreateNode("PreviewSkeleton", &previewNode).AddComponent<engine::WorldSkeleton>();
        board->objectToPlace = preview;

        engine::Node& tutorialNode = e.CreateNode("Tutorial");
        tutorial = &tutorialNode.AddComponent<TutorialPlayer>();
        tutorial->capybara = kinds.capybara;
        tutorial->sheep = kinds.sheep;

        referee = &e.CreateNode("GameManager").AddComponent<GameManager>();
        referee->animalTypes = kinds.all;

        if (options.extra) options.extra(e);
    }
};

// One copy of the game on a fixed clock of 1/60 s with its match scene loaded.
struct HandWorld {
    static constexpr double kFrame = 1.0 / 60.0;

    Kinds kinds;
    MatchScene scene;
    engine::Engine engine{std::make_unique<engine::FixedClock>(kFrame)};
    engine::Engine::Scope scope{engine};

    explicit HandWorld(SceneOptions options = {}) {
        engine.log().SetEcho(false);
        engine.log().StartCapture();
        scene.Register(engine, kinds, options);
        engine.LoadSceneNow("Game");
        engine.Step();  // the scene's components start
    }

    // The test deals by hand: the timer would put random cards in the way.
    void StopDealing() { scene.hand->CancelCalls("TrySpawnNewAnimal"); }

    ui::EventSystem& events() { return ui::EventSystem::Current(); }
    engine::Camera& camera() { return *engine.MainCamera(); }
    Vector2 ScreenOf(Vector3 world) {
        const Vector3 s = camera().WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    Vector2 SlotOnScreen(int slot) { return ScreenOf(scene.slots[static_cast<size_t>(slot)]->transform().position()); }

    void Tap(Vector2 screen) {
        events().PointerDown(screen);
        events().PointerUp(screen);
        engine.Step();
    }
    void TapSlot(int slot) { Tap(SlotOnScreen(slot)); }

    // Press on a slot's card and move it to `to` in a few frames, without releasing.
    void Press(int slot) {
        events().PointerDown(SlotOnScreen(slot));
        engine.Step();
    }
    void MoveTo(Vector2 from, Vector2 to, int steps = 4) {
        for (int i = 1; i <= steps; ++i) {
            events().PointerMove(Vector2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(steps)));
            engine.Step();
        }
    }
    void Release(Vector2 at) {
        events().PointerUp(at);
        engine.Step();
    }
    void Drag(int slot, Vector2 to) {
        Press(slot);
        MoveTo(SlotOnScreen(slot), to);
        Release(to);
    }
    void DragToSlot(int from, int to) { Drag(from, SlotOnScreen(to)); }
    void DragToBoard(int from, Vector3 world) { Drag(from, ScreenOf(world)); }

    void Put(int slot, const KindPtr& kind) { scene.Card(slot).InitialiseItem(kind); }
    engine::Log& log() { return engine.log(); }
};

}  // namespace handtest
