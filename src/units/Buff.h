// units/Buff.h — a cow's timed or lasting bonus to a unit's hit points or walking speed.
#pragma once
#include "platform/engine/Ref.h"

#include <string>

class EntityBaseBehaviour;

// A plain record, authored in a cow's template. Each cow makes its own records and the units it
// gives them to hold the very same ones (std::shared_ptr), so every holder sees one `timeLeft`:
// each holder's server step counts it down, and a record held by n units runs out n times as
// fast. Nothing ever sets the time back, so a timed record runs out once in its cow's life. A
// record outlives its cow while units hold it; `entity` then reads null.
class Buff {
public:
    static constexpr float kPermanent = 99999;  // a `timeLeft` at or above this never runs out

    engine::Ref<EntityBaseBehaviour> entity;  // the giving cow; null once it is gone
    std::string buffName;                     // "H" hit points, "S" speed; others change nothing
    float timeLeft = 0;                       // seconds
    float buffValue = 0;

    bool IsHealth() const { return buffName == "H"; }
    bool IsSpeed() const { return buffName == "S"; }
    bool IsPermanent() const { return timeLeft >= kPermanent; }
    // What a health record adds to hit points: the value cut off towards zero (2.9 -> 2, -1.5 -> -1).
    int HealthValue() const { return static_cast<int>(buffValue); }
};
