// audio/SFX_TYPE.h — how a sound effect's volume is found.
#pragma once

enum class SFX_TYPE {
    _2D = 0,        // full volume
    _3D = 1,        // faded by distance from the listener
    NUM_TOTAL = 2,  // the count; plays nothing
};
