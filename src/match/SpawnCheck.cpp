/*
 * Decides whether a joining player's spawn command is taken. Learn turns the deal data and merge
 * recipes into tables indexed by entity id, and has to run first, since until then CostOf gives 0
 * and Check refuses every kind. Check then runs its tests in a fixed order and books the cost to
 * the sender only when all of them pass. The level and budget tests both rest on DealtBy, the
 * number of cards the schedule allows by that moment.
 */
#include "match/SpawnCheck.h"

#include <cmath>

#include "match/AnimalType.h"
#include "match/GridManager.h"
#include "platform/engine/Log.h"

namespace {
// The one merge result whose level the hand raises at run time.
constexpr const char* kRaisedByMerges = "Cotton Ball of Sheeps";
}  // namespace

// Starts dealt kinds at cost 1 and relaxes the recipes until no cost falls. With A and B dealt,
// A+B costs 2, and merging that result with another A costs 3; a cheaper route found later
// replaces the dearer one. Kinds no recipe chain reaches keep 0. Amounts already booked in spent_
// are left as they are.
void SpawnCheck::Learn(const std::vector<std::shared_ptr<AnimalType>>& kinds, const Deals& deals) {
    kinds_ = kinds;
    deals_ = deals;
    const size_t n = kinds.size();
    cost_.assign(n, 0);
    dealtKind_.assign(n, false);
    runTimeLevel_.assign(n, false);
    auto index = [n](const std::shared_ptr<AnimalType>& kind) -> int {
        if (!kind || kind->EntityID() < 0 || static_cast<size_t>(kind->EntityID()) >= n) return -1;
        return kind->EntityID();
    };
    for (const auto& kind : deals.dealt)
        if (const int i = index(kind); i >= 0) {
            cost_[static_cast<size_t>(i)] = 1;
            dealtKind_[static_cast<size_t>(i)] = true;
        }
    // Costs only fall and stay positive, so this settles within n rounds.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& target : kinds) {
            const int t = index(target);
            if (t < 0 || cost_[static_cast<size_t>(t)] == 0) continue;
            for (const Recipe& recipe : target->Recipes()) {
                const int p = index(recipe.Partner());
                const int r = index(recipe.Result());
                if (p < 0 || r < 0 || cost_[static_cast<size_t>(p)] == 0) continue;
                const int cost = cost_[static_cast<size_t>(t)] + cost_[static_cast<size_t>(p)];
                int& known = cost_[static_cast<size_t>(r)];
                if (known == 0 || cost < known) {
                    known = cost;
                    changed = true;
                }
            }
        }
    }
    // This table is filled by list position but read by entity id, so each kind has to stand at
    // the index equal to its id.
    for (size_t i = 0; i < n; ++i)
        runTimeLevel_[i] = kinds[i] && kinds[i]->Name() == kRaisedByMerges;
    learned_ = true;
}

// The first card falls at firstDealDelay itself, hence the 1 added. With a delay of 2 and an
// interval of 3, time 8.5 gives 1 + floor(2.17) = 3 cards.
int SpawnCheck::DealtBy(double matchTime) const {
    if (matchTime < deals_.firstDealDelay) return 0;
    return 1 + static_cast<int>(
                   std::floor((matchTime - deals_.firstDealDelay) / deals_.spawn_interval));
}

int SpawnCheck::CostOf(int entityID) const {
    if (entityID < 0 || static_cast<size_t>(entityID) >= cost_.size()) return 0;
    return cost_[static_cast<size_t>(entityID)];
}

std::string SpawnCheck::CheckLevel(const AnimalType& kind, int level, double matchTime) const {
    const auto id = static_cast<size_t>(kind.EntityID());
    // A dealt kind may also arrive at level 1, whatever its authored level.
    if (level == kind.authoredLevel || (dealtKind_[id] && level == 1)) return {};
    // A raise of at most 2 takes a merge of two base cards at least: the level rises by no more
    // than the cards dealt.
    const int64_t most =
        static_cast<int64_t>(kind.authoredLevel) + DealtBy(matchTime) + kSlackCards;
    // With authored level 3 and 4 cards dealt, levels 4 to 9 pass.
    if (runTimeLevel_[id] && level > kind.authoredLevel && level <= most) return {};
    return "level " + std::to_string(level) + " is not a level of " + kind.Name();
}

std::string SpawnCheck::Check(int sender, int entityID, Vector3& position, int level,
                              double matchTime, const GridManager& board) {
    // Comes first because a nonzero cost proves the id is within the tables, which the kinds_
    // lookup below relies on.
    const int cost = CostOf(entityID);
    if (cost == 0)
        return "entity id " + std::to_string(entityID) + " is not a kind a player can hold";
    if (std::string why = CheckLevel(*kinds_[static_cast<size_t>(entityID)], level, matchTime);
        !why.empty())
        return why;
    // Must precede the board calls, which would otherwise turn NaN or infinity into a cell.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return "the point is not a number";
    // The joining player's own half is the upper one in board space.
    if (!board.InOwnHalf({position.x, board.FlippedY(position.y), position.z}))
        return "the point is outside the sender's own half";
    const Vector2Int cell = board.GetGridCoordinate(position);
    if (board.IsCovered(cell))
        return "cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ") is covered";
    // A sender seen for the first time starts at 0. With 3 cards dealt the limit is 5: after 3
    // spent, a kind of cost 2 is taken and one of cost 3 refused.
    int& spent = spent_[sender];
    if (spent + cost > DealtBy(matchTime) + kSlackCards)
        return "over the deploy budget (" + std::to_string(spent + cost) + " base cards, " +
               std::to_string(DealtBy(matchTime)) + " dealt)";
    // Reached only after the last test, so a refusal costs nothing and leaves position unchanged.
    spent += cost;
    position = board.GetCellCentre(cell, 0);  // units stand on the board plane
    return {};
}

void SpawnCheck::LogRefusal(engine::Log& log, int sender, const std::string& reason, double now) {
    // The interval runs from the last printed line and is shared by all senders.
    if (now - lastLogAt_ < kLogInterval) {
        ++heldBack_;
        return;
    }
    if (heldBack_ > 0)
        log.Warning("SpawnEntity refused from connection {0}: {1} ({2} more refused before)",
                    sender, reason, heldBack_);
    else
        log.Warning("SpawnEntity refused from connection {0}: {1}", sender, reason);
    lastLogAt_ = now;
    heldBack_ = 0;
}
