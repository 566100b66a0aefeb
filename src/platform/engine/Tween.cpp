/*
 * Moves a value from its start to an end over time, through a getter and a setter. The factories
 * go through Vector, which links the tween to a node and registers it with the runner. Advance
 * adds frame time, while Seek sets the time directly for tweens inside a sequence; both read the
 * start value on first use. Goto then turns total time into a loop and a local time, ApplyAt
 * writes the value, and Finish runs the completion callback.
 */
#include "platform/engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/TweenRunner.h"

namespace engine {

Tween::Tween(Engine& engine, float duration)
    : engine_(engine), duration_(std::max(0.0f, duration)), createdFrame_(engine.time().frame) {}

// Needs a shared_ptr that already owns the tween, so it can't be called from the constructor.
void Tween::Register() {
    engine_.tweens().Add(shared_from_this());
}

TweenPtr Tween::Vector(Node& link, Getter get, Setter set, Vector3 to, float duration) {
    TweenPtr t(new Tween(link.engine(), duration));
    t->link_ = link;
    t->hasLink_ = true;
    t->get_ = std::move(get);
    t->set_ = std::move(set);
    t->end_ = to;
    t->Register();
    return t;
}

TweenPtr Tween::Move(Node& target, Vector3 to, float duration) {
    Ref<Node> n(target);
    return Vector(
        target, [n] { return n->transform.position(); },
        [n](Vector3 v) { n->transform.SetPosition(v); }, to, duration);
}

// The setter writes x alone, so other code can move y and z meanwhile; the zeros in the end value
// are never applied.
TweenPtr Tween::LocalMoveX(Node& target, float to, float duration) {
    Ref<Node> n(target);
    return Vector(
        target, [n] { return n->transform.localPosition; },
        [n](Vector3 v) { n->transform.localPosition.x = v.x; }, {to, 0, 0}, duration);
}

TweenPtr Tween::Scale(Node& target, Vector3 to, float duration) {
    Ref<Node> n(target);
    return Vector(
        target, [n] { return n->transform.localScale; },
        [n](Vector3 v) { n->transform.localScale = v; }, to, duration);
}

TweenPtr Tween::Scale(Node& target, float to, float duration) {
    return Scale(target, {to, to, to}, duration);
}

TweenPtr Tween::RotateZ(Node& target, float to, float duration) {
    Ref<Node> n(target);
    return Vector(
        target, [n] { return Vector3(n->transform.localRotation, 0, 0); },
        [n](Vector3 v) { n->transform.localRotation = v.x; }, {to, 0, 0}, duration);
}

TweenPtr Tween::Float(Node& link, std::function<float()> get, std::function<void(float)> set,
                      float to, float duration) {
    return Vector(
        link, [get = std::move(get)] { return Vector3(get(), 0, 0); },
        [set = std::move(set)](Vector3 v) { set(v.x); }, {to, 0, 0}, duration);
}

TweenPtr Tween::SetEase(Ease ease) {
    ease_ = ease;
    return shared_from_this();
}

TweenPtr Tween::SetLoops(int loops, LoopType type) {
    loops_ = loops == 0 ? 1 : loops;
    loopType_ = type;
    return shared_from_this();
}

TweenPtr Tween::SetSnapping(bool snapping) {
    snapping_ = snapping;
    return shared_from_this();
}

TweenPtr Tween::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    return shared_from_this();
}

TweenPtr Tween::SetAutoKill(bool autoKill) {
    autoKill_ = autoKill;
    return shared_from_this();
}

// Infinite for endless loops, so elapsed time never reaches it and Advance never finishes them.
float Tween::FullDuration() const {
    if (loops_ < 0) return std::numeric_limits<float>::infinity();
    return duration_ * static_cast<float>(loops_);
}

bool Tween::LinkAlive() const {
    return !hasLink_ || !link_.IsDestroying();
}

