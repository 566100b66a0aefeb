// platform/engine/TrackEntry.h — one animation playing (or queued) on a track of an AnimationState.
#pragma once
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace engine {

struct TrackEntry {
    std::string animation;
    float duration = 0;
    bool loop = false;
    int trackIndex = 0;
    float delay = 0;      // queued entries: seconds after the current one's end
    float trackTime = 0;  // seconds since it began
    // Where the entry ends, in track time; setting it to AnimationTime() ends it where it stands.
    float trackEnd = std::numeric_limits<float>::infinity();
    bool ended = false;

    // Position within the animation: wraps for looping entries, holds at the end otherwise.
    float AnimationTime() const {
        if (duration <= 0) return 0;
        if (loop) return std::fmod(trackTime, duration);
        return trackTime < duration ? trackTime : duration;
    }
    void SetTrackEnd(float end) { trackEnd = end; }
};

using TrackEntryPtr = std::shared_ptr<TrackEntry>;

}  // namespace engine
