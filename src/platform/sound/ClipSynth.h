// platform/sound/ClipSynth.h — turns a clip description into samples.
#pragma once
#include "platform/sound/ClipDescription.h"
#include "platform/sound/SoundClip.h"

namespace engine {

// The game ships no recorded sound: every clip is made from its description at start-up. The
// result is deterministic (noise comes from a fixed-seed generator), so two copies of the game
// hold the same samples.
class ClipSynth {
public:
    static SoundClipPtr Synthesise(const ClipDescription& description, int sampleRate);

    // Seconds the longest voice lasts.
    static double Duration(const ClipDescription& description);
};

}  // namespace engine
