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
    // World units: two rows of cards below the host's base, each card wide enough for its kind's
    // name at a readable size.
    static constexpr int kColumns = 3;
    static constexpr Vector2 kSlotSpacing{2.3f, 2.02f};  // between slot centres
    static constexpr Vector2 kSlotSize{2.1f, 2.0f};
    static constexpr Vector2 kCardSize{2.3f, 2.35f};     // resting at 0.85 of it
    static constexpr float kHandY = -8.57f;              // the upper row

    static InventoryManager& Build(engine::Engine& engine, const GameAssets& assets);

private:
    static InventorySlot& BuildSlot(engine::Engine& engine, engine::Node& canvas, int index,
                                    int count, const GameAssets& assets);
    // The card on the slot's first child: picture, stat icon and number, skeleton.
    static void BuildCard(engine::Engine& engine, engine::Node& slot, const GameAssets& assets);
};
