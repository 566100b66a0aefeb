/*
 * Handles one hand slot: its selection tint and the merging of another card into its own. A tap
 * and a drop both end in TryMerge, with this slot's card as target, and both clear the hand's
 * selection afterwards. The selection itself belongs to InventoryManager, which calls Select and
 * Deselect, so the selected flag here only mirrors it.
 */
#include "match/InventorySlot.h"

#include "audio/AudioSfxManager.h"
#include "lobby/TransportManager.h"
#include "match/AnimalType.h"
#include "match/InventoryItem.h"
#include "match/InventoryManager.h"
#include "match/TutorialPlayer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Objects.h"
#include "platform/ui/Image.h"

void InventorySlot::OnCreate() {
    if (node().transform.childCount() > 0)
        my_inventory_item = node().transform.GetChild(0)->Get<InventoryItem>();
    if (engine::Node* hand = engine::Find("InventoryManager"))
        inventory_manager = hand->Get<InventoryManager>();
    Deselect();
}

void InventorySlot::Select() {
    if (image) image->color = selected_color;
    selected = true;
}

void InventorySlot::Deselect() {
    if (image) image->color = not_selected_color;
    selected = false;
}

// Changes the tint alone; selected keeps its value, so drag hints do not alter what the next tap
// does.
void InventorySlot::ChangeImageColor(Color newColor) {
    if (image) image->color = newColor;
}

// With nothing selected, a tap selects this slot; a second tap on it deselects. With another slot
// selected, the tap tries a merge and clears the selection whether or not it succeeded.
void InventorySlot::OnClick() {
    if (inventory_manager) {
        InventoryManager& hand = *inventory_manager;
        if (selected) {
            hand.ChangeSelectedSlot(nullptr);
        } else if (hand.selected_slot) {
            // The selected card is merged into this one: this slot's recipes decide.
            if (InventoryItem* moving = hand.selected_slot->my_inventory_item.get())
                TryMerge(*moving);
            hand.ChangeSelectedSlot(nullptr);
        } else {
            hand.ChangeSelectedSlot(this);
        }
    }
    engine().log().Info("Triggered");
}

bool InventorySlot::TryMerge(InventoryItem& other_inventory_item) {
    InventoryItem* mine = my_inventory_item.get();
    if (!mine || mine == &other_inventory_item) return false;
    // Copies of both pointers are taken first, so the kinds stay alive and readable after the
    // cards are overwritten below.
    std::shared_ptr<AnimalType> target = mine->animal_type;
    std::shared_ptr<AnimalType> moving = other_inventory_item.animal_type;
    if (!target && !moving) return false;
    // Works both ways: if the selected slot is empty and the tapped one is full, the tapped card
    // moves to the selected slot. Two empty cards were turned away above.
    if (!target || !moving) {
        // A move: the full card goes into the empty place.
        mine->InitialiseItem(moving);
        other_inventory_item.InitialiseItem(target);
        return false;
    }
    std::shared_ptr<AnimalType> result;
    if (!target->CanMergeWith(*moving, result)) {
        PlaySfx(error_sfx);
        return false;
    }
    if (result->Name() == "Cotton Ball of Sheeps") {
        // Levels of both inputs are read before anything is written. The raise stays in the
        // shared kind; the hit-point bonus goes into a private copy held by this card alone.
        const int a = moving->Level();
        const int b = target->Level();
        int bonus = 2;
        // Moving level 2 onto target level 1 calls AddLevel(2) and gives 4 hit points; two level 2
        // cards give 2 and no raise; with neither at 2 it is AddLevel(1) and 2 hit points.
        if (a == 2 && b == 2) {
        } else if (a == 2 || b == 2) {
            result->AddLevel(2);
            bonus = 4;
        } else {
            result->AddLevel(1);
        }
        // Copied after the raise, so this card carries the new level, and before AddHealth, so the
        // bonus stays out of the shared kind.
        result = std::make_shared<AnimalType>(*result);
        result->AddHealth(bonus);
    }
    // The flight clones the moving card, so it has to start before that card is emptied below.
    other_inventory_item.MergeLerp(mine->transform());
    if (TransportManager::InTutorial()) {
        const engine::Ref<TutorialPlayer>& tutorial = TutorialPlayer::instance;
        if (tutorial) {
            tutorial->MergeTutorialComplete();
            tutorial->MergeAnimalsTutorialComplete(*target, *moving);
        }
    }
    mine->InitialiseItem(result);
    other_inventory_item.InitialiseItem(nullptr);
    PlaySfx(merge_sfx);
    return true;
}

void InventorySlot::OnDrop(ui::PointerEventData& eventData) {
    engine::Node* dragged = eventData.pointerDrag.get();
    InventoryItem* card = dragged ? dragged->Get<InventoryItem>() : nullptr;
    if (!card) return;  // only cards merge
    TryMerge(*card);
    if (inventory_manager) inventory_manager->ChangeSelectedSlot(nullptr);
}

void InventorySlot::OnPointerClick(ui::PointerEventData&) {
    OnClick();
}

void InventorySlot::PlaySfx(const engine::SoundClipPtr& clip) {
    const engine::Ref<AudioSfxManager>& sfx = AudioSfxManager::m_instance;
    if (sfx && clip) sfx->OnPlayNewAudioClip(clip);
}
