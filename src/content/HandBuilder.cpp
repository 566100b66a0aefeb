#include "content/HandBuilder.h"

#include <string>

#include "content/GameAssets.h"
#include "match/InventoryItem.h"
#include "match/InventoryManager.h"
#include "match/InventorySlot.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/UiSkeleton.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"

namespace {
const Color kSelected{1.0f, 0.85f, 0.3f, 1};
const Color kNotSelected{0.55f, 0.5f, 0.42f, 1};
const Vector3 kStatIconAt{-0.32f, -0.32f, 0};
const Vector3 kStatAt{0.28f, -0.32f, 0};
constexpr float kStatIconSize = 0.3f;
constexpr float kStatFontSize = 0.3f;  // world units: the hand is on a board canvas
}  // namespace

InventoryManager& HandBuilder::Build(engine::Engine& engine, const GameAssets& assets) {
    const MatchTuning::Hand& tuning = assets.data->match.hand;
    // Slots and cards find the hand by this very name.
    auto& hand = engine.CreateNode("InventoryManager").AddComponent<InventoryManager>();
    hand.base_animal_types = assets.data->base_animal_types;
    hand.firstDealDelay = tuning.firstDealDelay;
    hand.spawn_interval = tuning.spawn_interval;
    hand.maxConsecutiveRepeats = tuning.maxConsecutiveRepeats;

    // The root of the cards' hierarchy: a dragged card moves under it to draw above the slots.
    engine::Node& canvas = engine.CreateNode("HandCanvas");
    canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Board);
    for (int i = 0; i < tuning.slots; ++i)
        hand.inventoryslot.emplace_back(BuildSlot(engine, canvas, i, tuning.slots, assets));
    return hand;
}

InventorySlot& HandBuilder::BuildSlot(engine::Engine& engine, engine::Node& canvas, int index,
                                      int count, const GameAssets& assets) {
    engine::Node& node = engine.CreateNode("Slot" + std::to_string(index), &canvas);
    const float x = (static_cast<float>(index) - static_cast<float>(count - 1) / 2) * kSlotSpacing;
    node.transform.localPosition = {x, kHandY, 0};
    node.AddComponent<ui::Rect>(Vector2{kSlotSize, kSlotSize});
    auto& background = node.AddComponent<ui::Image>("slot", kNotSelected);
    BuildCard(engine, node);

    const MatchTuning::Hand& tuning = assets.data->match.hand;
    auto& slot = node.AddComponent<InventorySlot>();
    slot.image = &background;
    slot.selected_color = kSelected;
    slot.not_selected_color = kNotSelected;
    slot.merge_sfx = assets.Clip(tuning.merge_sfx);
    slot.error_sfx = assets.Clip(tuning.error_sfx);
    return slot;
}

void HandBuilder::BuildCard(engine::Engine& engine, engine::Node& slot) {
    engine::Node& node = engine.CreateNode("Card", &slot);
    node.AddComponent<ui::Rect>(Vector2{kCardSize, kCardSize});
    auto& picture = node.AddComponent<ui::Image>();
    picture.color = Color::clear();  // empty until dealt, yet a pointer target
    auto& group = node.AddComponent<ui::CanvasGroup>();
    auto& card = node.AddComponent<InventoryItem>();

    engine::Node& skeletonNode = engine.CreateNode("Skeleton", &node);
    auto& skeleton = skeletonNode.AddComponent<engine::UiSkeleton>();
    skeletonNode.SetActive(false);

    // Only the picture takes pointers, so a release over another slot finds that slot.
    engine::Node& iconNode = engine.CreateNode("StatIcon", &node);
    iconNode.transform.localPosition = kStatIconAt;
    iconNode.AddComponent<ui::Rect>(Vector2{kStatIconSize, kStatIconSize});
    auto& icon = iconNode.AddComponent<ui::Image>();
    icon.raycastTarget = false;
    iconNode.SetActive(false);

    engine::Node& statNode = engine.CreateNode("Stat", &node);
    statNode.transform.localPosition = kStatAt;
    auto& stat = statNode.AddComponent<ui::Label>();
    stat.fontSize = kStatFontSize;

    card.image_item = &picture;
    card.image_stat_icon = &icon;
    card.stat_tmp = &stat;
    card.canvasGroup = &group;
    card.skeleton = &skeleton;
    card.attack_sprite = "attack";
    card.defence_sprite = "defence";
}
