// match/TutorialPlayer.h — the tutorial script of the match scene: its stage and the flags that
// the hand, the board and the host set when the player has done what a panel asks.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

class AnimalType;

class TutorialPlayer : public engine::Component {
public:
    enum class TUTORIALSTAGE : int32_t { START = 0, MERGE = 1, DEPLOY = 2 };

    static inline engine::PerCopy<engine::Ref<TutorialPlayer>> instance;

    TUTORIALSTAGE stage = TUTORIALSTAGE::START;  // the board refuses drops at MERGE
    // Set, never cleared: an action done before the script asks for it still counts.
    bool waitingForMerge = false;
    bool waitingForDeploy = false;
    bool waitingForAttack = false;
    bool waitingForMergeTutorial = false;
    // The two kinds of the final merge test, compared by entity id.
    std::shared_ptr<AnimalType> capybara;
    std::shared_ptr<AnimalType> sheep;

    void MergeTutorialComplete() { waitingForMerge = true; }
    void DeployTutorialComplete() { waitingForDeploy = true; }
    void TakeDamageTutorialComplete() { waitingForAttack = true; }
    // Sets waitingForMergeTutorial when the two kinds are the capybara and the sheep, either way.
    void MergeAnimalsTutorialComplete(const AnimalType& type1, const AnimalType& type2);

protected:
    void OnStart() override;
};
