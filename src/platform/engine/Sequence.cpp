/*
 * Plays tweens and callbacks from one timeline that is itself driven as a Tween. The building
 * methods add items at a start time and stretch duration_; the base class turns elapsed time into
 * a loop and a position, and ApplyAt passes that on to the items in the order they were added, not
 * by start time.
 */
#include "platform/engine/Sequence.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

namespace engine {

Sequence::Sequence(Engine& engine) : Tween(engine, 0) {
    ease_ = Ease::Linear;
}

Sequence::Ptr Sequence::Create() {
    Ptr s(new Sequence(Engine::Current()));
    // Registering needs shared_from_this, so it waits until a shared_ptr owns the sequence.
    s->Register();
    return s;
}

Sequence::Ptr Sequence::Self() {
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

// Loops count towards the length: a 2 s tween with 3 loops placed at 1 s stretches the timeline to
// 7 s. Insert also comes through here and moves lastStart_, so a Join after it starts with the
// inserted tween.
void Sequence::Place(float at, TweenPtr tween) {
    if (!tween) return;
    tween->nested_ = true;
    tween->playing_ = true;
    if (tween->loops_ < 0) tween->loops_ = 1;  // an endless loop has no place on a timeline
    if (!hasLink_ && tween->hasLink_) {
        link_ = tween->link_;
        hasLink_ = true;
    }
    lastStart_ = at;
    duration_ = std::max(duration_, at + tween->FullDuration());
    items_.push_back({at, std::move(tween), nullptr, false});
}

Sequence::Ptr Sequence::Append(TweenPtr tween) {
    Place(duration_, std::move(tween));
    return Self();
}

Sequence::Ptr Sequence::Join(TweenPtr tween) {
    Place(lastStart_, std::move(tween));
    return Self();
}

Sequence::Ptr Sequence::Insert(float at, TweenPtr tween) {
    Place(std::max(0.0f, at), std::move(tween));
    return Self();
}

Sequence::Ptr Sequence::AppendInterval(float seconds) {
    duration_ += std::max(0.0f, seconds);
    return Self();
}

Sequence::Ptr Sequence::AppendCallback(std::function<void()> callback) {
    items_.push_back({duration_, nullptr, std::move(callback), false});
    return Self();
}

Sequence::Ptr Sequence::SetLink(Node& node) {
    link_ = node;
    hasLink_ = true;
    return Self();
}

// Going forward, tweens ahead of `t` are left alone, so they don't read their start value early.
// Going backward, those already begun are put back at their start, and callbacks don't fire.
void Sequence::ApplyItems(float t, bool forward) {
    for (size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        if (item.tween) {
            if (t >= item.start)
                item.tween->Seek(t - item.start, forward);
            else if (!forward && item.tween->begun_)
                item.tween->Seek(0, false);
        } else if (forward && t >= item.start && !item.fired) {
            item.fired = true;
            // Copied because the callback may add items and reallocate items_, which is also why
            // the loop uses an index.
            auto callback = item.callback;
            try {
                if (callback) callback();
            } catch (const std::exception& e) {
                engine_.log().Error("Sequence callback threw: {0}", e.what());
            }
        }
    }
}

void Sequence::ApplyAt(float t, bool forward) {
    if (currentLoop_ != lastLoop_) {
        // Finish the loop that was left, then start the next one from its start values.
        if (lastLoop_ < currentLoop_) ApplyItems(duration_, true);
        if (loopType_ == LoopType::Restart) {
            for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
                if (it->tween) it->tween->RewindValues();
                it->fired = false;
            }
        }
        lastLoop_ = currentLoop_;
    }
    ApplyItems(t, forward);
}

// Goes in reverse so the earliest tween of a value writes last: after scaling 0 to 1 and then 1 to
// 2, it restores 1 and then 0.
void Sequence::RewindValues() {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->tween) it->tween->RewindValues();
        it->fired = false;
    }
    lastLoop_ = 0;
    completed_ = false;
    elapsed_ = 0;
}

}  // namespace engine
