#include "units/EntityBaseBehaviour.h"

#include "audio/AudioSfxManager.h"
#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trigger.h"
#include "platform/net/Network.h"
#include "platform/ui/Label.h"
#include "screens/HpToggle.h"
#include "units/Buff.h"

#include <algorithm>
#include <string>

NET_CLIENT_CALL(EntityBaseBehaviour, PlayFight);
NET_CLIENT_CALL(EntityBaseBehaviour, PlayDeploy);
NET_CLIENT_CALL(EntityBaseBehaviour, RpcSetParticleEffect);

namespace {
void PlayEffect(const engine::SoundClipPtr& clip) {
    if (clip && AudioSfxManager::m_instance) AudioSfxManager::m_instance->OnPlayNewAudioClip(clip);
}
}  // namespace

EntityBaseBehaviour::~EntityBaseBehaviour() = default;

float EntityBaseBehaviour::CellSize() {
    return GridManager::instance ? GridManager::instance->GetGridSize() : 1.0f;
}

// --- State ---------------------------------------------------------------------------------

void EntityBaseBehaviour::OnSerialize(net::Writer& w, bool initialState) {
    // currHp is the only synchronised variable, so the library's layout is exactly ours.
    net::Behaviour::OnSerialize(w, initialState);
}

void EntityBaseBehaviour::OnDeserialize(net::Reader& r, bool initialState) {
    net::Behaviour::OnDeserialize(r, initialState);
}

void EntityBaseBehaviour::OnHpChange(int, int newVal) {
    // At 0 the label keeps the last positive number until the unit is gone.
    if (newVal > 0 && hpText) hpText->text = std::to_string(newVal);
}

// --- Life ----------------------------------------------------------------------------------

void EntityBaseBehaviour::Setup(int direction, int level) {
    this->direction = direction;
    this->level = level;
}

void EntityBaseBehaviour::OnStartServer() {
    if (!animalData) return;
    currHp = animalData->hp_animal;
    ogHp = animalData->hp_animal;
    currSpd = animalData->speed_animal;
}

void EntityBaseBehaviour::OnStart() {
    PlayEffect(deploy_sfx);
    const float c = CellSize();
    transform().localScale = Vector3{c, c, c};
}

void EntityBaseBehaviour::Update() {
    if (hpBar) hpBar->SetActive(HpToggle::showHp.Get());
    if (isServer()) UpdateServer();
}

void EntityBaseBehaviour::UpdateServer() {
    const float dt = engine::Time::delta();

    // The count is read afresh at every step: a removal moves the next record into place i.
    const bool visit = mayHoldTimedBuff_;
    mayHoldTimedBuff_ = false;
    for (int i = 0; visit && i < static_cast<int>(buffs.size()); ++i) {
        Buff& running = *buffs[i];
        if (running.IsPermanent()) continue;
        mayHoldTimedBuff_ = true;
        running.timeLeft -= dt;
        if (running.timeLeft > 0) continue;
        const std::shared_ptr<Buff> b = buffs[i];  // kept alive through RemoveBuff
        RemoveBuff(b);
        // Visit the record that took b's place; a removal that left b where it was moves on, so
        // an override that keeps the record cannot hold the frame here.
        if (i >= static_cast<int>(buffs.size()) || buffs[i] != b) --i;
    }

    engine::Transform& t = transform();
    const float s = currSpd * static_cast<float>(direction) * dt;
    Vector3 p = t.position();
    if (!isChangingLane) {
        t.SetPosition(Vector3{p.x, p.y + s, p.z});
        return;
    }
    const float progress = std::clamp(currLaneSpeed, 0.0f, 1.0f);
    p = Vector3{currLaneXPos + (targetLaneXPos - currLaneXPos) * progress, p.y + s, p.z};
    currLaneSpeed += dt * laneChangeSpeed;
    if (currLaneSpeed >= 1) {
        isChangingLane = false;
        p.x = targetLaneXPos;
        t.SetPosition(p);
        OnFinishedLaneChange();
        return;
    }
    t.SetPosition(p);
}

void EntityBaseBehaviour::ChangeLane(int direction) {
    // The caller keeps the unit on the board; a change under way restarts from here.
    const float x = transform().position().x;
    currLaneXPos = x;
    targetLaneXPos = x + CellSize() * static_cast<float>(direction);
    if (currSpd != 0) isChangingLane = true;
    currLaneSpeed = 0;
}

