// match/PlayerBase.h — the trigger area at one end of the board; reports the other side's units
// that reach it to the referee.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"

class PlayerBase : public engine::Component {
public:
    // The unit direction of the player who owns this base: +1 the host's (low y), -1 the joining
    // player's (high y). Units of this direction are the base's own and are ignored.
    int32_t direction = 0;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<PlayerBase>(*this);
    }

protected:
    void OnContactBegin(engine::Trigger& other) override;
};
