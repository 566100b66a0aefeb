// units/EntityBaseBehaviour.h — the base of every unit on the board: set-up, the host's server
// step (buff countdown, walk, lane change), meetings, damage, death, buffs and the synchronised
// hit points.
#pragma once
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/net/Behaviour.h"
#include "platform/net/Synced.h"
#include "platform/sound/SoundClip.h"

#include <cstdint>
#include <memory>
#include <vector>

class AnimalType;
class Buff;

namespace engine {
class Node;
class Trigger;
}  // namespace engine
namespace ui {
class Label;
}

// Only the host runs unit rules: it sets units up before their network spawn, walks them, resolves
// meetings, counts buffs down and kills them. The joining copy shows what the host sends: the
// spawn and destroy, positions (EntityTransform), `currHp` and the client calls. Species derive
// from this class and replace the virtual operations they need.
class EntityBaseBehaviour : public net::Behaviour {
public:
    std::shared_ptr<AnimalType> animalData;  // the unit's kind: base hit points and speed
    int32_t level = 0;                       // merge level at deploy; read by species rules only
    // Current hit points, the unit's one synchronised variable (dirty bit 1); also what it takes
    // from a player's health at that player's base.
    net::Synced<int32_t> currHp{this, 0, &EntityBaseBehaviour::OnHpChange};
    int32_t ogHp = 0;         // damage dealt in the next meeting; made equal to currHp after each
    float currSpd = 0;        // board units per second along y; 0 never walks nor changes lane
    int32_t direction = 0;    // +1 host side (walks towards +y), -1 joining side (towards -y)
    float targetLaneXPos = 0; // x where the lane change under way ends
    float currLaneXPos = 0;   // x where it began
    bool isChangingLane = false;
    float laneChangeSpeed = 0;  // lane-change progress per second (a change takes 1 / this)
    float currLaneSpeed = 0;    // progress of the change under way, 0 to 1
    std::vector<std::shared_ptr<Buff>> buffs;  // held by reference; the records are the cows'
    engine::Ref<engine::Node> hpPS;            // shown while a health buff is held
    engine::Ref<engine::Node> speedPS;         // shown while a speed buff speeds the unit up
    engine::SoundClipPtr deploy_sfx;
    std::vector<engine::SoundClipPtr> fight_sfx;  // one, at random, per fight call
    engine::Ref<ui::Label> hpText;                // the hit-point number
    engine::Ref<engine::Node> hpBar;              // shown while the hit-point switch is on

    EntityBaseBehaviour() = default;
    EntityBaseBehaviour(const EntityBaseBehaviour&) = default;
    ~EntityBaseBehaviour() override = 0;  // abstract: every unit is a species

    // The networked behaviour's state: full state `currHp` as a signed var int; a delta is the
    // dirty mask (var uint) and `currHp` when bit 1 is set.
    void OnSerialize(net::Writer& w, bool initialState) override;
    void OnDeserialize(net::Reader& r, bool initialState) override;
    // Start on the host, inside the network spawn, after Setup: hit points, damage and speed from
    // the kind (whatever Setup wrote into them is overwritten).
    void OnStartServer() override;

    virtual void ChangeLane(int direction);
    virtual void OnTakeDamage(EntityBaseBehaviour& enemy);  // loses the enemy's ogHp
    virtual void OnTakeDamage(int hp);
    // Unlists the unit, destroys it on the network and shows the smoke where it stood.
    virtual void OnDeath();
    // On the host before the network spawn. The base stores direction and level only.
    virtual void Setup(int direction, int level);
    virtual bool HasBuff(const std::shared_ptr<Buff>& buff) const;  // this very record
    virtual void ApplyBuff(const std::shared_ptr<Buff>& buff);
    virtual void RemoveBuff(const std::shared_ptr<Buff>& buff);

    std::shared_ptr<AnimalType> GetData() const { return animalData; }
    int32_t GetDirection() const { return direction; }
    int32_t GetHealth() const { return currHp; }
    // The chick spawner's set-up, in place of Setup.
    void ChangeData(std::shared_ptr<AnimalType> newData) { animalData = std::move(newData); }
    void ChangeDirection(int newDir) { direction = newDir; }
    void ChangeLevel(int newLevel) { level = newLevel; }

    // Client calls (host to every copy), no payload.
    void PlayFight();   // one clip of fight_sfx at random; an empty list plays nothing
    void PlayDeploy();  // deploy_sfx
    // Shows or hides the two buff effects.
    void RpcSetParticleEffect(bool setHp, bool setSpd);

protected:
    // Change hook of currHp, on the host at once and on the joining copy on receipt: the label
    // shows a positive value and keeps its last one otherwise.
    virtual void OnHpChange(int old, int newVal);
    // Every frame on every copy: the hit-point bar by the switch; the server step on the host.
    void Update() override;
    virtual void UpdateServer();
    virtual void OnFinishedLaneChange() {}
    // Only the host-side unit of a meeting resolves it; both send their fight call.
    virtual void OnEncounterEnemy(EntityBaseBehaviour& enemy);

    // The creation step, on every copy before the first Update: deploy sound, scale to the cell.
    void OnStart() override;
    // Meetings, on the host: an enemy unit's contact begins.
    void OnContactBegin(engine::Trigger& other) override;

    // Sends RpcSetParticleEffect with the base's flags: some "H" held; some "S" held while the
    // unit walks.
    void SendEffectFlags();
    // The board's cell edge (1 when no board exists).
    static float CellSize();

    // False once a server step found every held record lasting (a record never changes between
    // timed and lasting), so the step need not visit the dozens a level-3 cow's side holds; set
    // again whenever a record is taken.
    bool mayHoldTimedBuff_ = false;
};
