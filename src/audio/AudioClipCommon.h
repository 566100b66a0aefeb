// audio/AudioClipCommon.h — one row of the sound-effect table: a key and its clip.
#pragma once
#include <string>
#include <utility>

#include "platform/sound/SoundClip.h"

// Keys need not be unique: every row with the asked key plays.
class AudioClipCommon {
public:
    AudioClipCommon() = default;
    AudioClipCommon(std::string key_, engine::SoundClipPtr clip_)
        : key(std::move(key_)), clip(std::move(clip_)) {}

    const std::string& Key() const { return key; }
    const engine::SoundClipPtr& Clip() const { return clip; }

private:
    std::string key;
    engine::SoundClipPtr clip;
};
