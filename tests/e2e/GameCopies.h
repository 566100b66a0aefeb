// Two whole copies of the game in one process, each with its content, root object and room
// manager, started as a player would start them (host, then a client joining), and driven by
// pointer events at the screen points of cards and cells.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/GameLaunch.h"
#include "app/HeadlessPlayer.h"
#include "content/ContentLoader.h"
#include "content/GameAssets.h"
#include "lobby/TransportManager.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/HealthUI.h"
#include "match/InventoryItem.h"
#include "match/InventoryManager.h"
#include "match/InventorySlot.h"
#include "match/PlayerController.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/net/RoomManager.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "screens/CrossSceneUIManager.h"
#include "screens/EndScreenManager.h"
#include "units/EntityBaseBehaviour.h"
#include "tests/support/CopyStepper.h"
#include "tests/support/MemoryLinks.h"
#include "tests/support/TestEngine.h"

namespace e2e {

using KindPtr = std::shared_ptr<AnimalType>;

// The synthesised clips are the same for every copy; made once for the whole run.
inline std::shared_ptr<const engine::SoundBank> SharedSounds() {
    static const auto bank = std::make_shared<const engine::SoundBank>(
        engine::SoundBank::Load(ContentLoader::DefaultFolder() / GameAssets::kSoundsFile));
    return bank;
}

class GameCopy : public testsupport::TestEngine {
public:
    using Prepare = std::function<net::RoomManager&(engine::Engine&, const GameAssets&)>;

    GameCopy(const char* name, uint32_t seed, const Prepare& prepare)
        : TestEngine(name), assets(GameAssets::Load(ContentLoader::DefaultFolder(), SharedSounds())) {
        engine.random().InitState(seed);
        manager = &prepare(engine, assets);
    }
    GameCopy(const char* name, const RootObject::AddTransport& addTransport, uint32_t seed)
        : GameCopy(name, seed,
                   [&addTransport](engine::Engine& e, const GameAssets& a) -> net::RoomManager& {
                       return GameLaunch::Prepare(e, a, addTransport);
                   }) {}

    GameAssets assets;
    engine::Ref<net::RoomManager> manager;

    // This copy's per-copy values, read with the copy current.
    InventoryManager* Hand() {
        return In([] { return InventoryManager::m_instance.Get().get(); });
    }
    GridManager* Board() {
        return In([] { return GridManager::instance.Get().get(); });
    }
    GameManager* Referee() {
        return In([] { return GameManager::instance.Get().get(); });
    }
    HealthUI* Health() {
        return In([] { return HealthUI::instance.Get().get(); });
    }
    PlayerController* Own() {
        return In([] { return PlayerController::localPlayer.Get().get(); });
    }
    const std::string& Scene() const { return engine.ActiveSceneName(); }

    bool InMatch() { return Scene() == "Game" && Own() && Health() && Hand(); }
    std::string OwnHealthText() { return Health()->playerHealth->text; }
    std::string EnemyHealthText() { return Health()->enemyHealth->text; }

    KindPtr Kind(const char* name) const { return assets.data->FindKind(name); }
    InventoryItem& Card(int slot) {
        return *Hand()->inventoryslot[static_cast<size_t>(slot)]->my_inventory_item;
    }
    KindPtr KindIn(int slot) { return Card(slot).animal_type; }
    int CardsInHand() {
        int n = 0;
        for (const auto& slot : Hand()->inventoryslot)
            if (slot->my_inventory_item->animal_type) ++n;
        return n;
    }
    void Put(int slot, const char* kind) {
        auto s = Enter();
        Card(slot).InitialiseItem(Kind(kind));
    }
    // The test chooses every card from here on: random deals would get in its way.
    void StopDealing() {
        auto s = Enter();
        Hand()->CancelCalls("TrySpawnNewAnimal");
        Hand()->EmptyAllSlots();
    }

    // Screen points of what a player presses.
    Vector2 ScreenOf(Vector3 world) {
        const Vector3 p = engine.MainCamera()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    Vector2 SlotOnScreen(int slot) {
        return ScreenOf(Hand()->inventoryslot[static_cast<size_t>(slot)]->transform().position());
    }
    // A cell of this copy's own view (its own half is the low rows).
    Vector2 CellOnScreen(int column, int row) {
        return ScreenOf(Board()->GetCellCentre({column, row}));
    }

    ui::EventSystem& Events() { return ui::EventSystem::Of(engine); }

    // Units as this copy shows them.
    std::vector<EntityBaseBehaviour*> Units() { return engine.FindAll<EntityBaseBehaviour>(); }
    EntityBaseBehaviour* UnitWithNetId(uint32_t id) {
        for (auto* unit : Units())
            if (unit->netId() == id) return unit;
        return nullptr;
    }
    // The end of the match as this copy shows it (false once the match scene is gone).
    bool ShowsEndScreen(bool won) {
        if (Scene() != "Game") return false;
        EndScreenManager* end = In([] { return EndScreenManager::instance.Get().get(); });
        const engine::Ref<ui::CanvasGroup>& screen = won ? end->winScreen : end->loseScreen;
        return screen && screen->node().activeInHierarchy();
    }
    std::string CountdownText(bool won) {
        if (Scene() != "Game") return {};
        EndScreenManager* end = In([] { return EndScreenManager::instance.Get().get(); });
        const engine::Ref<ui::CanvasGroup>& screen = won ? end->winScreen : end->loseScreen;
        return screen->node().FindChild("returntobase")->Get<ui::Label>()->text;
    }
    // The popup's text while it is open, else empty.
    std::string Popup() {
        CrossSceneUIManager* overlay = In([] { return CrossSceneUIManager::instance.Get().get(); });
        if (!overlay || !overlay->popup->node().activeInHierarchy()) return {};
        return overlay->popupText->text;
    }
    bool LoadingScreenShown() {
        CrossSceneUIManager* overlay = In([] { return CrossSceneUIManager::instance.Get().get(); });
        return overlay && overlay->loadingScreen->node().activeInHierarchy();
    }
};

// A pair of copies with their stepping and the player's gestures.
class TwoCopies : public testsupport::CopyStepper {
public:
    std::unique_ptr<GameCopy> host;
    std::unique_ptr<GameCopy> join;

