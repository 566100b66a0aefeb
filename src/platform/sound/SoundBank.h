// platform/sound/SoundBank.h — the game's clips, made from the sound data file at start-up.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/SoundClip.h"

namespace engine {

// File format (JSON):
//   { "sampleRate": 22050,
//     "clips": [ { "name": "merge", "tempo": 240,
//                  "voices": [ { "wave": "sine", "gain": 0.5, "attack": 0.005, "decay": 0.2,
//                                "release": 0.02, "slide": 1, "noise": 0, "harmonics": [1, 0.3],
//                                "notes": ["E5:1", "B5:2", "-:1"] } ] } ] }
// A note is a pitch (C4, F#5, Bb3; "-" rests) and a length in beats of the clip's tempo
// (beats per minute, 60 when absent; ":1" when absent). Every voice field but "notes" is optional.
class SoundBank {
public:
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 48000;
    static constexpr double kMaxClipSeconds = 60;  // bounds what one data line may allocate

    // Throws std::runtime_error naming the file and the field at the first fault.
    static SoundBank Load(const std::filesystem::path& file);
    static SoundBank Parse(std::string_view text, std::string_view fileName);

    // The clip of that name, or null.
    SoundClipPtr Find(std::string_view name) const;
    const std::vector<SoundClipPtr>& clips() const { return clips_; }
    int sampleRate() const { return sampleRate_; }

    // Hz of a pitch name ("A4" is 440, "-" is 0); negative when the text is no pitch.
    static float PitchFrequency(std::string_view pitch);

private:
    int sampleRate_ = 22050;
    std::vector<SoundClipPtr> clips_;
};

}  // namespace engine
