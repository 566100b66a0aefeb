/*
 * Removes the tutorial offer at start when the stored flag is 1; declining stores that flag before
 * removing it.
 */
#include "match/TutorialManager.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"

void TutorialManager::OnStart() {
    if (engine().prefs().GetInt(kTutorialKey, 0) == 1) engine().Destroy(node());
}

void TutorialManager::CancelTutorial() {
    engine().prefs().SetInt(kTutorialKey, 1);
    engine().Destroy(node());
}
