/*
 * Assembles the hand as a tree of nodes: a manager node, a board canvas beside it, the slots on
 * that canvas and one card under each slot. Build copies the match tuning into the manager and
 * calls BuildSlot once per index; BuildSlot places the slot in a grid, has BuildCard make the
 * card, then wires its own component. A card's parts are created once, empty and hidden, and
 * handed to InventoryItem and CardFace, which share the same node.
 */
#include "content/HandBuilder.h"

#include <algorithm>
#include <string>

#include "content/ArtFiles.h"
#include "content/CardFace.h"
#include "content/GameAssets.h"
#include "content/Sprites.h"
#include "content/Widgets.h"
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
// Card units (world units: the hand is on a board canvas); a card rests at 0.85 of its size.
const Vector3 kNameAt{0, 0.42f, 0};
const Vector2 kName{2.1f, 1.0f};
const Vector2 kSkeleton{1.0f, 1.0f};
// Icon and level badge sit just inside the lower corners of the 2.3 by 2.35 card: the icon's left
// edge is at -0.82 - 0.21 = -1.03, the card's at -1.15.
const Vector3 kStatIconAt{-0.82f, -0.92f, 0};
constexpr float kStatIconSize = 0.42f;
// The number stands beside its icon, and goes with it when the card is emptied.
const Vector3 kStatBesideIcon{0.24f, 0, 0};
const Vector2 kStat{0.5f, 0.5f};
const Vector3 kLevelAt{0.82f, -0.92f, 0};
constexpr float kLevelSize = 0.46f;
constexpr float kCardFontSize = 0.4f;
const Color kCardInk{0.2f, 0.14f, 0.08f, 1};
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
    // Slots enter the list in index order, which is also left to right and then top to bottom on
    // the board.
    for (int i = 0; i < tuning.slots; ++i)
        hand.inventoryslot.emplace_back(BuildSlot(engine, canvas, i, tuning.slots, assets));
    return hand;
}

InventorySlot& HandBuilder::BuildSlot(engine::Engine& engine, engine::Node& canvas, int index,
                                      int count, const GameAssets& assets) {
    engine::Node& node = engine.CreateNode("Slot" + std::to_string(index), &canvas);
    // Fewer slots than kColumns narrow the row, so it stays centred: 2 slots give x = -1.15 and
    // 1.15. With 5 slots, index 4 falls in column 1 of row 1, at x = 0 and y = -8.57 - 2.02 =
    // -10.59; a short last row keeps to the columns above it.
    const int columns = std::min(count, kColumns);
    const int column = index % columns, row = index / columns;
    // The halving is done in float; in integers, two columns would land at 0 and 2.3 instead of on
    // either side of the centre.
    const float x = (static_cast<float>(column) - static_cast<float>(columns - 1) / 2) * kSlotSpacing.x;
    node.transform.localPosition = {x, kHandY - static_cast<float>(row) * kSlotSpacing.y, 0};
    node.AddComponent<ui::Rect>(kSlotSize);
    auto& background = node.AddComponent<ui::Image>(sprites::kSlot, kNotSelected);
    BuildCard(engine, node, assets);

    const MatchTuning::Hand& tuning = assets.data->match.hand;
    auto& slot = node.AddComponent<InventorySlot>();
    slot.image = &background;
    slot.selected_color = kSelected;
    slot.not_selected_color = kNotSelected;
    slot.merge_sfx = assets.Clip(tuning.merge_sfx);
    slot.error_sfx = assets.Clip(tuning.error_sfx);
    return slot;
}

void HandBuilder::BuildCard(engine::Engine& engine, engine::Node& slot, const GameAssets& assets) {
    engine::Node& node = engine.CreateNode("Card", &slot);
    // At 0.85 of this size the card measures about 1.96 by 2.0, which just fits the 2.1 by 2.0
    // slot.
    node.AddComponent<ui::Rect>(kCardSize);
    auto& picture = node.AddComponent<ui::Image>();
    picture.color = Color::clear();  // empty until dealt, yet a pointer target
    auto& group = node.AddComponent<ui::CanvasGroup>();
    auto& card = node.AddComponent<InventoryItem>();

    // Only the picture takes pointers, so a release over another slot finds that slot.
    auto part = [&](engine::Node& parent, const char* name, Vector3 at, Vector2 size,
                    const std::string& sprite) -> ui::Image& {
        auto& image = Widgets::Image(engine, parent, name, at, size, sprite);
        image.raycastTarget = false;
        // Hiding the node also hides what is put under it, so the level and stat numbers need no
        // switch of their own.
        image.node().SetActive(false);
        return image;
    };
    auto text = [&](engine::Node& parent, const char* name, Vector3 at, Vector2 size) -> ui::Label& {
        auto& label = Widgets::Text(engine, parent, name, at, size, "", kCardFontSize);
        label.color = kCardInk;
        return label;
    };
    auto& face = node.AddComponent<CardFace>();
    face.card = &card;
    face.frame = &part(node, "Frame", {}, kCardSize, "");
    face.name = &text(node, "Name", kNameAt, kName);
    face.name->node().SetActive(false);
    face.levelBadge = &part(node, "Level", kLevelAt, {kLevelSize, kLevelSize}, sprites::kLevelBadge);
    text(face.levelBadge->node(), "Number", {}, {kLevelSize, kStat.y}).face = ui::Label::Face::Display;
    // The callback keeps its own shared pointer to the content, so it does not rely on the assets
    // reference, which need only last for this call.
    const std::shared_ptr<const ContentData> data = assets.data;
    face.frameOf = [data](const AnimalType& kind) { return ArtFiles::CardFrameOf(*data, kind); };

    engine::Node& skeletonNode = Widgets::Node(engine, node, "Skeleton", {}, kSkeleton);
    auto& skeleton = skeletonNode.AddComponent<engine::UiSkeleton>();
    skeletonNode.SetActive(false);

    ui::Image& icon = part(node, "StatIcon", kStatIconAt, {kStatIconSize, kStatIconSize}, "");
    // Half the label's width is added so that its left edge, not its centre, lies 0.24 from the
    // icon's centre, just past the icon's own edge at 0.21.
    ui::Label& stat = text(icon.node(), "Stat", kStatBesideIcon + Vector3{kStat.x / 2, 0, 0}, kStat);
    stat.face = ui::Label::Face::Display;

    card.image_item = &picture;
    card.image_stat_icon = &icon;
    card.stat_tmp = &stat;
    card.canvasGroup = &group;
    card.skeleton = &skeleton;
    card.attack_sprite = sprites::kAttack;
    card.defence_sprite = sprites::kDefence;
}