// --- Meetings, damage, death -----------------------------------------------------------------

void EntityBaseBehaviour::OnContactBegin(engine::Trigger& other) {
    if (!isServer() || node().IsDestroying()) return;
    // A unit that has died takes part in no further meeting of the same step.
    if (other.node().IsDestroying()) return;
    EntityBaseBehaviour* enemy = other.node().Get<EntityBaseBehaviour>();
    if (!enemy || enemy == this || enemy->direction == direction) return;
    OnEncounterEnemy(*enemy);
}

void EntityBaseBehaviour::OnEncounterEnemy(EntityBaseBehaviour& enemy) {
    if (direction > 0) {
        // Neither hit changes an ogHp, so both land at once: a unit killed by the first still
        // deals its whole ogHp in the second.
        OnTakeDamage(enemy);
        enemy.OnTakeDamage(*this);
        if (currHp <= 0) currHp = 0;
        if (enemy.currHp <= 0) enemy.currHp = 0;
        ogHp = currHp;
        enemy.ogHp = enemy.currHp;
    }
    SendClientCall<&EntityBaseBehaviour::PlayFight>();
}

void EntityBaseBehaviour::OnTakeDamage(EntityBaseBehaviour& enemy) { OnTakeDamage(enemy.ogHp); }

void EntityBaseBehaviour::OnTakeDamage(int hp) {
    currHp = currHp - hp;
    if (currHp <= 0) OnDeath();
}

void EntityBaseBehaviour::OnDeath() {
    // Dying twice (a second hit in the same step) must not smoke twice.
    if (node().IsDestroying()) return;
    const Vector3 position = transform().position();
    if (GameManager::instance) {
        auto& entities = GameManager::instance->entities;
        std::erase_if(entities, [this](const auto& e) { return e.get() == this; });
    }
    net::Network::Current().server().Destroy(node());
    if (PlayerController::localPlayer)
        PlayerController::localPlayer->SendClientCall<&PlayerController::SpawnPoof>(position);
}

// --- Buffs ---------------------------------------------------------------------------------

bool EntityBaseBehaviour::HasBuff(const std::shared_ptr<Buff>& buff) const {
    return std::find(buffs.begin(), buffs.end(), buff) != buffs.end();
}

void EntityBaseBehaviour::ApplyBuff(const std::shared_ptr<Buff>& buff) {
    if (!buff || HasBuff(buff)) return;
    buffs.push_back(buff);
    mayHoldTimedBuff_ = true;
    if (buff->IsHealth()) {
        // May leave hit points at 0 or below; the unit then dies at its next damage.
        currHp = currHp + buff->HealthValue();
        ogHp = currHp;
    } else if (buff->IsSpeed() && currSpd != 0) {
        currSpd += buff->buffValue;
    }
    SendEffectFlags();
}

void EntityBaseBehaviour::RemoveBuff(const std::shared_ptr<Buff>& buff) {
    const auto held = std::find(buffs.begin(), buffs.end(), buff);
    if (held != buffs.end()) {
        buffs.erase(held);
        if (buff->IsHealth()) {
            // Losing a health buff never kills.
            const int hp = currHp - buff->HealthValue();
            currHp = hp <= 0 ? 1 : hp;
            ogHp = currHp;
        } else if (buff->IsSpeed() && currSpd != 0) {
            currSpd -= buff->buffValue;
        }
    }
    SendEffectFlags();
}

void EntityBaseBehaviour::SendEffectFlags() {
    bool setHp = false, setSpd = false;
    for (const auto& b : buffs) {
        setHp = setHp || b->IsHealth();
        setSpd = setSpd || (b->IsSpeed() && currSpd != 0);
    }
    SendClientCall<&EntityBaseBehaviour::RpcSetParticleEffect>(setHp, setSpd);
}

// --- Client calls --------------------------------------------------------------------------

void EntityBaseBehaviour::PlayFight() {
    if (fight_sfx.empty()) return;
    PlayEffect(fight_sfx[engine().random().Range(0, static_cast<int>(fight_sfx.size()))]);
}

void EntityBaseBehaviour::PlayDeploy() { PlayEffect(deploy_sfx); }

void EntityBaseBehaviour::RpcSetParticleEffect(bool setHp, bool setSpd) {
    if (speedPS) speedPS->SetActive(setSpd);
    if (hpPS) hpPS->SetActive(setHp);
}
