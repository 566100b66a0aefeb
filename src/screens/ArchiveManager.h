// screens/ArchiveManager.h — the codex of the title screen: the recipe view of one animal family
// with its three merge stages, up to three recipe elements, an arrow, and the description and
// effect texts of the selected stage under two tabs.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

class ArchiveElementDisplay;
struct ArchiveEntry;

namespace engine {
class Node;
}
namespace ui {
class Image;
class Label;
}  // namespace ui

// A slot shows at most one element, a copy of a template placed at the slot's origin. Slots keep
// their elements between openings, so opening the family already shown rebuilds nothing.
class ArchiveManager : public engine::Component {
public:
    enum class DESCRIPTORSELECTED : int32_t { DESCRIPTION = 0, EFFECT = 1 };

    engine::Ref<engine::Node> archiveScreen;           // the recipe view
    std::array<engine::Ref<engine::Node>, 3> stages;   // stage slots, left to right
    std::array<engine::Ref<engine::Node>, 3> recipe;   // recipe slots
    engine::Ref<ui::Label> description;                // the text area
    engine::Ref<engine::Node> arrow;                   // shown while some recipe element is
    std::shared_ptr<ArchiveEntry> selectedEntry;       // the family shown
    engine::Ref<ui::Image> description_button;         // the two tabs
    engine::Ref<ui::Image> effect_button;
    Color selected_color = Color::white();
    Color deselected_color = Color::white();
    DESCRIPTORSELECTED descriptor = DESCRIPTORSELECTED::DESCRIPTION;  // the tab shown
    int32_t selectedStage = 0;  // the stage whose texts are shown

    // The codex in use: the last one to start.
    static ArchiveManager* instance() { return current.Get().get(); }

    // Opens the family's recipe view with that stage selected and the effect tab shown.
    void OpenRecipe(std::shared_ptr<ArchiveEntry> entry, int _selectedStage);
    // 0 the description tab, 1 the effect tab; bound to the two tab buttons.
    void SetDescriptor(int selected);
    // The selected stage's text of the selected tab into the text area.
    void UpdateDescription();

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ArchiveManager>(*this);
    }

protected:
    void OnStart() override;

private:
    static inline engine::PerCopy<engine::Ref<ArchiveManager>> current;

    void ShowStage(size_t slot);
    // Whether the slot shows an element afterwards.
    bool ShowRecipe(size_t slot);
    // A copy of the template as the slot's element, at the slot's origin.
    static void Place(const ArchiveElementDisplay& element, engine::Node& slot);
};
