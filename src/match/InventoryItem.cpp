/*
 * Dresses a hand card for the kind it holds and turns pointer input into slot taps, board previews
 * and drops. A drag remembers the home slot, lifts the card to the root of its hierarchy, then on
 * each move asks the board for a preview and colours the slots by merge outcome. Its end puts the
 * card back under the home slot before the board judges the release. The slot decides merges; the
 * card only supplies the flight. The kind pointer is the shared state: null means an empty card,
 * which drags no further than being lifted.
 */
#include "match/InventoryItem.h"

#include <string>

#include "match/AnimalType.h"
#include "match/GridManager.h"
#include "match/InventoryManager.h"
#include "match/InventorySlot.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Objects.h"
#include "platform/engine/Tween.h"
#include "platform/engine/UiSkeleton.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {
// The appear animation ends at this scale, so a resting card is drawn at 85 % of its full size.
constexpr float kRestingScale = 0.85f;
constexpr float kAppearSeconds = 1.0f;
constexpr float kMergeFlightSeconds = 0.3f;
const Color kTintFree = Color::white();
const Color kTintMerges{0, 1, 0, 1};
const Color kTintRefuses{1, 0, 0, 1};
}  // namespace

std::unique_ptr<engine::Component> InventoryItem::Clone() const {
    return std::make_unique<InventoryItem>(*this);
}

void InventoryItem::OnStart() {
    if (engine::Node* hand = engine::Find("InventoryManager"))
        inventory_manager = hand->Get<InventoryManager>();
    parentAfterDrag = node().transform.parent();
    // Plays once now (a new sequence plays at once) and is kept for AnimationAppear to replay.
    animation_appear_sequence = engine::Sequence::Create();
    animation_appear_sequence->Append(engine::Tween::Scale(node(), {0, 0, 1}, 0))
        ->Append(engine::Tween::Scale(node(), {kRestingScale, kRestingScale, 1}, kAppearSeconds)
                     ->SetEase(engine::Ease::OutBounce));
    // Keeps the finished sequence alive; AnimationAppear restarts this same object for every later
    // kind.
    animation_appear_sequence->SetAutoKill(false);
}

// Every change of the card's content goes through here. An empty card is made transparent, not
// inactive, so it still takes taps and drops. A filled card shows either a skeleton or an icon,
// and the branch for one hides the other, since the last kind may have used it.
void InventoryItem::InitialiseItem(std::shared_ptr<AnimalType> kind) {
    animal_type = std::move(kind);
    engine::Node* skeletonNode = skeleton ? &skeleton->node() : nullptr;
    if (!animal_type) {
        if (image_item) image_item->color = Color::clear();
        if (skeletonNode) skeletonNode->SetActive(false);
        if (image_stat_icon) image_stat_icon->node().SetActive(false);
        return;
    }
    if (animal_type->SkeletonData()) {
        if (image_item) image_item->color = Color::clear();
        if (skeletonNode) {
            skeletonNode->SetActive(true);
            skeleton->skeletonDataAsset = animal_type->SkeletonData();
            skeleton->startingAnimation = animal_type->AnimationIdleName();
            skeletonNode->transform.localPosition = animal_type->SkeletonUIOffset();
            skeletonNode->transform.localScale = animal_type->SkeletonUIScale();
            // Comes after the asset and the starting animation are set, so that the skeleton is
            // set up for the new kind and not the previous one.
            skeleton->Initialize();
        }
    } else {
        if (image_item) {
            image_item->color = Color::white();
            image_item->sprite = animal_type->Icon();
        }
        if (skeletonNode) skeletonNode->SetActive(false);
    }
    if (image_stat_icon) {
        image_stat_icon->node().SetActive(true);
        image_stat_icon->sprite = animal_type->Stationary() ? defence_sprite : attack_sprite;
    }
    if (stat_tmp) stat_tmp->text = std::to_string(animal_type->Health());
    AnimationAppear();
}

void InventoryItem::AnimationAppear() {
    if (animation_appear_sequence) animation_appear_sequence->Restart();
}

