/*
 * Asks the music manager, if there is one, for this scene's kind of music when the scene starts.
 */
#include "audio/BgmScene.h"

#include "audio/AudioBgmManager.h"
#include "platform/engine/Engine.h"

void BgmScene::OnStart() {
    if (AudioBgmManager::m_instance) {
        AudioBgmManager::m_instance->PlayBgmType(bgm_type);
        engine().log().Info("Found the");
    } else {
        engine().log().Info("What the");
    }
}
