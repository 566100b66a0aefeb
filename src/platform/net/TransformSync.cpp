/*
 * Carries an object's position, rotation and scale from the host to clients as timed snapshots. On
 * the host, LateUpdate samples the transform at steady ticks and marks the behaviour dirty once it
 * has moved enough, and OnSerialize then writes that sample. On a client, OnDeserialize files
 * snapshots in a buffer sorted by host time, and Update shows the pose from bufferTime() ago,
 * blended from the two snapshots around that moment. With useFixedStep, Update only stores the
 * pose and FixedStepApply moves the object.
 */
#include "platform/net/TransformSync.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Node.h"
#include "platform/net/Clock.h"
#include "platform/net/Network.h"

namespace net {

namespace {
enum Flags : uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };
constexpr double kEpsilon = 1e-6;
}  // namespace

// Copies the settings only: the snapshot buffer, send baseline and tick time start fresh in a
// clone. A new setting must be added to this list by hand.
TransformSync::TransformSync(const TransformSync& other)
    : Behaviour(other), syncPosition(other.syncPosition), syncRotation(other.syncRotation),
      syncScale(other.syncScale), sendRate(other.sendRate), bufferMultiplier(other.bufferMultiplier),
      positionPrecision(other.positionPrecision), rotationPrecision(other.rotationPrecision),
      scalePrecision(other.scalePrecision), useFixedStep(other.useFixedStep) {}

Vector3 TransformSync::ReadPosition() const { return transform().position(); }

TransformSnapshot TransformSync::Capture(double time) const {
    return {time, ReadPosition(), transform().rotation(), transform().localScale};
}

// Compares with the last sent pose, not the previous tick's, so a slow drift adds up until it
// passes the precision.
bool TransformSync::Moved(const TransformSnapshot& now) const {
    const auto& last = lastSent_;
    return (syncPosition && Vector3::Distance(now.position, last.position) > positionPrecision) ||
           (syncRotation && std::fabs(now.rotation - last.rotation) > rotationPrecision) ||
           (syncScale && Vector3::Distance(now.scale, last.scale) > scalePrecision);
}

void TransformSync::WriteSnapshot(Writer& w, const TransformSnapshot& s) const {
    w.WriteDouble(s.remoteTime);
    const uint8_t flags = (syncPosition ? kPosition : 0) | (syncRotation ? kRotation : 0) |
                          (syncScale ? kScale : 0);
    w.WriteByte(flags);
    if (syncPosition) w.WriteVector3(s.position);
    if (syncRotation) w.WriteFloat(s.rotation);
    if (syncScale) w.WriteVector3(s.scale);
}

void TransformSync::OnSerialize(Writer& w, bool initialState) {
    if (initialState) {
        const TransformSnapshot now = Capture(Clock::Now());
        WriteSnapshot(w, now);
        // Only the very first state sets the baseline. Moving it for a later full state would hide
        // movement that clients already watching have not been sent.
        if (!hasSent_) {
            lastSent_ = now;
            hasSent_ = true;
        }
        return;
    }
    // Writes the pose ServerStep stored rather than a new capture, so what is sent is exactly what
    // Moved compares against.
    WriteSnapshot(w, lastSent_);
}

void TransformSync::OnDeserialize(Reader& r, bool) {
    TransformSnapshot s;
    s.remoteTime = r.ReadDouble();
    // A NaN compares false with everything, so it would pass the checks in Add and spoil the time
    // order.
    if (!std::isfinite(s.remoteTime)) throw ReadError("snapshot time is not a number");
    const uint8_t flags = r.ReadByte();
    if (flags & ~(kPosition | kRotation | kScale)) throw ReadError("unknown snapshot flags");
    // Fields that do not travel keep the last known value, or the object's own.
    const bool empty = snapshots_.empty();
    s.position = empty ? ReadPosition() : snapshots_.back().position;
    s.rotation = empty ? transform().rotation() : snapshots_.back().rotation;
    s.scale = empty ? transform().localScale : snapshots_.back().scale;
    // The sender's flags, not this side's sync settings, decide which fields are read, in the
    // order WriteSnapshot wrote them.
    if (flags & kPosition) s.position = r.ReadVector3<Vector3>();
    if (flags & kRotation) s.rotation = r.ReadFloat();
    if (flags & kScale) s.scale = r.ReadVector3<Vector3>();
    Add(s);
}

