// match/TutorialPlayer.h — the tutorial script of the match scene: its stage and the flags that
// the hand, the board and the host set when the player has done what a panel asks.
//
// The script walks the player through a merge, a deploy, an attack on the enemy base and a fight
// against two scripted enemies, showing one explanatory panel at a time, then leaves the hand
// dealing every 3 s until the match ends by the usual rules. Outside tutorial mode the object
// removes itself as soon as it starts.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

class AnimalType;

namespace engine {
class Node;
}
namespace ui {
class CanvasGroup;
class Rect;
}  // namespace ui

class TutorialPlayer : public engine::Component {
public:
    enum class TUTORIALSTAGE : int32_t { START = 0, MERGE = 1, DEPLOY = 2 };

    // Set when the object starts, in a normal match too (just before it removes itself).
    static inline engine::PerCopy<engine::Ref<TutorialPlayer>> instance;

    engine::Ref<ui::CanvasGroup> canvas;  // the tutorial's main canvas group
    std::vector<engine::Ref<ui::CanvasGroup>> firstTutorialCanvases;  // panels c0 to c6, in order
    engine::Ref<ui::Rect> background;  // shrunk while the player acts; its node has a canvas group
    // Takes every pointer from the merge until the deploy panel has risen, so the one card
    // cannot be deployed before the deploy stage and leave the script waiting for a deploy.
    engine::Ref<ui::CanvasGroup> handCover;
    TUTORIALSTAGE stage = TUTORIALSTAGE::START;  // the board refuses drops at MERGE
    bool init = false;                           // the script has started
    // Set, never cleared: an action done before the script asks for it still counts.
    bool waitingForMerge = false;
    bool waitingForDeploy = false;
    bool waitingForAttack = false;
    bool waitingForMergeTutorial = false;
    // The two kinds of the final merge test, compared by entity id.
    std::shared_ptr<AnimalType> capybara;
    std::shared_ptr<AnimalType> sheep;
    // The scripted enemies: their kind, where they appear (board space, enemy half) and the
    // enemy's health for the whole tutorial.
    int32_t enemyEntityID = 15;
    std::vector<Vector3> enemySpawnPoints{{-2, 5, 0}, {1, 5, 0}};
    int32_t enemyHealth = 50;

    void MergeTutorialComplete() { waitingForMerge = true; }
    void DeployTutorialComplete() { waitingForDeploy = true; }
    void TakeDamageTutorialComplete() { waitingForAttack = true; }
    // Sets waitingForMergeTutorial when the two kinds are the capybara and the sheep, either way.
    void MergeAnimalsTutorialComplete(const AnimalType& type1, const AnimalType& type2);

    // Fades a panel in (enable) or out, about 0.2 s end to end; it also hides the overlay's
    // settings panel and makes the panel take pointers only while it is shown.
    engine::Routine SetCanvas(engine::Ref<ui::CanvasGroup> _canvas, bool enable);
    // The script, from the first panel to the free phase.
    engine::Routine FirstTutorial();

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TutorialPlayer>(*this);
    }

protected:
    void OnStart() override;
    void Update() override;

private:
    // Moves a panel straight up until its world y reaches the target, fast while far off.
    static engine::Routine Raise(engine::Ref<ui::CanvasGroup> panel, float targetY);
    engine::Ref<ui::CanvasGroup> Panel(size_t index) const;
    void ChangeBackgroundHeight(float by);
    void CoverHand(bool cover);
    static void Deal(int position);
    // The two enemies, on the host; the nodes are kept to see when both are gone.
    void SpawnEnemies(std::vector<engine::Ref<engine::Node>>& spawned) const;
};
