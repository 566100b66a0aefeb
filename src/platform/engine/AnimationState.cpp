/*
 * Plays one current animation per track, with a queue of followers behind it. Setting or adding an
 * animation fills a track, and PlanNext fixes the moment on the current entry's clock when the
 * queue's front takes over. Update moves the clocks, raises the end event at most once per entry
 * and then makes the switch. Handlers may change tracks and handlers while they run, so the code
 * works on copies and looks things up again.
 */
#include "platform/engine/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Node.h"

namespace engine {

// Creates missing tracks up to the index; a negative index means track 0.
AnimationState::Track& AnimationState::At(int track) {
    const size_t index = static_cast<size_t>(std::max(0, track));
    if (index >= tracks_.size()) tracks_.resize(index + 1);
    return tracks_[index];
}

TrackEntryPtr AnimationState::MakeEntry(int track, std::string_view animation, bool loop) {
    auto entry = std::make_shared<TrackEntry>();
    entry->animation = std::string(animation);
    entry->loop = loop;
    entry->trackIndex = track;
    const auto duration = data_ ? data_->Duration(animation) : std::nullopt;
    if (duration) {
        entry->duration = *duration;
    } else if (log_) {
        // Played as an empty animation, so whatever waits for its end is not left hanging.
        log_->Error("Animation not found: {0} (skeleton {1})", animation,
                    data_ ? data_->name : "none");
    }
    return entry;
}

// Times the switch for the front of the queue only. A loop finishes its present round: duration 2
// at time 5 ends at (2 + 1) * 2 = 6, and a delay of 0.5 makes nextAt 6.5. A finite trackEnd takes
// precedence on a loop, or where it cuts a single play short.
void AnimationState::PlanNext(Track& t) {
    if (!t.current || t.queue.empty()) return;
    const TrackEntry& c = *t.current;
    float end;
    if (std::isfinite(c.trackEnd) && (c.loop || c.trackEnd < c.duration)) {
        end = c.trackEnd;
    } else if (c.loop && c.duration > 0) {
        end = (std::floor(c.trackTime / c.duration) + 1) * c.duration;
    } else {
        end = c.duration;
    }
    t.nextAt = end + t.queue.front()->delay;
}

// Replaces the current entry at once, dropping the queue; the replaced entry raises no end event
// here.
TrackEntryPtr AnimationState::SetAnimation(int track, std::string_view animation, bool loop) {
    Track& t = At(track);
    t.queue.clear();
    t.current = MakeEntry(track, animation, loop);
    return t.current;
}

TrackEntryPtr AnimationState::AddAnimation(int track, std::string_view animation, bool loop,
                                           float delay) {
    Track& t = At(track);
    // Nothing to wait for, so it starts immediately and the delay is ignored.
    if (!t.current) return SetAnimation(track, animation, loop);
    auto entry = MakeEntry(track, animation, loop);
    entry->delay = std::max(0.0f, delay);
    t.queue.push_back(entry);
    // Entries further back are planned when Update promotes the one before them.
    if (t.queue.size() == 1) PlanNext(t);
    return entry;
}

TrackEntryPtr AnimationState::GetCurrent(int track) const {
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return nullptr;
    return tracks_[static_cast<size_t>(track)].current;
}

void AnimationState::ClearTracks() {
    tracks_.clear();
}

void AnimationState::ClearTrack(int track) {
    if (track >= 0 && static_cast<size_t>(track) < tracks_.size())
        tracks_[static_cast<size_t>(track)] = {};
}

AnimationState::HandlerId AnimationState::AddEndHandler(EndHandler handler, Ref<Component> owner) {
    const bool owned = static_cast<bool>(owner);
    handlers_.push_back({nextHandler_, std::move(handler), std::move(owner), owned});
    return nextHandler_++;
}

void AnimationState::RemoveEndHandler(HandlerId id) {
    std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
}

void AnimationState::RaiseEnd(TrackEntry& entry) {
    // Iterating a copy lets handlers add or remove handlers: an added one misses this event, a
    // removed one still gets it. An exception from one does not stop the rest.
    const auto snapshot = handlers_;
    for (const Handler& h : snapshot) {
        if (h.owned && h.owner.IsDestroying()) continue;
        try {
            h.run(entry);
        } catch (const std::exception& e) {
            if (!log_) continue;
            if (Component* c = h.owner.get())
                log_->Error("{0}.animation end handler on '{1}' threw: {2}", c->TypeName(),
                            c->node().name, e.what());
            else
                log_->Error("Animation end handler threw: {0}", e.what());
        }
    }
}

void AnimationState::Update(float dt) {
    for (size_t i = 0; i < tracks_.size(); ++i) {
        // Handlers may change the tracks; look the track up again after each call.
        TrackEntryPtr entry = tracks_[i].current;
        if (!entry) continue;
        entry->trackTime += dt;
        if (!entry->ended) {
            const bool atTrackEnd = entry->trackTime >= entry->trackEnd;
            // A loop can end only through trackEnd, so a queued follower may replace it without
            // any end event.
            const bool atEnd = !entry->loop && entry->trackTime >= entry->duration;
            if (atTrackEnd || atEnd) {
                entry->ended = true;
                RaiseEnd(*entry);
            }
        }
        // A handler may have cleared the tracks, leaving this index out of range.
        if (i >= tracks_.size()) break;
        Track& t = tracks_[i];
        // If a handler put another entry on the track, that one stays and is not skipped in favour
        // of the queue.
        if (t.current == entry && !t.queue.empty() && entry->trackTime >= t.nextAt) {
            t.current = t.queue.front();
            t.queue.pop_front();
            PlanNext(t);
        }
    }
}

}  // namespace engine
