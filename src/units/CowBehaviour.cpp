/*
 * Hands out one set of buff records in two ways: through milk laid around the cow and, at level 3,
 * directly to the units of its side. On the host the countdown in UpdateServer only sends the
 * milking call; the end of the host's own animation then lays the milk. LayMilk adds each milk's
 * cell to the board's spawnedMilk and OnMilkPickup takes it out, which keeps two milks off one
 * cell.
 */
#include "units/CowBehaviour.h"

#include <algorithm>
#include <vector>

#include "match/GameManager.h"
#include "match/GridManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Skeleton.h"
#include "platform/engine/Time.h"
#include "platform/engine/TrackEntry.h"
#include "platform/net/Network.h"
#include "platform/net/Server.h"
#include "units/Buff.h"
#include "units/Consumeable.h"
#include "units/StationaryCell.h"

NET_CLIENT_CALL(CowBehaviour, RpcSpawnMilkAnimation);

namespace {
constexpr int kAuraLevel = 3;  // only a cow of exactly this level blesses its whole side

bool Contains(const std::vector<Vector2Int>& cells, Vector2Int cell) {
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// The live units of the board, copied: buff operations must not see the list change under them.
std::vector<engine::Ref<EntityBaseBehaviour>> ListedUnits() {
    if (!GameManager::instance) return {};
    return GameManager::instance->entities;
}
}  // namespace

std::unique_ptr<engine::Component> CowBehaviour::Clone() const {
    auto copy = std::make_unique<CowBehaviour>(*this);
    // The copy constructor shares the record pointers. HasBuff and RemoveBuff compare pointers, so
    // without fresh records two cows from one template would count as a single giver: a unit could
    // hold their buff only once, and one cow's death would take it away for both.
    for (auto& record : copy->applyBuffs) {
        record = std::make_shared<Buff>(*record);
        record->entity = nullptr;
    }
    // The id names a handler the original registered, so the copy starts with none.
    copy->endHandler_ = 0;
    return copy;
}

Vector2Int CowBehaviour::Cell() const {
    return StationaryCell::Of(transform().position());
}

// --- Life ----------------------------------------------------------------------------------

void CowBehaviour::Setup(int direction, int level) {
    this->direction = direction;
    this->level = level;
    currentMilkGenerator = MilkGeneratorTimer;
    // The cow is not listed yet; it gives its buffs to itself through its own spawn event.
    const auto units =
        level == kAuraLevel ? ListedUnits() : std::vector<engine::Ref<EntityBaseBehaviour>>{};
    for (const auto& record : applyBuffs) {
        record->entity = engine::Ref<EntityBaseBehaviour>(this);
        for (const auto& unit : units)
            if (unit && unit->GetDirection() == direction) unit->ApplyBuff(record);
    }
    if (level != kAuraLevel || !GameManager::instance) return;
    auto& listeners = GameManager::instance->onEntitySpawn;
    // A repeated Setup must not add a second listener for the same cow.
    const bool listening = std::any_of(listeners.begin(), listeners.end(),
                                       [this](const auto& l) { return l.owner.get() == this; });
    if (!listening)
        listeners.push_back({engine::Ref<engine::Component>(this),
                             [this](EntityBaseBehaviour& unit) { OnEntitySpawn(unit); }});
}

void CowBehaviour::StopListening() {
    if (!GameManager::instance) return;
    std::erase_if(GameManager::instance->onEntitySpawn,
                  [this](const auto& l) { return l.owner.get() == this; });
}

void CowBehaviour::OnEntitySpawn(EntityBaseBehaviour& unit) {
    if (unit.GetDirection() != direction) return;
    for (const auto& record : applyBuffs)
        if (!record->entity.IsDestroying()) unit.ApplyBuff(record);
}

void CowBehaviour::OnDeath() {
    if (node().IsDestroying()) return;
    // Read before the base destroys the node, because the cell is worked out from its position.
    const Vector2Int cell = Cell();
    StopListening();
    EntityBaseBehaviour::OnDeath();
    if (level == kAuraLevel) {
        // Both sides: a unit that never held a record keeps its numbers and only re-sends its
        // flags.
        const auto units = ListedUnits();
        // The base has already unlisted this cow, so the loop does not visit it. Records match by
        // pointer, so buffs from another cow stay. Below level 3 nothing is taken back: units keep
        // what they got from milk.
        for (const auto& record : applyBuffs)
            for (const auto& unit : units)
                if (unit) unit->RemoveBuff(record);
    }
    StationaryCell::Unregister(cell);
}

// --- Milk ----------------------------------------------------------------------------------

void CowBehaviour::UpdateServer() {
    EntityBaseBehaviour::UpdateServer();
    if (currentMilkGenerator <= 0) return;
    currentMilkGenerator -= engine::Time::delta();
    if (currentMilkGenerator > 0) return;
    SendClientCall<&CowBehaviour::RpcSpawnMilkAnimation>();
    // The overshoot is dropped: with a 5 second interval and 0.01 left, a 0.03 second frame
    // reaches -0.02 and the count restarts at 5, not 4.98.
    currentMilkGenerator = MilkGeneratorTimer;
}

void CowBehaviour::OnEnd(engine::TrackEntry&) {
    if (isServer()) LayMilk();
    if (skeletonAnimation) {
        engine::AnimationState& state = skeletonAnimation->animationState();
        state.SetAnimation(0, idleAnimationName, true);
        // The handler sits on the animation state, not on one entry; left in place, it could run
        // again when the idle loop is ended.
        state.RemoveEndHandler(endHandler_);
    }
    endHandler_ = 0;
    isDoingAnim = false;
}

void CowBehaviour::LayMilk() {
    GridManager* board = GridManager::instance.Get().get();
    if (!board) return;
    const engine::Template* prefab = engine().FindTemplate(milkPrefab);
    if (!prefab) {
        engine().log().Error("CowBehaviour.LayMilk: no milk template \"{0}\"", milkPrefab);
        return;
    }
    const Vector2Int c = Cell();
    const int d = direction;
    const float s = board->GetGridSize();
    const Vector3 at = transform().position();
    for (const Vector2Int o : MilkSpawnCoordinate) {
        const int column = c.x + o.x;
        if (column < 0 || column >= board->GetMap().x) continue;  // rows are not tested
        // Only the row is flipped by side. A cow at (2, 5) with offset (1, 2) lays at (3, 7) for
        // direction 1 and at (3, 3) for direction -1.
        const Vector2Int target{column, c.y + d * o.y};
        // The host's covered cells are in board space, like the milk cells.
        if (Contains(board->coveredGrids, target) || Contains(board->spawnedMilk, target)) continue;

        const Vector3 position{at.x + static_cast<float>(o.x) * s,
                               at.y + static_cast<float>(d * o.y) * s, at.z};
        engine::Node& node = engine().Create(*prefab, position, 0);
        auto* milk = node.Get<Consumeable>();
        if (!milk) {
            engine().log().Error("CowBehaviour.LayMilk: template \"{0}\" carries no pick-up",
                                 prefab->name);
            engine().Destroy(node);
            return;
        }
        milk->direction = d;
        // The callback holds a bare pointer to the cow; Consumeable checks the owner reference
        // beside it before each call.
        milk->pickUpEvent.push_back(
            {engine::Ref<engine::Component>(this),
             [this](EntityBaseBehaviour& unit, Consumeable& m) { OnMilkPickup(unit, m); }});
        milk->coord = o;
        net::Network::Current().server().Spawn(node);
        // Before the next offset, so two offsets naming one cell lay one milk.
        board->spawnedMilk.push_back(target);
    }
}

void CowBehaviour::OnMilkPickup(EntityBaseBehaviour& unit, Consumeable& milk) {
    if (milk.hasBeenPicked) return;
    for (const auto& record : applyBuffs)
        if (!unit.HasBuff(record)) unit.ApplyBuff(record);
    if (GridManager* board = GridManager::instance.Get().get()) {
        // Rebuilds the target LayMilk stored, from the same offset and formula. The two must stay
        // in step, or the cell would remain listed and no later milk could be laid there.
        const Vector2Int c = Cell();
        const Vector2Int cell{c.x + milk.coord.x, c.y + direction * milk.coord.y};
        auto& cells = board->spawnedMilk;
        if (auto it = std::find(cells.begin(), cells.end(), cell); it != cells.end())
            cells.erase(it);
    }
    milk.hasBeenPicked = true;
    net::Network::Current().server().Destroy(milk.node());
}

// --- Client call ---------------------------------------------------------------------------

void CowBehaviour::RpcSpawnMilkAnimation() {
    // A call that arrives while the animation still plays is dropped, and its milk with it. With a
    // 2 second interval and a 3 second animation, the call at 2 plays until 5, the one at 4 is
    // ignored and the one at 6 plays.
    if (isDoingAnim) return;
    isDoingAnim = true;
    if (!skeletonAnimation) return;
    engine::AnimationState& state = skeletonAnimation->animationState();
    if (engine::TrackEntryPtr current = state.GetCurrent(0))
        current->SetTrackEnd(current->AnimationTime());
    state.SetAnimation(0, milkSpawnAnimationName, false);
    endHandler_ = state.AddEndHandler([this](engine::TrackEntry& entry) { OnEnd(entry); },
                                      engine::Ref<engine::Component>(this));
}
