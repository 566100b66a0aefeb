// content/CardFace.h — what a hand card shows besides the hand's own fields: a frame tinted by
// its kind's family, the kind's name and its level. It follows the card's kind every frame.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

class AnimalType;
class InventoryItem;
namespace ui {
class Image;
class Label;
}  // namespace ui

class CardFace : public engine::Component {
public:
    engine::Ref<InventoryItem> card;
    engine::Ref<ui::Image> frame;
    engine::Ref<ui::Label> name;
    engine::Ref<ui::Image> levelBadge;  // its first label shows the level
    // The frame's sprite for a kind.
    std::function<std::string(const AnimalType&)> frameOf;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CardFace>(*this);
    }

protected:
    void LateUpdate() override;

private:
    const AnimalType* shown_ = nullptr;
    int shownLevel_ = 0;
};