// Runs on the first Advance or Seek, not at creation, so the tween starts from the value found
// then.
void Tween::Begin() {
    if (get_) start_ = get_();
}

// From 10 to 20 over 2 s with linear ease, t = 0.5 gives 12.5, or 13 with snapping. A tween
// without length goes straight to its end.
void Tween::ApplyAt(float t, bool) {
    if (!set_) return;
    const float fraction = duration_ > 0 ? t / duration_ : 1;
    Vector3 v = start_ + (end_ - start_) * Evaluate(ease_, fraction);
    if (snapping_) v = {std::round(v.x), std::round(v.y), std::round(v.z)};
    set_(v);
}

void Tween::RewindValues() {
    // start_ holds nothing useful before Begin. begun_ stays set, so a replay uses the start value
    // first read.
    if (begun_ && set_) set_(start_);
    completed_ = false;
    elapsed_ = 0;
}

// With duration 2 and 3 loops, time 2.5 is loop 1 at 0.5, which Yoyo plays backward as 1.5.
void Tween::Goto(double time) {
    if (duration_ <= 0) {
        currentLoop_ = 0;
        ApplyAt(duration_, true);
        return;
    }
    const double full = FullDuration();
    int loop;
    double local;
    // At exactly 6 s the division below would give loop 3, one too many; this holds the end of
    // loop 2 instead.
    if (loops_ > 0 && time >= full) {
        loop = loops_ - 1;
        local = duration_;
    } else {
        loop = static_cast<int>(std::floor(time / duration_));
        local = time - loop * static_cast<double>(duration_);
    }
    currentLoop_ = loop;
    const bool backward = loopType_ == LoopType::Yoyo && loop % 2 == 1;
    ApplyAt(static_cast<float>(backward ? duration_ - local : local), !backward);
}

void Tween::Advance(double dt) {
    if (killed_) return;
    if (!LinkAlive()) {
        killed_ = true;
        return;
    }
    if (!playing_ || completed_) return;
    if (!begun_) {
        begun_ = true;
        Begin();
    }
    if (engine_.time().frame <= createdFrame_) return;  // moves from the frame after its creation
    elapsed_ += dt;
    const double full = FullDuration();
    if (elapsed_ >= full) {
        elapsed_ = full;
        Goto(full);
        Finish();
    } else {
        Goto(elapsed_);
    }
}

// Ignores playing_ and the creation frame, as the caller owns the time. Seeking back leaves
// completed_ set, so the completion callback runs once until the values are rewound.
void Tween::Seek(double time, bool forward) {
    if (killed_ || !LinkAlive()) return;
    if (!begun_) {
        begun_ = true;
        Begin();
    }
    const double full = FullDuration();
    time = std::clamp(time, 0.0, full);
    elapsed_ = time;
    Goto(time);
    if (forward && time >= full && !completed_) Finish();
}

void Tween::Finish() {
    completed_ = true;
    if (!nested_) playing_ = false;
    if (onComplete_) {
        // Copied so that the callback may replace onComplete_ while it runs.
        auto callback = onComplete_;
        try {
            callback();
        } catch (const std::exception& e) {
            engine_.log().Error("Tween on '{0}': completion callback threw: {1}",
                                link_ ? link_->name : std::string("?"), e.what());
        }
    }
    // completed_ is tested again because the callback may have called Restart, which clears it and
    // keeps the tween alive.
    if (autoKill_ && completed_ && !nested_) killed_ = true;
}

void Tween::Restart() {
    if (killed_) return;
    RewindValues();
    currentLoop_ = 0;
    playing_ = true;
}

// Jumps to the end of the last loop and runs the completion callback. Endless tweens have no such
// end and are left as they are.
void Tween::Complete() {
    if (killed_ || completed_ || loops_ < 0) return;
    if (!begun_) {
        begun_ = true;
        Begin();
    }
    elapsed_ = FullDuration();
    Goto(elapsed_);
    Finish();
}

}  // namespace engine
