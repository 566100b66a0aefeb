// content/HandBuilder.h — the hand of the match scene: the manager node and a board canvas with
// the row of slots, each holding its card.
#pragma once
#include "platform/engine/Math.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine
class InventoryManager;
class InventorySlot;
struct GameAssets;

class HandBuilder {
public:
    // World units: six portrait cards side by side across the camera's view, below the host's base.
    static constexpr float kSlotSpacing = 1.55f;  // between slot centres
    static constexpr Vector2 kSlotSize{1.5f, 1.95f};
    static constexpr Vector2 kCardSize{1.45f, 1.9f};
    static constexpr float kHandY = -8.5f;

    static InventoryManager& Build(engine::Engine& engine, const GameAssets& assets);

private:
    static InventorySlot& BuildSlot(engine::Engine& engine, engine::Node& canvas, int index,
                                    int count, const GameAssets& assets);
    // The card on the slot's first child: picture, stat icon and number, skeleton.
    static void BuildCard(engine::Engine& engine, engine::Node& slot, const GameAssets& assets);
};