    std::vector<engine::Engine*> Engines() override {
        std::vector<engine::Engine*> engines;
        for (GameCopy* c : {host.get(), join.get()})
            if (c) engines.push_back(&c->engine);
        return engines;
    }

    // The host's player presses "create room" on the title; players may join once it stands in
    // the lobby.
    void StartHost() {
        host->In([] { return HeadlessPlayer::instance.Get().get(); })->Create();
        ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Lobby" && host->Own(); }, 300))
            << host->LogText();
    }
    // The other player types the room code on its title and presses "join".
    void StartJoin(const std::string& code) {
        join->In([] { return HeadlessPlayer::instance.Get().get(); })->Join(code);
    }
    // Both copies meet in the match scene with their own player objects and health shown.
    void WaitForMatch(int maxFrames = 1200) {
        ASSERT_TRUE(StepUntil([&] { return host->InMatch() && join->InMatch(); }, maxFrames))
            << "host scene '" << host->Scene() << "', joining scene '" << join->Scene()
            << "'\nhost:\n"
            << host->LogText() << "join:\n"
            << join->LogText();
        ASSERT_TRUE(StepUntil(
            [&] { return join->OwnHealthText() == "20" && host->EnemyHealthText() == "20"; },
            maxFrames));
        // A player plays once the match start's loading screen has uncovered the board.
        ASSERT_TRUE(StepUntil(
            [&] { return !host->LoadingScreenShown() && !join->LoadingScreenShown(); }, maxFrames));
    }

    // Press, a few moves (both copies stepping), release.
    void Drag(GameCopy& copy, Vector2 from, Vector2 to) {
        copy.Events().PointerDown(from);
        StepBoth();
        constexpr int kMoves = 4;
        for (int i = 1; i <= kMoves; ++i) {
            copy.Events().PointerMove(Vector2::Lerp(from, to, static_cast<float>(i) / kMoves));
            StepBoth();
        }
        copy.Events().PointerUp(to);
        StepBoth();
    }
    void Tap(GameCopy& copy, Vector2 at) {
        copy.Events().PointerDown(at);
        copy.Events().PointerUp(at);
        StepBoth();
    }
    void DropCard(GameCopy& copy, int slot, int column, int row) {
        Drag(copy, copy.SlotOnScreen(slot), copy.CellOnScreen(column, row));
    }
    void DragCardToSlot(GameCopy& copy, int from, int to) {
        Drag(copy, copy.SlotOnScreen(from), copy.SlotOnScreen(to));
    }
};

// Both copies over the in-process transport.
class MemoryMatch : public ::testing::Test, public TwoCopies {
protected:
    // The host's in-process address, which the other player types as its room code.
    static constexpr const char* kRoomCode = "MEADW";

    std::unique_ptr<testsupport::MemoryLinks> links;
    net::MemoryTransport* hostTransport = nullptr;
    net::MemoryTransport* joinTransport = nullptr;

    MemoryMatch() { MakeCopies(); }
    // The copies go before the transports they run on.
    ~MemoryMatch() override {
        join.reset();
        host.reset();
    }

    // A new pair of copies on a new in-process network.
    void MakeCopies() {
        join.reset();
        host.reset();
        links = std::make_unique<testsupport::MemoryLinks>();
        hostTransport = &links->Add();
        joinTransport = &links->Add();
        hostTransport->address = kRoomCode;
        host = std::make_unique<GameCopy>(
            "host", [this](engine::Node&) { return hostTransport; }, 1);
        join = std::make_unique<GameCopy>(
            "join", [this](engine::Node&) { return joinTransport; }, 2);
    }

    void Start() {
        StartHost();
        StartJoin(kRoomCode);
        WaitForMatch();
    }

    // A dealt or merged card plays its appear animation (it grows from nothing); a player presses
    // it once it can be seen.
    void LetCardsAppear() { StepSeconds(1.1); }

    EntityBaseBehaviour* HostUnitOf(const char* kind) {
        for (auto* unit : host->Units())
            if (unit->GetData() && unit->GetData()->Name() == kind) return unit;
        return nullptr;
    }
};

}  // namespace e2e
