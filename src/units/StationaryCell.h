// units/StationaryCell.h — the board cell a unit stands on, and covering or freeing it on every
// client through the host's own player object (eggs, buckets, cows and capybaras hold cells).
#pragma once
#include "platform/engine/Math.h"

class StationaryCell {
public:
    // The grid cell of a board-space position ((0, 0) when there is no board).
    static Vector2Int Of(Vector3 position);
    // The board's column count (1 when there is no board).
    static int Columns();
    static void Register(Vector2Int cell);
    static void Unregister(Vector2Int cell);
};
