/*
 * Builds the codex's node tree in code: the panel, the recipe view with its slots and tabs, the
 * hidden templates, and the visible family list cloned from them. Build keeps that order because
 * the list looks its elements up in the map that BuildTemplates returns. The stage templates of a
 * family share one ArchiveEntry, and that entry in turn refers to the templates for its stages and
 * recipe, so an element carries what its family's page needs.
 */
#include "content/CodexPanel.h"

#include "content/ContentData.h"
#include "content/Sprites.h"
#include "content/Widgets.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Mask.h"
#include "screens/ArchiveElementDisplay.h"
#include "screens/ArchiveEntry.h"
#include "screens/ArchiveManager.h"

namespace {
const Vector2 kPanel{1000, 1700};
const Color kPanelColour{0.93f, 0.89f, 0.76f, 1};
const Vector2 kElement{150, 150};
constexpr float kSlotGap = 160;
constexpr float kListY = 575;
constexpr float kStagesY = 300;
constexpr float kRecipeY = 20;
const Vector2 kTab{300, 100};
const Color kSelectedTab{1, 0.85f, 0.45f, 1};
const Color kDeselectedTab{0.7f, 0.7f, 0.7f, 1};

// Centres count slots around x = 0: three slots stand at -160, 0 and 160, two at -80 and 80. The
// count must be at least 1, because count - 1 is unsigned and would wrap.
float SlotX(size_t i, size_t count) {
    return (static_cast<float>(i) - static_cast<float>(count - 1) / 2) * kSlotGap;
}
}  // namespace

ui::Image& CodexPanel::Build(engine::Engine& engine, engine::Node& canvas, const ContentData& data) {
    engine::Node& panel = Widgets::Node(engine, canvas, "Archive", {}, kPanel);
    auto& image = panel.AddComponent<ui::Image>(sprites::kArchive, kPanelColour);
    image.SetFillAmount(0);
    // Wiped shut, the codex hides everything on it.
    panel.AddComponent<ui::Mask>();
    // The codex starts closed, so its group begins with both interaction and raycasts switched
    // off.
    auto& group = panel.AddComponent<ui::CanvasGroup>();
    group.interactable = false;
    group.blocksRaycasts = false;
    Widgets::Heading(engine, panel, {0, 725, 0}, {700, 100}, "CODEX", 80);

    BuildRecipeView(engine, panel);
    const Templates templates = BuildTemplates(engine, panel, data);
    // The family list: each family's first stage, a click away from its recipe view.
    engine::Node& list = Widgets::Node(engine, panel, "Families", {0, kListY, 0}, {kPanel.x, 200});
    for (size_t i = 0; i < data.codex.size(); ++i) {
        // BuildTemplates made a template for every stage of every family, so this lookup finds
        // one; front() relies on the stage list not being empty.
        const auto it = templates.find(data.codex[i].mergeStages.front()->Name());
        // Only the holder is inactive, not the template itself, so the clone needs no activation
        // of its own once it hangs under the list.
        engine::Node& element = engine.Clone(it->second->node(), &list);
        element.transform.localPosition = {SlotX(i, data.codex.size()), 0, 0};
    }
    return image;
}

