#include "match/TutorialPlayer.h"

#include "match/AnimalType.h"

void TutorialPlayer::OnStart() {
    instance = this;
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
