// audio/AUDIO_BGM_TYPE.h — the kinds of music a scene can ask for.
#pragma once

enum class AUDIO_BGM_TYPE {
    AMBIENT = 0,
    ACTION = 1,
    MENU = 2,
    NUM_BGM_TYPES = 3,  // the count; as the current kind: no music asked for yet
};