// The manager sits on the panel and not on the view, so switching the view off at the end leaves
// the manager's own node active.
void CodexPanel::BuildRecipeView(engine::Engine& engine, engine::Node& panel) {
    auto& codex = panel.AddComponent<ArchiveManager>();
    engine::Node& view = Widgets::Node(engine, panel, "ArchiveScreen", {0, 0, 0}, {kPanel.x, 1200});
    codex.archiveScreen = &view;
    for (size_t i = 0; i < codex.stages.size(); ++i) {
        // The factor 1.6 widens the spacing from 160 to 256, which puts the three slots at -256, 0
        // and 256.
        codex.stages[i] = &Widgets::Node(engine, view, "Stage", {SlotX(i, 3) * 1.6f, kStagesY, 0}, kElement);
        codex.recipe[i] = &Widgets::Node(engine, view, "Recipe", {SlotX(i, 3) * 1.6f, kRecipeY, 0}, kElement);
    }
    // Halfway between the two rows: (300 + 20) / 2 gives y = 160.
    engine::Node& arrow = Widgets::Image(engine, view, "Arrow", {0, (kStagesY + kRecipeY) / 2, 0},
                                         {80, 80}, sprites::kArrowUp).node();
    arrow.SetActive(false);
    codex.arrow = &arrow;
    codex.selected_color = kSelectedTab;
    codex.deselected_color = kDeselectedTab;
    // Click handlers run long after this function has returned, so they copy this Ref and test it
    // before use. The tab helper may capture by reference because it is called only in here.
    const engine::Ref<ArchiveManager> target(codex);
    auto tab = [&](const char* name, float x, const char* caption, int selects) -> ui::Image& {
        ui::Button& button = Widgets::Button(engine, view, name, {x, -160, 0}, kTab, caption);
        button.onClick.AddAuthored([target, selects] {
            if (target) target->SetDescriptor(selects);
        });
        return *button.node().Get<ui::Image>();
    };
    // The last argument is what a click hands to SetDescriptor: 0 for the description, 1 for the
    // effect.
    codex.description_button = &tab("DescriptionTab", -170, "ABOUT", 0);
    codex.effect_button = &tab("EffectTab", 170, "EFFECT", 1);
    codex.description = &Widgets::Text(engine, view, "Description", {0, -420, 0}, {860, 360}, "", 44);
    codex.description->color = Widgets::kInk;
    Widgets::Button(engine, panel, "CloseButton", {0, -760, 0}, {360, 110}, "CLOSE");
    view.SetActive(false);
}

CodexPanel::Templates CodexPanel::BuildTemplates(engine::Engine& engine, engine::Node& panel,
                                                 const ContentData& data) {
    // Live templates out of sight: active themselves, under an inactive holder.
    engine::Node& holder = engine.CreateNode("ElementTemplates", &panel);
    holder.SetActive(false);
    Templates templates;
    // Filled in the order of data.codex, so the recipe loop below can use a family's index to find
    // its entry.
    std::vector<std::shared_ptr<ArchiveEntry>> entries;
    for (const CodexFamily& family : data.codex) {
        auto entry = std::make_shared<ArchiveEntry>();
        entry->name = family.family;
        entry->animalEntries = family.animalEntries;
        for (size_t i = 0; i < family.mergeStages.size(); ++i) {
            const AnimalType& kind = *family.mergeStages[i];
            ArchiveElementDisplay& element = BuildTemplate(engine, holder, kind.Name(), kind.Icon(),
                                                           entry, static_cast<int>(i));
            // emplace keeps the first template under a name. If a kind is a stage of two families,
            // the family list and the recipes use the element of the first, while each entry's
            // mergeStages still gets the element made for it.
            templates.emplace(kind.Name(), &element);
            entry->mergeStages.emplace_back(element);
        }
        entries.push_back(std::move(entry));
    }
    // A recipe element opens the family of which it is a stage; a kind that is no family's stage
    // opens the family whose recipe names it.
    for (size_t f = 0; f < data.codex.size(); ++f)
        for (const auto& kind : data.codex[f].recipe) {
            // A stage's template is reused here. A template made for an ingredient also goes into
            // the map, so a later recipe with the same kind shares it and it opens the first
            // family whose recipe named it.
            auto it = templates.find(kind->Name());
            if (it == templates.end())
                it = templates.emplace(kind->Name(), &BuildTemplate(engine, holder, kind->Name(),
                                                                    kind->Icon(), entries[f], 0))
                         .first;
            entries[f]->recipe.emplace_back(*it->second);
        }
    return templates;
}

// Makes one kind's clickable element: its icon, a display that holds the shared family entry and a
// stage index, and a button that calls that display. An ingredient that is no stage is given index
// 0, the family's first stage.
ArchiveElementDisplay& CodexPanel::BuildTemplate(engine::Engine& engine, engine::Node& holder,
                                                 const std::string& kind, const std::string& icon,
                                                 std::shared_ptr<ArchiveEntry> entry, int index) {
    engine::Node& node = Widgets::Node(engine, holder, kind.c_str(), {}, kElement);
    node.AddComponent<ui::Image>(icon);
    auto& element = node.AddComponent<ArchiveElementDisplay>();
    element.entry = std::move(entry);
    element.index = index;
    node.AddComponent<ui::Button>().onClick.AddAuthored(engine::Ref<ArchiveElementDisplay>(element),
                                                        &ArchiveElementDisplay::OnClick);
    return element;
}