// Looks at the present parent, not at parentAfterDrag. While a drag holds the card under the root
// this gives null unless the root itself is a slot, and OnClick then does nothing.
InventorySlot* InventoryItem::Slot() const {
    engine::Node* parent = node().transform.parent();
    return parent ? parent->Get<InventorySlot>() : nullptr;
}

void InventoryItem::OnClick() {
    if (InventorySlot* slot = Slot()) slot->OnClick();
}

void InventoryItem::OnPointerClick(ui::PointerEventData&) {
    OnClick();
}

// Must be called before this card is given another kind, because the flying copy takes the look
// the card has at this moment. The copy hangs under the card's present parent and is then set to
// the card's position; the card itself does not move.
void InventoryItem::MergeLerp(engine::Transform& target) {
    engine::Node& flight = engine::Clone(node(), node().transform.parent());
    flight.transform.SetPosition(transform().position());
    // The copy only shows the flight: it must take no pointers on its way.
    if (auto* group = flight.Get<ui::CanvasGroup>()) {
        group->interactable = false;
        group->blocksRaycasts = false;
    }
    engine::Tween::Move(flight, target.position(), kMergeFlightSeconds);
    engine::Destroy(flight, kMergeFlightSeconds);
}

void InventoryItem::OnBeginDrag(ui::PointerEventData&) {
    // The picture must not be the drop target of its own drag.
    if (image_item) image_item->raycastTarget = false;
    // Read before the next line changes the parent; OnEndDrag needs it to bring the card home.
    parentAfterDrag = node().transform.parent();
    node().transform.SetParent(&node().transform.root(), true);
    if (inventory_manager && parentAfterDrag)
        inventory_manager->ChangeSelectedSlot(parentAfterDrag->Get<InventorySlot>());
}

void InventoryItem::OnDrag(ui::PointerEventData& eventData) {
    // Nothing below may run for an empty card: TintSlots dereferences the dragged kind without a
    // check.
    if (!animal_type) return;
    if (const engine::Camera* camera = engine().MainCamera()) {
        Vector3 world = camera->ScreenToWorldPoint({eventData.position.x, eventData.position.y, 0});
        // Puts the card on the z = 0 plane whatever depth the camera returned.
        world.z = 0;
        transform().SetPosition(world);
    }
    if (const engine::Ref<GridManager>& board = GridManager::instance)
        board->OnInventoryItemDrag(*this);
    if (inventory_manager) TintSlots(*inventory_manager, *this);
}

// Colours each slot as a merge target for the dragged card. Empty slots and the card's own slot
// stay white, a matching recipe gives green, and anything else red. The merge result is discarded,
// as only the yes or no matters here. The slot's selected flag is not touched.
void InventoryItem::TintSlots(const InventoryManager& manager, const InventoryItem& dragged) {
    for (const auto& slot : manager.inventoryslot) {
        if (!slot) continue;
        const InventoryItem* card = slot->my_inventory_item.get();
        std::shared_ptr<AnimalType> result;
        if (!card || !card->animal_type || card == &dragged)
            slot->ChangeImageColor(kTintFree);
        else if (card->animal_type->CanMergeWith(*dragged.animal_type, result))
            slot->ChangeImageColor(kTintMerges);
        else
            slot->ChangeImageColor(kTintRefuses);
    }
}

void InventoryItem::OnEndDrag(ui::PointerEventData&) {
    if (image_item) image_item->raycastTarget = true;
    // Keeps the world position, so the card is still at the release point when the board looks at
    // it below.
    if (parentAfterDrag) node().transform.SetParent(parentAfterDrag.get(), true);
    if (inventory_manager && parentAfterDrag)
        inventory_manager->ChangeSelectedSlot(parentAfterDrag->Get<InventorySlot>());
    if (const engine::Ref<GridManager>& board = GridManager::instance)
        board->OnInventoryItemDrop(*this);
    // Snaps the card into its slot. Done before the board call, it would lose the release point.
    transform().localPosition = Vector3::zero();
    if (inventory_manager)
        for (const auto& slot : inventory_manager->inventoryslot)
            if (slot) slot->ChangeImageColor(kTintFree);
}
