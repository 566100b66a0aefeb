#include "audio/AudioReference.h"

#include "audio/AudioSfxManager.h"

void AudioReference::PlayAudio() {
    // Before any manager exists (a template used outside the game) there is nothing to play on.
    if (AudioSfxManager::m_instance) AudioSfxManager::m_instance->OnPlayNewAudioClip(audioclip_key);
}
