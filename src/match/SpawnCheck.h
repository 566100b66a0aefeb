// match/SpawnCheck.h — the host's checks of the spawn commands of a joining copy. The bytes come
// from the other copy, so the host tests what it can know itself: the kinds a player can hold,
// their levels, the point and its cell on the host's board, and a deploy budget from the hand's
// deal schedule (the same match data on both copies).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

class AnimalType;
class GridManager;
namespace engine {
class Log;
}

class SpawnCheck {
public:
    // The hand's deal data as the host's own hand holds it.
    struct Deals {
        std::vector<std::shared_ptr<AnimalType>> dealt;  // base_animal_types
        float firstDealDelay = 0;
        float spawn_interval = 1;
    };
    // A joining copy's clock may run a little ahead of the host's (the host's frame times are cut
    // after a stall): this many cards beyond the schedule are still taken.
    static constexpr int kSlackCards = 2;
    // At most one refusal line a second; the lines held back are counted in the next.
    static constexpr double kLogInterval = 1;

    // Learns the kinds a player can hold (what is dealt and what recipes make of it) and the
    // fewest base cards each one costs.
    void Learn(const std::vector<std::shared_ptr<AnimalType>>& kinds, const Deals& deals);
    bool learned() const { return learned_; }

    // Base cards the hand has dealt at most after `matchTime` seconds of the match.
    int DealtBy(double matchTime) const;
    // Fewest base cards behind a kind, or 0 when no player can hold it.
    int CostOf(int entityID) const;

    // Checks one command of connection `sender`; `position` is in board space and is snapped to
    // its cell centre on the board plane when it is taken. Returns the reason of a refusal, or
    // an empty text when the spawn may go ahead (its cost is then booked to the sender).
    std::string Check(int sender, int entityID, Vector3& position, int level, double matchTime,
                      const GridManager& board);
    // Logs a refusal, at most one line per kLogInterval seconds of `now`.
    void LogRefusal(engine::Log& log, int sender, const std::string& reason, double now);

private:
    std::string CheckLevel(const AnimalType& kind, int level, double matchTime) const;

    bool learned_ = false;
    Deals deals_;
    std::vector<int> cost_;           // by entity id; 0: not holdable
    std::vector<bool> dealtKind_;     // by entity id: dealing resets its level to 1
    std::vector<bool> runTimeLevel_;  // by entity id: the merge rule raises its level
    std::vector<std::shared_ptr<AnimalType>> kinds_;
    std::map<int, int> spent_;  // base cards deployed, by connection
    double lastLogAt_ = -1e9;
    int heldBack_ = 0;
};
