/*
 * Runs the bull's movement, its single jump and its buffs on the server, and plays the results on
 * clients. Setup chooses the behaviour by level, and UpdateServer drives two countdowns, one for
 * lane changes and one for the time in the air. The flag hasJumped ties the parts together: it
 * decides whether OnDeath starts a jump or passes the death on, and whether buffs also go through
 * the base class. Land ends the jump by giving the bull its hit points and the health records held
 * back until then.
 */
#include "units/BullBehaviour.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Skeleton.h"
#include "platform/engine/Time.h"
#include "platform/engine/TrackEntry.h"
#include "platform/engine/Tween.h"
#include "platform/ui/Label.h"
#include "units/Buff.h"
#include "units/StationaryCell.h"

NET_CLIENT_CALL(BullBehaviour, RpcJumpAnimation);
NET_CLIENT_CALL(BullBehaviour, UpdateHealth);

namespace {
constexpr float kJumpDepth = 5;  // the bull is drawn in front of the others while in the air

bool Holds(const std::vector<std::shared_ptr<Buff>>& list, const std::shared_ptr<Buff>& buff) {
    return std::find(list.begin(), list.end(), buff) != list.end();
}
}  // namespace

// --- Life ----------------------------------------------------------------------------------

void BullBehaviour::Setup(int direction, int level) {
    this->direction = direction;
    this->level = level;
    laneChangeDir = engine().random().Range(0, 2) == 1 ? +1 : -1;
    isChangingLane = false;
    isJumping = false;
    // Level 1 counts as having jumped already, so its first death goes straight to the base.
    hasJumped = level < 2;
    currLaneChange = laneChangeInterval;
    ogHp = 0;
    currHp = 0;
    currJumpTime = 0;
    // Levels 2 and 3 skip the base's server start, so their walking speed has to be set here.
    currSpd = animalData ? animalData->speed_animal : 0;
    if (level == 3) Shove();
}

// With five columns and the bull in column 2, units in 1 go to 0 and units in 3 go to 4, away from
// it; units in 0 and 4 step inwards, and those in column 2 itself go to a random side. A neighbour
// already at the board's edge stays put, as its only way would be into the bull's lane.
void BullBehaviour::Shove() {
    if (!GameManager::instance) return;
    const int b = StationaryCell::Of(transform().position()).x;
    const int w = StationaryCell::Columns();
    // The bull is not listed yet; units that do not walk ignore ChangeLane.
    const auto entities = GameManager::instance->entities;
    for (const auto& ref : entities) {
        EntityBaseBehaviour* unit = ref.get();
        if (!unit || unit == this) continue;
        const int c = StationaryCell::Of(unit->transform().position()).x;
        if (c == b - 1) {
            if (c != 0) unit->ChangeLane(-1);
        } else if (c == b + 1) {
            if (c != w - 1) unit->ChangeLane(+1);
        } else if (c == 0) {
            unit->ChangeLane(+1);
        } else if (c == w - 1) {
            unit->ChangeLane(-1);
        } else {
            unit->ChangeLane(engine().random().Range(0, 2) == 1 ? +1 : -1);
        }
    }
}

void BullBehaviour::OnStartServer() {
    if (level <= 1) EntityBaseBehaviour::OnStartServer();
}

void BullBehaviour::OnStart() {
    if (hpText && hpText->text == "99" && animalData)
        hpText->text = std::to_string(animalData->hp_animal);
}

void BullBehaviour::UpdateServer() {
    EntityBaseBehaviour::UpdateServer();
    const float dt = engine::Time::delta();

    // Once the countdown reaches 0 this block is skipped until OnFinishedLaneChange sets it again,
    // so one change is requested per interval.
    if (currLaneChange > 0 && level <= 1) {
        currLaneChange -= dt;
        if (currLaneChange <= 0) {
            // Turn back at a side before moving; the countdown rests until the change ends.
            const int next = StationaryCell::Of(transform().position()).x + laneChangeDir;
            // In column 0 with direction -1, next is -1, so the direction becomes +1 and the bull
            // moves to column 1. The new direction is kept for the following changes.
            if (next < 0 || next >= StationaryCell::Columns()) laneChangeDir = -laneChangeDir;
            ChangeLane(laneChangeDir);
        }
    }

    if (currJumpTime > 0) {
        currJumpTime -= dt;
        if (currJumpTime <= 0) Land();
    }
}

void BullBehaviour::OnFinishedLaneChange() {
    currLaneChange = laneChangeInterval;
}

void BullBehaviour::OnDeath() {
    if (!hasJumped) {
        // The first fatal damage starts the jump instead; the bull stays listed and alive.
        isJumping = true;
        // Set at take-off rather than on landing, so buffs arriving in the air already go through
        // the base as well.
        hasJumped = true;
        currJumpTime = jumpTime;
        SendClientCall<&BullBehaviour::RpcJumpAnimation>();
        return;
    }
    // Further fatal damage in the air is ignored until Land clears isJumping.
    if (isJumping) return;
    EntityBaseBehaviour::OnDeath();
}

void BullBehaviour::RemoveJump() {
    Land();
}

void BullBehaviour::Land() {
    isJumping = false;
    const int hp = animalData ? animalData->hp_animal : 0;
    // Hit points are assigned, not added, so this must come before the records below, which build
    // on them.
    ogHp = hp;
    currHp = hp;
    // The list is kept: records already held are passed over by the base.
    const auto heldBack = supposedToApplyBuff;
    for (const auto& record : heldBack)
        if (!record->entity.IsDestroying()) EntityBaseBehaviour::ApplyBuff(record);
}

