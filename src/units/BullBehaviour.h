// units/BullBehaviour.h — the bull: a level-1 bull zig-zags across the lanes; from level 2 it
// walks with no hit points until its first meeting, which it survives by jumping; a level-3 bull
// also shoves every unit on the board one lane sideways when it is set up.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AnimationState.h"
#include "platform/engine/Ref.h"
#include "units/EntityBaseBehaviour.h"

namespace engine {
class Skeleton;
struct TrackEntry;
}  // namespace engine

// The rules run on the host; the jump visuals and the label reach every copy through the two
// client calls.
class BullBehaviour : public EntityBaseBehaviour {
public:
    float laneChangeInterval = 0;  // seconds between two zig-zag lane changes
    float currLaneChange = 0;      // zig-zag countdown; runs only while above 0
    int32_t laneChangeDir = 0;     // zig-zag side, +1 or -1
    float jumpTime = 0;            // seconds in the air; each half of the jump's scale animation
    std::string jumpAnimationName;
    std::string attackAnimationName;                  // the looping walk, set again after the jump
    engine::Ref<engine::Skeleton> skeletonAnimation;  // the jump visuals play on it
    float currJumpTime = 0;  // jump countdown on the host; runs only while above 0
    bool isJumping = false;  // in the air: the bull cannot die
    bool hasJumped = false;  // the one jump is used (at level 1 it never existed)
    // Health buffs held back until the bull lands (and every later one too).
    std::vector<std::shared_ptr<Buff>> supposedToApplyBuff;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<BullBehaviour>(*this);
    }

    // Replaces the base's set-up: random zig-zag side, no hit points before the jump, and the
    // shove at level 3.
    void Setup(int direction, int level) override;
    // Jumps instead of dying the first time; does nothing in the air.
    void OnDeath() override;
    // A bull that has not jumped takes speed at once and holds health back; the label shows the
    // hit points it will land with.
    void ApplyBuff(const std::shared_ptr<Buff>& buff) override;
    void RemoveBuff(const std::shared_ptr<Buff>& buff) override;

    bool GetHasJumped() const { return hasJumped; }
    bool GetIsJumping() const { return isJumping; }
    // At the other side's base: the hit points it would land with, at once.
    void RemoveJump();

    // Client calls (host to every copy).
    void RpcJumpAnimation();
    void UpdateHealth(std::string newHealth);  // the label text
    // End-of-animation handler added by the jump visuals; removes itself.
    void JumpAnimationEnd(engine::TrackEntry& entry);

protected:
    // The base start only at level 1: higher bulls keep 0 hit points and 0 damage until they land.
    void OnStartServer() override;
    // Replaces the base's creation step: the placeholder label shows the kind's hit points; no
    // deploy sound, and the template's scale stays.
    void OnStart() override;
    void UpdateServer() override;
    void OnFinishedLaneChange() override;

private:
    void Shove();
    // Landing (or RemoveJump): the kind's hit points, then the held-back records of living givers.
    void Land();
    // The label with the hit points to come, and the effect flags over both lists.
    void SendLabelAndEffects();

    engine::AnimationState::HandlerId jumpEndHandler_ = 0;
};
