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
    static constexpr float kSlotSpacing = 1.35f;  // world units between slot centres
    static constexpr float kSlotSize = 1.2f;
    static constexpr float kCardSize = 1.0f;
    static constexpr float kHandY = -7.6f;  // below the host's base, inside the camera's view

    static InventoryManager& Build(engine::Engine& engine, const GameAssets& assets);

private:
    static InventorySlot& BuildSlot(engine::Engine& engine, engine::Node& canvas, int index,
                                    int count, const GameAssets& assets);
    // The card on the slot's first child: picture, stat icon and number, skeleton.
    static void BuildCard(engine::Engine& engine, engine::Node& slot);
};
