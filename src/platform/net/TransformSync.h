// platform/net/TransformSync.h — the host's positions of an object shown on the clients.
//
// The host reads the object's transform (through the overridable ReadPosition) every send
// interval and, while it changes, sends it as a snapshot on the reliable channel, stamped with
// network time. Its part of the spawn state is the current transform as a first snapshot, so a
// client's buffer is never empty after the spawn. A client keeps the snapshots in time order and
// shows the object bufferTime behind network time, interpolated between the snapshots around that
// moment. When snapshots resume after a pause, a correction snapshot at the current position one
// interval before the new one keeps the client from sliding across the whole pause.
//
// Wire form of a snapshot (full state and delta alike): double time, byte flags (1 position,
// 2 rotation, 4 scale), then the fields the flags name. A missing field takes the last
// snapshot's value, or the object's current one while the buffer is empty.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/Behaviour.h"
#include "platform/net/TransformSnapshot.h"

namespace net {

class TransformSync : public Behaviour {
public:
    TransformSync() = default;
    TransformSync(const TransformSync& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TransformSync>(*this);
    }

    bool syncPosition = true;
    bool syncRotation = true;
    bool syncScale = false;
    float sendRate = 30;           // snapshots a second while the object moves
    float bufferMultiplier = 2;    // clients show the object this many send intervals late
    float positionPrecision = 0.001f;  // smaller moves count as standing still
    float rotationPrecision = 0.01f;
    float scalePrecision = 0.001f;
    // Move the object in the engine's fixed step instead of every frame.
    bool useFixedStep = false;
    static constexpr size_t kMaxSnapshots = 64;

    double sendInterval() const { return 1.0 / sendRate; }
    double bufferTime() const { return sendInterval() * bufferMultiplier; }

    void OnSerialize(Writer& w, bool initialState) override;
    void OnDeserialize(Reader& r, bool initialState) override;

    // The snapshot before the moment shown, the one after it and the fraction between them.
    struct Step {
        TransformSnapshot from;
        TransformSnapshot to;
        double t = 0;
    };

    // Called by the library in the fixed step when useFixedStep is set.
    void FixedStepApply();

protected:
    // The client's buffer, oldest first.
    std::vector<TransformSnapshot>& snapshots() { return snapshots_; }
    // Finds the snapshots around `time` and drops the ones before them (the buffer holds at least
    // one snapshot when called).
    Step StepInterpolation(double time);
    // Positions and scales linearly, rotations along the shorter arc.
    static TransformSnapshot Interpolate(const TransformSnapshot& from, const TransformSnapshot& to,
                                         double t);
    // Moves the object to the interpolated snapshot (end: the snapshot it moves towards).
    virtual void Apply(const TransformSnapshot& interpolated, const TransformSnapshot& end);
    // Every frame on a client that is not the host.
    virtual void ClientStep();
    // The object's current position: the host's capture and every client-side fill or correction.
    virtual Vector3 ReadPosition() const;

    void Update() override;
    void LateUpdate() override;
    void OnStartClient() override;

private:
    TransformSnapshot Capture(double time) const;
    bool Moved(const TransformSnapshot& now) const;
    void Add(TransformSnapshot snapshot);
    void WriteSnapshot(Writer& w, const TransformSnapshot& s) const;
    void ServerStep();

    std::vector<TransformSnapshot> snapshots_;
    TransformSnapshot lastSent_;
    bool hasSent_ = false;
    double nextSend_ = 0;
    // The fixed-step path's target: what the last client step computed.
    std::optional<std::pair<TransformSnapshot, TransformSnapshot>> fixedTarget_;
};

}  // namespace net
