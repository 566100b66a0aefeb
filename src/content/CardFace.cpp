/*
 * Rewrites a hand card's frame, name and level only when the kind or its level differs from what
 * was last shown, and hides the three parts when the card loses its kind.
 */
#include "content/CardFace.h"

#include <string>

#include "match/AnimalType.h"
#include "match/InventoryItem.h"
#include "platform/engine/Node.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

void CardFace::LateUpdate() {
    if (!card) return;
    const AnimalType* kind = card->animal_type.get();
    const int level = kind ? kind->level : 0;
    // The level is compared too, because it can change inside the same kind object while the
    // pointer stays equal.
    if (kind == shown_ && level == shownLevel_) return;
    shown_ = kind;
    shownLevel_ = level;
    for (engine::Node* part : {frame ? &frame->node() : nullptr, name ? &name->node() : nullptr,
                               levelBadge ? &levelBadge->node() : nullptr})
        if (part) part->SetActive(kind != nullptr);
    if (!kind) return;
    if (frame && frameOf) frame->sprite = frameOf(*kind);
    if (name) name->text = kind->Name();
    if (levelBadge)
        if (auto* number = levelBadge->node().FindInChildren<ui::Label>(true))
            number->text = std::to_string(level);
}
