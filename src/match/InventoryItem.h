// match/InventoryItem.h — the card in a hand slot: the kind it shows, its appear animation, its
// drag over the board and the flight of a merged card.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Node.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Sequence.h"
#include "platform/ui/EventHandlers.h"

class AnimalType;
class InventoryManager;
class InventorySlot;

namespace engine {
class UiSkeleton;
}
namespace ui {
class CanvasGroup;
class Image;
class Label;
}  // namespace ui

// The card lives on a board canvas (world units), so a dragged card stands at a board position.
// While dragged it is moved under the root of its hierarchy to draw above the other slots: that
// root is expected to carry the hand's canvas. Only the card picture should take pointers (the
// stat icon and text should not), so a release over another slot finds that slot.
class InventoryItem : public engine::Component,
                      public ui::IBeginDragHandler,
                      public ui::IDragHandler,
                      public ui::IEndDragHandler,
                      public ui::IPointerClickHandler {
public:
    engine::Ref<ui::Image> image_item;  // card picture; stays a pointer target while transparent
    engine::Ref<ui::Image> image_stat_icon;           // beside the number
    engine::Ref<ui::Label> stat_tmp;                  // the kind's hit points
    engine::Ref<ui::CanvasGroup> canvasGroup;         // the board hides the card while it previews
    engine::Ref<engine::UiSkeleton> skeleton;         // the animated picture of skeleton kinds
    std::string attack_sprite;                        // stat icon of a walking kind
    std::string defence_sprite;                       // stat icon of a stationary kind
    engine::Ref<InventoryManager> inventory_manager;  // found by node name when the card starts
    engine::Sequence::Ptr animation_appear_sequence;  // built once, replayed
    engine::Ref<engine::Node> parentAfterDrag;        // the card's slot node
    // A shared kind, or the private copy a "Cotton Ball of Sheeps" merge made; null when empty.
    std::shared_ptr<AnimalType> animal_type;

    // Shows the kind, or empties the card when it is null.
    void InitialiseItem(std::shared_ptr<AnimalType> animal_type);
    void AnimationAppear();
    // A tap on the card is a tap on its slot.
    void OnClick();
    // A copy of this card flies to the target and is gone after 0.3 s.
    void MergeLerp(engine::Transform& target);

    void OnBeginDrag(ui::PointerEventData& eventData) override;
    void OnDrag(ui::PointerEventData& eventData) override;
    void OnEndDrag(ui::PointerEventData& eventData) override;
    void OnPointerClick(ui::PointerEventData& eventData) override;

    std::unique_ptr<engine::Component> Clone() const override;

protected:
    void OnStart() override;

private:
    InventorySlot* Slot() const;
    static void TintSlots(const InventoryManager& manager, const InventoryItem& dragged);
};