// --- Buffs ---------------------------------------------------------------------------------

void BullBehaviour::ApplyBuff(const std::shared_ptr<Buff>& buff) {
    if (!buff || HasBuff(buff)) return;
    if (hasJumped) EntityBaseBehaviour::ApplyBuff(buff);
    // A health record stays in this list after landing, so a second offer of the same record stops
    // here.
    if (Holds(supposedToApplyBuff, buff)) return;
    if (buff->IsHealth()) {
        supposedToApplyBuff.push_back(buff);
    } else if (buff->IsSpeed()) {
        // A jumped bull took the record through the base already: it now holds it twice.
        if (currSpd != 0) currSpd += buff->buffValue;
        buffs.push_back(buff);
        mayHoldTimedBuff_ = true;
    }
    SendLabelAndEffects();
}

void BullBehaviour::RemoveBuff(const std::shared_ptr<Buff>& buff) {
    if (!buff) return;
    if (hasJumped) EntityBaseBehaviour::RemoveBuff(buff);
    if (buff->IsHealth()) {
        // Taking the record out here keeps Land from applying a bonus that was lost before the
        // landing.
        if (auto it = std::find(supposedToApplyBuff.begin(), supposedToApplyBuff.end(), buff);
            it != supposedToApplyBuff.end())
            supposedToApplyBuff.erase(it);
    } else if (buff->IsSpeed()) {
        // Speed is taken back here only if the record is found, so removing one that was never
        // held changes nothing in this branch.
        if (auto it = std::find(buffs.begin(), buffs.end(), buff); it != buffs.end()) {
            buffs.erase(it);
            if (currSpd != 0) currSpd -= buff->buffValue;
        }
    }
    SendLabelAndEffects();
}

// Both lists are searched because a health record can sit in either or in both. The label is built
// from the kind's hit points and these records, not from currHp, which is still 0 before the jump.
void BullBehaviour::SendLabelAndEffects() {
    std::vector<std::shared_ptr<Buff>> health;  // distinct records, each counted once
    bool setSpd = false;
    for (const auto* list : {&buffs, &supposedToApplyBuff}) {
        for (const auto& b : *list) {
            if (b->IsHealth() && !Holds(health, b)) health.push_back(b);
            setSpd = setSpd || b->IsSpeed();
        }
    }
    float sum = 0;
    for (const auto& b : health) sum += b->buffValue;
    const int hp = animalData ? animalData->hp_animal : 0;
    // The sum is rounded down once, after adding: 10 hit points with records of 1.5 and 1.2 show
    // 12, and a lone record of -1.5 shows 8.
    SendClientCall<&BullBehaviour::UpdateHealth>(
        std::to_string(hp + static_cast<int>(std::floor(sum))));
    // Unlike the base's flags, speed shows whether or not the bull walks.
    SendClientCall<&EntityBaseBehaviour::RpcSetParticleEffect>(!health.empty(), setSpd);
}

// --- Client calls --------------------------------------------------------------------------

void BullBehaviour::UpdateHealth(std::string newHealth) {
    if (hpText) hpText->text = std::move(newHealth);
}

void BullBehaviour::RpcJumpAnimation() {
    Vector3 p = transform().position();
    transform().SetPosition(Vector3{p.x, p.y, p.z - kJumpDepth});
    if (!skeletonAnimation) return;

    engine::Node& body = skeletonAnimation->node();
    // The current scale is doubled rather than replaced by a fixed size, so a mirrored body stays
    // mirrored: an x of -1 grows to -2.
    const Vector3 s = body.transform.localScale;
    // Grows for jumpTime and shrinks back for another.
    engine::Tween::Scale(body, Vector3{2 * s.x, 2 * s.y, 1}, jumpTime)
        ->SetEase(engine::Ease::InOutSine)
        ->SetLoops(2, engine::LoopType::Yoyo);

    engine::AnimationState& state = skeletonAnimation->animationState();
    // Ends the running walk at the point it has reached, so the jump takes over the track at once.
    if (engine::TrackEntryPtr current = state.GetCurrent(0))
        current->SetTrackEnd(current->AnimationTime());
    state.SetAnimation(0, jumpAnimationName, false);
    // An id of 0 means no handler is waiting. Dropping an earlier one first keeps a single jump
    // end from running JumpAnimationEnd twice.
    if (jumpEndHandler_ != 0) state.RemoveEndHandler(jumpEndHandler_);
    jumpEndHandler_ =
        state.AddEndHandler([this](engine::TrackEntry& entry) { JumpAnimationEnd(entry); },
                            engine::Ref<engine::Component>(this));
}

void BullBehaviour::JumpAnimationEnd(engine::TrackEntry&) {
    if (skeletonAnimation) {
        engine::AnimationState& state = skeletonAnimation->animationState();
        state.SetAnimation(0, attackAnimationName, true);
        state.RemoveEndHandler(jumpEndHandler_);
    }
    jumpEndHandler_ = 0;
    // The position is read anew so that movement made during the jump is kept; only the depth
    // taken by RpcJumpAnimation is given back, even when there is no skeleton.
    Vector3 p = transform().position();
    transform().SetPosition(Vector3{p.x, p.y, p.z + kJumpDepth});
}
