#include "match/TutorialPlayer.h"

#include <algorithm>

#include "lobby/TransportManager.h"
#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "match/InventoryManager.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"
#include "platform/net/Guards.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "screens/CrossSceneUIManager.h"

namespace {
constexpr float kFadeRate = 5;       // alpha per second: a whole fade takes about 0.2 s
constexpr float kRaiseRate = 10;     // share of the remaining way per second
constexpr float kRaiseMinStep = 50;  // the least way a raise counts with, so it never crawls
constexpr int kMergeCard = 1;        // positions in the hand's base_animal_types
constexpr int kFightCard = 0;
constexpr int kFightCards = 3;
constexpr float kFreeDealInterval = 3;
constexpr const char* kFinalText =
    "You've mastered the basics. Take the time to try merging different animals!";
}  // namespace

void TutorialPlayer::OnStart() {
    instance = this;
    if (!TransportManager::InTutorial()) {
        engine().log().Info("Not tutorial! Destroying now");
        engine().Destroy(node());
    }
}

void TutorialPlayer::Update() {
    if (init || !PlayerController::localPlayer.Get()) return;
    init = true;
    if (GameManager* referee = GameManager::instance.Get().get()) referee->playerTwoHealth = enemyHealth;
    // Both health displays show the tutorial's values from here on.
    PlayerController::localPlayer.Get()->SendCommand<&PlayerController::RequestHealthUIUpdate>();
    StartRoutine(FirstTutorial());
}

void TutorialPlayer::MergeAnimalsTutorialComplete(const AnimalType& type1,
                                                  const AnimalType& type2) {
    if (!capybara || !sheep) return;
    const int a = type1.EntityID();
    const int b = type2.EntityID();
    const int c = capybara->EntityID();
    const int s = sheep->EntityID();
    if ((a == c && b == s) || (a == s && b == c)) waitingForMergeTutorial = true;
}

engine::Routine TutorialPlayer::SetCanvas(engine::Ref<ui::CanvasGroup> _canvas, bool enable) {
    if (CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get())
        if (engine::Node* settings = overlay->settings.get()) settings->SetActive(false);
    if (!_canvas) co_return;
    _canvas->blocksRaycasts = enable;
    _canvas->interactable = enable;
    const float sign = enable ? 1.0f : -1.0f;
    while (_canvas) {
        // The group clamps what is written; the stop test looks at the value before the clamp.
        const float alpha = _canvas->alpha() + sign * kFadeRate * engine::Time::delta();
        _canvas->SetAlpha(alpha);
        if (enable ? alpha >= 1 : alpha <= 0) co_return;
        co_await engine::NextFrame();
    }
}

engine::Routine TutorialPlayer::Raise(engine::Ref<ui::CanvasGroup> panel, float targetY) {
    while (panel) {
        engine::Transform& at = panel->transform();
        Vector3 position = at.position();
        if (position.y >= targetY) co_return;
        position.y += engine::Time::delta() * kRaiseRate * std::max(targetY - position.y, kRaiseMinStep);
        at.SetPosition(position);
        co_await engine::NextFrame();
    }
}

engine::Ref<ui::CanvasGroup> TutorialPlayer::Panel(size_t index) const {
    return index < firstTutorialCanvases.size() ? firstTutorialCanvases[index] : nullptr;
}

void TutorialPlayer::CoverHand(bool cover) {
    if (!handCover) return;
    handCover->blocksRaycasts = cover;
    handCover->interactable = cover;
}

void TutorialPlayer::ChangeBackgroundHeight(float by) {
    if (background) background->size.y += by;
}

void TutorialPlayer::Deal(int position) {
    if (InventoryManager* hand = InventoryManager::m_instance.Get().get()) hand->SpawnNewAnimal(position);
}

void TutorialPlayer::SpawnEnemies(std::vector<engine::Ref<engine::Node>>& spawned) const {
    if (!net::ServerActive()) return;
    GameManager* referee = GameManager::instance.Get().get();
    if (!referee) return;
    for (const Vector3& point : enemySpawnPoints)
        spawned.push_back(referee->SpawnEntity(enemyEntityID, point, -1, 1));
}

