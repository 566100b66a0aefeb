/*
 * Compares the active scene's name with the last one seen and hides the panel on a change; the
 * first update only records the name.
 */
#include "content/ClosesOnSceneChange.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

void ClosesOnSceneChange::Update() {
    const std::string& scene = engine().ActiveSceneName();
    if (scene == scene_) return;
    if (!scene_.empty() && panel) panel->SetActive(false);
    scene_ = scene;
}
