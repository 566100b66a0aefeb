// match/GridManager.h — the board of a match: its geometry, the cells that stationary units
// cover, the cells that hold milk, and the road from a dropped card to a spawn command.
//
// Board space is the host's world: the host's own half is the low-y half and its units walk
// towards +y. The joining copy shows board space flipped top to bottom (x unchanged): y is shown
// at min y + max y - y and row r as rows - 1 - r (FlippedY, FlippedRow), so on both copies the
// own half is the low-y half of the copy's own view and both run the same drop checks.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

class InventoryItem;
class ObjectToPlace;

class GridManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<GridManager>> instance;

    Vector2 Yboundary;   // min y, max y of the board
    Vector2 Xboundary;   // min x, max x
    Vector2Int gridMap;  // columns, rows
    float gridSize = 1;  // edge of one cell in world units
    engine::Ref<ObjectToPlace> objectToPlace;
    std::vector<Vector2Int> coveredGrids;  // this copy's own view; a cell may be listed twice
    std::vector<Vector2Int> spawnedMilk;   // board space

    Vector2 GetPlaceableBoundaryY() const { return Yboundary; }
    Vector2 GetPlaceableBoundaryX() const { return Xboundary; }
    Vector2Int GetMap() const { return gridMap; }
    float GetGridSize() const { return gridSize; }

    // Floored, not clamped: a point off the board gives a column or row outside it.
    Vector2Int GetGridCoordinate(Vector3 position) const;
    Vector3 GetCellCentre(Vector2Int cell, float z = 0) const;
    // The flip between board space and the joining copy's view; each is its own inverse.
    float FlippedY(float y) const { return Yboundary.x + (Yboundary.y - y); }
    int FlippedRow(int row) const { return gridMap.y - 1 - row; }
    // Strictly inside the lower half in this copy's own view: the bounds and the middle line
    // belong to no one, and neither does a point that is not a number.
    bool InOwnHalf(Vector3 position) const;
    bool IsCovered(Vector2Int cell) const;

    // Every drag move of a card that holds a kind: preview over a free cell of the own half.
    void OnInventoryItemDrag(InventoryItem& item);
    // Every drag end: a card released over a free cell of the own half becomes a spawn command.
    void OnInventoryItemDrop(InventoryItem& item);

protected:
    void OnCreate() override;

private:
    void HidePreview(InventoryItem& item);
    void ShowPreview(InventoryItem& item, Vector2Int cell);
};