engine::Routine TutorialPlayer::FirstTutorial() {
    // Every wait names its test first and captures only `this` and pointers, and every panel is
    // a named local: no temporary with a destructor sits inside a co_await expression.
    const auto merged = [this] { return waitingForMerge; };
    const auto deployed = [this] { return waitingForDeploy; };
    const auto attacked = [this] { return waitingForAttack; };
    const auto mergedCapybaraAndSheep = [this] { return waitingForMergeTutorial; };
    const engine::Ref<ui::CanvasGroup> main = canvas;
    const engine::Ref<ui::CanvasGroup> c0 = Panel(0), c1 = Panel(1), c2 = Panel(2), c3 = Panel(3),
                                       c4 = Panel(4), c5 = Panel(5), c6 = Panel(6);

    stage = TUTORIALSTAGE::START;
    co_await SetCanvas(main, true);
    co_await engine::Seconds(1);
    co_await SetCanvas(c0, true);
    co_await engine::Seconds(2);
    co_await SetCanvas(c0, false);

    // The merge: two cards of one kind, and no drop on the board until they are merged.
    co_await SetCanvas(c1, true);
    stage = TUTORIALSTAGE::MERGE;
    ChangeBackgroundHeight(-150);
    co_await engine::Seconds(1);
    Deal(kMergeCard);
    co_await engine::Seconds(0.2f);
    Deal(kMergeCard);
    co_await engine::WaitUntil(merged);
    CoverHand(true);
    co_await SetCanvas(c1, false);

    // The deploy: only a drop after the deploy panel has risen counts.
    stage = TUTORIALSTAGE::START;
    ChangeBackgroundHeight(150);
    co_await SetCanvas(c2, true);
    co_await engine::Seconds(2);
    co_await SetCanvas(c2, false);
    co_await SetCanvas(c3, true);
    const float deployTarget = c3 ? c3->transform().position().y + 150 : 0;
    co_await Raise(c3, deployTarget);
    stage = TUTORIALSTAGE::DEPLOY;
    CoverHand(false);
    co_await engine::Seconds(1);
    ChangeBackgroundHeight(-300);
    co_await engine::WaitUntil(deployed);
    co_await SetCanvas(c3, false);

    // The attack: the tutorial's interface steps aside until a unit reaches the enemy base.
    stage = TUTORIALSTAGE::START;
    co_await SetCanvas(main, false);
    ChangeBackgroundHeight(300);
    co_await engine::WaitUntil(attacked);
    co_await engine::Seconds(1);
    co_await SetCanvas(main, true);
    co_await SetCanvas(c4, true);
    co_await engine::Seconds(2);
    co_await SetCanvas(c4, false);

    // The fight against two scripted enemies.
    co_await SetCanvas(c5, true);
    if (background)
        if (ui::CanvasGroup* backgroundGroup = background->node().Get<ui::CanvasGroup>())
            StartRoutine(SetCanvas(backgroundGroup, false));
    std::vector<engine::Ref<engine::Node>> enemies;
    SpawnEnemies(enemies);
    const float fightTarget = c5 ? c5->transform().position().y + 300 : 0;
    for (int i = 0; i < kFightCards; ++i) Deal(kFightCard);
    co_await Raise(c5, fightTarget);
    const std::vector<engine::Ref<engine::Node>>* waitingOn = &enemies;
    const auto enemiesGone = [waitingOn] {
        return std::none_of(waitingOn->begin(), waitingOn->end(),
                            [](const engine::Ref<engine::Node>& enemy) { return static_cast<bool>(enemy); });
    };
    co_await engine::WaitUntil(enemiesGone);
    co_await SetCanvas(c5, false);

    // The free phase: the hand deals by itself; the last test is a capybara with a sheep.
    co_await SetCanvas(c6, true);
    if (InventoryManager* hand = InventoryManager::m_instance.Get().get())
        hand->CallRepeating("TrySpawnNewAnimal", 0, kFreeDealInterval);
    co_await engine::WaitUntil(mergedCapybaraAndSheep);
    if (c6)
        if (ui::Label* text = c6->node().FindInChildren<ui::Label>(true)) text->text = kFinalText;
    co_await engine::Seconds(2);
    co_await SetCanvas(c6, false);
}
