// platform/engine/AnimationState.h — the tracks of one skeleton: what plays, what is queued, and
// the end-of-animation event.
//
// A non-looping current entry raises the end event once when it reaches its end (its duration, or
// its track end when set earlier; a looping entry only at a set track end). A replaced entry raises
// nothing. A queued entry starts when the current one ends (a looping one: at the end of the loop
// that runs), after its delay. A finished entry holds its last pose. Handlers are called over a
// snapshot, so a handler may remove itself.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SkeletonData.h"
#include "platform/engine/TrackEntry.h"

namespace engine {

class Log;

class AnimationState {
public:
    using EndHandler = std::function<void(TrackEntry&)>;
    using HandlerId = uint64_t;

    explicit AnimationState(SkeletonDataPtr data = nullptr) : data_(std::move(data)) {}

    void SetData(SkeletonDataPtr data) { data_ = std::move(data); }
    const SkeletonDataPtr& data() const { return data_; }
    void SetLog(Log* log) { log_ = log; }

    // Replaces what plays on the track (and drops its queue).
    TrackEntryPtr SetAnimation(int track, std::string_view animation, bool loop);
    // Plays behind the current entry; at once when the track is empty.
    TrackEntryPtr AddAnimation(int track, std::string_view animation, bool loop, float delay = 0);
    TrackEntryPtr GetCurrent(int track) const;
    void ClearTracks();
    void ClearTrack(int track);

    // With an owner the handler does nothing once that component is destroyed.
    HandlerId AddEndHandler(EndHandler handler, Ref<Component> owner = {});
    void RemoveEndHandler(HandlerId id);
    size_t EndHandlerCount() const { return handlers_.size(); }

    void Update(float dt);

private:
    struct Track {
        TrackEntryPtr current;
        std::deque<TrackEntryPtr> queue;
        float nextAt = 0;  // the current entry's track time at which the queue's head starts
    };
    struct Handler {
        HandlerId id;
        EndHandler run;
        Ref<Component> owner;
        bool owned;
    };
    TrackEntryPtr MakeEntry(int track, std::string_view animation, bool loop);
    Track& At(int track);
    static void PlanNext(Track& t);
    void RaiseEnd(TrackEntry& entry);

    SkeletonDataPtr data_;
    Log* log_ = nullptr;
    std::vector<Track> tracks_;
    std::vector<Handler> handlers_;
    HandlerId nextHandler_ = 1;
};

}  // namespace engine
