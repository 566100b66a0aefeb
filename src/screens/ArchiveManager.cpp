/*
 * Fills the recipe view from the chosen family and keeps its texts and tab colours in step with
 * the selection. OpenRecipe stores the family and stage first, because the slot and text methods
 * read them from the members. Each slot compares its present element with the family's template
 * and is rebuilt only when they differ. Copies carry the template's family pointer and stage,
 * which is what makes that comparison work.
 */
#include "screens/ArchiveManager.h"

#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "screens/ArchiveElementDisplay.h"
#include "screens/ArchiveEntry.h"

namespace {

// The slot's element as it stands after this frame: the first child that is not on its way out
// (a replaced element stays a child until the end of the frame).
engine::Node* FirstChild(const engine::Node& slot) {
    for (engine::Node* child : slot.transform.children())
        if (!child->IsDestroying()) return child;
    return nullptr;
}

ArchiveElementDisplay* ElementOf(engine::Node& child) {
    return child.FindInChildren<ArchiveElementDisplay>(true);
}

// One element shows what the template shows when it opens the same family at the same stage.
bool SameElement(const ArchiveElementDisplay* shown, const ArchiveElementDisplay& wanted) {
    // Families are compared by pointer, not by content. A child without an element gives null here
    // and counts as different, so it is replaced.
    return shown && shown->entry == wanted.entry && shown->index == wanted.index;
}

engine::Ref<ArchiveElementDisplay> At(const std::vector<engine::Ref<ArchiveElementDisplay>>& list,
                                      size_t i) {
    // Past the end reads like a null entry, so callers have one case for an empty slot.
    return i < list.size() ? list[i] : nullptr;
}

}  // namespace

void ArchiveManager::OnStart() { current = this; }

void ArchiveManager::OpenRecipe(std::shared_ptr<ArchiveEntry> entry, int _selectedStage) {
    if (archiveScreen) archiveScreen->SetActive(true);
    selectedEntry = std::move(entry);
    selectedStage = _selectedStage;
    // Without a family the slots, arrow and text stay as they were; the screen still opens and the
    // effect tab is still selected.
    if (selectedEntry) {
        for (size_t i = 0; i < stages.size(); ++i) ShowStage(i);
        // The arrow leads from the recipe to the stages, so it shows whenever some recipe
        // element does.
        bool anyRecipe = false;
        // ShowRecipe stands left of the || so that it runs for every slot; the other way round,
        // the first shown element would stop the later slots from being updated.
        for (size_t j = 0; j < recipe.size(); ++j) anyRecipe = ShowRecipe(j) || anyRecipe;
        if (arrow) arrow->SetActive(anyRecipe);
    }
    SetDescriptor(static_cast<int>(DESCRIPTORSELECTED::EFFECT));
    UpdateDescription();
}

void ArchiveManager::ShowStage(size_t slot) {
    engine::Node* node = stages[slot].get();
    if (!node) return;
    const engine::Ref<ArchiveElementDisplay> wanted = At(selectedEntry->mergeStages, slot);
    if (engine::Node* child = FirstChild(*node)) {
        if (wanted && SameElement(ElementOf(*child), *wanted)) return;
        // The old element remains a child until the frame ends, beside the new copy. FirstChild
        // skips it, so a second opening in the same frame compares against the copy.
        engine().Destroy(*child);
    }
    if (wanted) Place(*wanted, *node);
}

bool ArchiveManager::ShowRecipe(size_t slot) {
    const engine::Ref<ArchiveElementDisplay> wanted = At(selectedEntry->recipe, slot);
    engine::Node* node = recipe[slot].get();
    // A missing slot node counts as showing nothing, even when the family has a template for it,
    // and so does not bring up the arrow.
    if (!node) return false;
    if (engine::Node* child = FirstChild(*node)) {
        const ArchiveElementDisplay* shown = ElementOf(*child);
        if (wanted && SameElement(shown, *wanted)) {
            engine().log().Info("Continuing {0} {1} {2}", slot, shown->entry ? shown->entry->name : "",
                                wanted->node().name);
            // The slot was activated when this element was placed, so nothing needs switching.
            return true;
        }
        engine().Destroy(*child);
    }
    // Unlike a stage slot, an empty recipe slot is itself hidden.
    node->SetActive(static_cast<bool>(wanted));
    if (wanted) Place(*wanted, *node);
    return static_cast<bool>(wanted);
}

void ArchiveManager::Place(const ArchiveElementDisplay& element, engine::Node& slot) {
    engine::Node& copy = slot.engine().Clone(element.node(), &slot);
    copy.transform.localPosition = {0, 0, 0};
}

void ArchiveManager::SetDescriptor(int selected) {
    // A value other than 0 or 1 matches neither tab: both get the deselected colour and the text
    // is left alone.
    descriptor = static_cast<DESCRIPTORSELECTED>(selected);
    UpdateDescription();
    if (description_button)
        description_button->color =
            descriptor == DESCRIPTORSELECTED::DESCRIPTION ? selected_color : deselected_color;
    if (effect_button)
        effect_button->color = descriptor == DESCRIPTORSELECTED::EFFECT ? selected_color : deselected_color;
}

void ArchiveManager::UpdateDescription() {
    // With two texts in the family, stage 2 returns here and the label keeps its present text.
    if (!description || !selectedEntry || selectedStage < 0 ||
        static_cast<size_t>(selectedStage) >= selectedEntry->animalEntries.size())
        return;
    const AnimalEntry& texts = selectedEntry->animalEntries[static_cast<size_t>(selectedStage)];
    if (descriptor == DESCRIPTORSELECTED::DESCRIPTION)
        description->text = texts.description;
    else if (descriptor == DESCRIPTORSELECTED::EFFECT)
        description->text = texts.effect;
}