void TransformSync::Add(TransformSnapshot snapshot) {
    if (!snapshots_.empty()) {
        const TransformSnapshot& last = snapshots_.back();
        if (snapshot.remoteTime <= last.remoteTime) {
            // Late or repeated: keep time order, one snapshot per moment.
            auto at = std::lower_bound(snapshots_.begin(), snapshots_.end(), snapshot.remoteTime,
                                       [](const TransformSnapshot& s, double t) { return s.remoteTime < t; });
            if (at != snapshots_.end() && at->remoteTime == snapshot.remoteTime) return;
            snapshots_.insert(at, snapshot);
            return;
        }
        // The host sends nothing while the object stands still, so long gaps are normal. With an
        // interval of 0.1, a last snapshot at 5.0 and a new one at 8.0, the buffer becomes 7.9
        // (current pose) and 8.0, so the move takes 0.1 instead of being spread over 3 seconds.
        if (snapshot.remoteTime - last.remoteTime > 2 * sendInterval() + kEpsilon) {
            // After a pause: start from where the object stands, one interval before.
            TransformSnapshot correction{snapshot.remoteTime - sendInterval(), ReadPosition(),
                                         transform().rotation(), transform().localScale};
            snapshots_.clear();
            snapshots_.push_back(correction);
        }
    }
    snapshots_.push_back(snapshot);
    if (snapshots_.size() > kMaxSnapshots)
        snapshots_.erase(snapshots_.begin(), snapshots_.end() - kMaxSnapshots);
}

// Needs a non-empty buffer. Snapshots already passed are dropped, but one stays, so the object
// rests on the newest when no more arrive.
TransformSync::Step TransformSync::StepInterpolation(double time) {
    while (snapshots_.size() >= 2 && snapshots_[1].remoteTime <= time)
        snapshots_.erase(snapshots_.begin());
    if (snapshots_.size() == 1) return {snapshots_[0], snapshots_[0], 0};
    const TransformSnapshot& a = snapshots_[0];
    const TransformSnapshot& b = snapshots_[1];
    const double span = b.remoteTime - a.remoteTime;
    // From 2.0 to 2.1, a time of 2.025 gives 0.25; a time before the first snapshot holds at 0.
    const double t = span > 0 ? std::clamp((time - a.remoteTime) / span, 0.0, 1.0) : 1.0;
    return {a, b, t};
}

TransformSnapshot TransformSync::Interpolate(const TransformSnapshot& from, const TransformSnapshot& to,
                                             double t) {
    const float f = static_cast<float>(t);
    // Takes the shorter way round: 350 to 10 gives -340, which becomes 20, so halfway is 360 and
    // not 180.
    float turn = std::fmod(to.rotation - from.rotation, 360.0f);
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    return {from.remoteTime + (to.remoteTime - from.remoteTime) * t,
            Vector3::Lerp(from.position, to.position, f), from.rotation + turn * f,
            Vector3::Lerp(from.scale, to.scale, f)};
}

void TransformSync::Apply(const TransformSnapshot& interpolated, const TransformSnapshot&) {
    engine::Transform& t = transform();
    if (syncPosition) t.SetPosition(interpolated.position);
    if (syncRotation) t.SetRotation(interpolated.rotation);
    if (syncScale) t.localScale = interpolated.scale;
}

void TransformSync::ClientStep() {
    if (isOwned() || snapshots_.empty()) return;
    const Step step = StepInterpolation(Clock::Now() - bufferTime());
    const TransformSnapshot shown = Interpolate(step.from, step.to, step.t);
    if (useFixedStep) {
        // Stays until the next Update replaces it, so several fixed steps may apply the same pose.
        fixedTarget_ = std::make_pair(shown, step.to);
        return;
    }
    Apply(shown, step.to);
}

void TransformSync::FixedStepApply() {
    if (!fixedTarget_ || !isActiveAndEnabled()) return;
    Apply(fixedTarget_->first, fixedTarget_->second);
}

void TransformSync::OnStartClient() {
    if (useFixedStep && !isServer()) Network::Current().AddFixedStep(*this);
}

void TransformSync::Update() {
    // On the host the transform is the source, and playback would overwrite it with older poses.
    if (isClient() && !isServer()) ClientStep();
}

void TransformSync::LateUpdate() {
    if (isServer()) ServerStep();
}

void TransformSync::ServerStep() {
    const double now = Clock::Now();
    if (now + kEpsilon < nextSend_) return;
    // Steady ticks; after a stall the next tick counts from now.
    nextSend_ = nextSend_ + sendInterval() < now ? now + sendInterval() : nextSend_ + sendInterval();
    const TransformSnapshot snapshot = Capture(now);
    if (hasSent_ && !Moved(snapshot)) return;  // standing still: nothing to send
    lastSent_ = snapshot;
    hasSent_ = true;
    SetDirtyBit(0);
}

}  // namespace net
