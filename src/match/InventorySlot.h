// match/InventorySlot.h — one place of the hand: its selection tint, the drop target for dragged
// cards, and the merge of one card into another.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/sound/SoundClip.h"
#include "platform/ui/EventHandlers.h"

class InventoryItem;
class InventoryManager;

namespace ui {
class Image;
}

// The slot's card is on its first child node.
class InventorySlot : public engine::Component,
                      public ui::IDropHandler,
                      public ui::IPointerClickHandler {
public:
    engine::Ref<InventoryItem> my_inventory_item;  // found when the slot is created
    engine::Ref<ui::Image> image;                  // background: selection colours and drag tints
    Color selected_color = Color::white();
    Color not_selected_color = Color::white();
    engine::SoundClipPtr merge_sfx;  // a successful merge
    engine::SoundClipPtr error_sfx;  // a refused merge
    bool selected = false;
    engine::Ref<InventoryManager> inventory_manager;  // found by node name when created

    void Select();
    void Deselect();
    void ChangeImageColor(Color newColor);
    // A tap: select, deselect, or merge the selected slot's card into this one.
    void OnClick();
    // This slot's card is the target, other_inventory_item the moving card. A move into or out of
    // an empty card also happens here; true only for a merge.
    bool TryMerge(InventoryItem& other_inventory_item);

    void OnDrop(ui::PointerEventData& eventData) override;
    void OnPointerClick(ui::PointerEventData& eventData) override;

protected:
    void OnCreate() override;

private:
    static void PlaySfx(const engine::SoundClipPtr& clip);
};
