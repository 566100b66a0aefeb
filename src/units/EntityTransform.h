// units/EntityTransform.h — a unit's position synchroniser that shows the board flipped top to
// bottom on the joining copy.
#pragma once
#include "platform/net/TransformSync.h"

#include <memory>

class GridManager;

// The host sends board-space positions as usual and the joining copy keeps its snapshots in board
// space; only what it shows is flipped (y to ymin + ymax - y, x unchanged), and the flip is undone
// wherever the synchroniser reads the shown position back, so filled and correction snapshots
// stay in board space too. Each player thus sees their own half at the bottom.
class EntityTransform : public net::TransformSync {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<EntityTransform>(*this);
    }

protected:
    // Steps the interpolation and applies it with both snapshots flipped (the fixed-step path is
    // the base's, unflipped).
    void ClientStep() override;
    // Board space: the host's own read; on the joining copy the shown position flipped back.
    Vector3 ReadPosition() const override;

private:
    // The board while this copy shows it flipped: the joining copy during a match (its referee
    // object exists). Null on the host and outside a match.
    const GridManager* FlippingBoard() const;
};
