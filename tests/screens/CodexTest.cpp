// The codex: the recipe view of each family of the shipped codex.json (stages, recipe elements,
// arrow and texts), what reopening keeps, what another family replaces, the clicks on elements
// inside the view, and the two tabs.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentLoader.h"
#include "content/TemplateNames.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "screens/ArchiveElementDisplay.h"
#include "screens/ArchiveEntry.h"
#include "screens/ArchiveManager.h"

namespace {

// The fixture hands these two colours to the manager, and the tab checks compare against them
// exactly.
constexpr Color kSelected{1, 0.8f, 0.2f, 1};
constexpr Color kDeselected{0.4f, 0.4f, 0.4f, 1};

using EntryPtr = std::shared_ptr<ArchiveEntry>;

// The title's codex as the builders make it from codex.json: one family element per family in
// the panel, an element template per kind (named as the kind, opening the kind's family at its
// stage) under an inactive holder, and the recipe view with its slots, arrow, text and tabs.
struct Codex : ::testing::Test {
    // The engine must be declared before the scope: the scope is built from it and, as members are
    // destroyed in reverse order, ends before it.
    engine::Engine engine{std::make_unique<engine::FixedClock>(1.0 / 60.0)};
    engine::Engine::Scope scope{engine};
    // Most expectations are taken from this loaded data, but some tests name shipped families,
    // elements or texts literally and must change along with codex.json.
    std::shared_ptr<ContentData> data = ContentLoader::Load(ContentLoader::DefaultFolder(), TemplateNames::Shipped());
    // One shared entry per family. The templates, the panel element and the manager's selection
    // refer to the same object, so tests can compare entries by pointer.
    std::map<std::string, EntryPtr> families;
    std::map<std::string, engine::Ref<ui::Button>> familyButtons;
    engine::Ref<ArchiveManager> codex;
    engine::Ref<engine::Node> view, arrow;
    engine::Ref<engine::Node> stageSlots[3], recipeSlots[3];
    engine::Ref<ui::Label> text;
    engine::Ref<ui::Image> descriptionTab, effectTab;

    Codex() {
        engine.log().SetEcho(false);
        engine.log().StartCapture();
        engine::Node& canvas = engine.CreateNode("Overlay");
        canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
        engine::Node& holder = engine.CreateNode("Templates", &canvas);
        // Deactivated before the first template is added, so the templates never show on the
        // canvas or take a tap.
        holder.SetActive(false);

        std::map<std::string, engine::Ref<ArchiveElementDisplay>> templates;  // by kind name
        for (const CodexFamily& family : data->codex) {
            auto entry = std::make_shared<ArchiveEntry>();
            entry->name = family.family;
            // The texts are indexed by stage, in parallel with mergeStages: entry 2 holds the
            // description and effect of the third stage.
            for (const auto& texts : family.animalEntries) entry->animalEntries.push_back({texts.description, texts.effect});
            families[family.family] = entry;
            for (size_t stage = 0; stage < family.mergeStages.size(); ++stage) {
                const std::string& kind = family.mergeStages[stage]->Name();
                auto& element = Element(kind, holder, entry, static_cast<int>(stage));
                // Kept under the kind's name as well, because recipes refer to kinds by name and
                // not by family and stage.
                templates[kind] = element;
                entry->mergeStages.push_back(element);
            }
        }
        float y = -300;  // below the recipe view
        for (const CodexFamily& family : data->codex) {
            // This needs a second pass, since a recipe may use a kind of a family that comes later
            // in the file. at() throws if a recipe names a kind that is no family's stage, so such
            // content fails during setup.
            for (const auto& kind : family.recipe) families[family.family]->recipe.push_back(templates.at(kind->Name()));
            auto& element = Element(family.family, canvas, families[family.family], 0);
            element.node().transform.localPosition = {-400, y, 0};
            // The step equals the 120 height of an element, so neighbouring panel elements touch
            // without overlapping and a tap on a centre meets just one of them.
            y -= 120;
            familyButtons[family.family] = element.node().Get<ui::Button>();
        }

        engine::Node& screen = engine.CreateNode("RecipeView", &canvas);
        view = screen;
        auto slot = [&](const std::string& name, float x, float y) {
            engine::Node& n = engine.CreateNode(name, &screen);
            n.transform.localPosition = {x, y, 0};
            return engine::Ref<engine::Node>(n);
        };
        for (int i = 0; i < 3; ++i) {
            // The columns lie at x = -300, 0 and 300. Elements are 200 wide, which leaves gaps of
            // 100.
            stageSlots[i] = slot("Stage" + std::to_string(i), -300.0f + 300 * i, 300);
            recipeSlots[i] = slot("Recipe" + std::to_string(i), -300.0f + 300 * i, 0);
        }
        arrow = slot("Arrow", 0, 150);
        text = engine.CreateNode("Text", &screen).AddComponent<ui::Label>();
        descriptionTab = engine.CreateNode("DescriptionTab", &screen).AddComponent<ui::Image>();
        effectTab = engine.CreateNode("EffectTab", &screen).AddComponent<ui::Image>();
        // The view starts hidden, so a test that finds it active knows that opening a family
        // showed it.
        screen.SetActive(false);

        // The manager sits on the canvas and not on the view, so it is on an active node while the
        // view is hidden. Its fields are all filled before the Step below starts it.
        codex = canvas.AddComponent<ArchiveManager>();
        codex->archiveScreen = view;
        for (int i = 0; i < 3; ++i) {
            codex->stages[i] = stageSlots[i];
            codex->recipe[i] = recipeSlots[i];
        }
        codex->arrow = arrow;
        codex->description = text;
        codex->description_button = descriptionTab;
        codex->effect_button = effectTab;
        codex->selected_color = kSelected;
        codex->deselected_color = kDeselected;
        engine.Step();  // the codex starts
    }

    // Builds the templates as well as the panel elements. Entry and index are what a click opens:
    // a template carries its own stage, a panel element 0, so tapping a family opens its first
    // stage.
    ArchiveElementDisplay& Element(const std::string& name, engine::Node& parent, const EntryPtr& entry, int index) {
        engine::Node& n = engine.CreateNode(name, &parent);
        // The rect is also the tap target; Tap aims at its centre.
        n.AddComponent<ui::Rect>(Vector2{200, 120});
        n.AddComponent<ui::Image>();
        engine.CreateNode("Name", &n).AddComponent<ui::Label>(name);
        auto& display = n.AddComponent<ArchiveElementDisplay>();
        display.entry = entry;
        display.index = index;
        n.AddComponent<ui::Button>().onClick.AddAuthored(engine::Ref<ArchiveElementDisplay>(display),
                                                          &ArchiveElementDisplay::OnClick);
        return display;
    }

    // A player's tap on a family element of the panel.
    void Tap(const std::string& family) {
        // Goes through the event system instead of calling the handler, so the element also has to
        // be reachable on screen. The Step afterwards completes the frame of the tap.
        const Vector2 at = *familyButtons.at(family)->node().Get<ui::Rect>()->CentreOnScreen();
        ui::EventSystem::Current().PointerDown(at);
        ui::EventSystem::Current().PointerUp(at);
        engine.Step();
    }
    // The element a slot shows once this frame's destroys are done: its name, "" when empty.
    static engine::Node* Shown(const engine::Ref<engine::Node>& slot) {
        // A replaced element stays among the children until its destruction is carried out, so it
        // has to be skipped to find the current one.
        for (engine::Node* child : slot->transform.children())
            if (!child->IsDestroying()) return child;
        return nullptr;
    }
    static std::string ShownName(const engine::Ref<engine::Node>& slot) {
        engine::Node* n = Shown(slot);
        return n ? n->name : "";
    }
    // Indices 0 to 2 are the stages and 3 to 5 the recipe slots, with null for an empty slot.
    // Comparing two such lists compares node identity, which tells a kept element from a rebuilt
    // one of the same name.
    std::vector<engine::Node*> AllShown() {
        std::vector<engine::Node*> all;
        for (const auto& s : stageSlots) all.push_back(Shown(s));
        for (const auto& s : recipeSlots) all.push_back(Shown(s));
        return all;
    }
    size_t LinesWith(const std::string& needle) {
        size_t n = 0;
        // Adds one per matching line, however often the text occurs in it.
        for (const auto& line : engine.log().Lines()) n += line.text.find(needle) != std::string::npos;
        return n;
    }
};

TEST_F(Codex, EachFamilyShowsItsStagesRecipeArrowAndTheEffectOfItsFirstStage) {
    for (const CodexFamily& family : data->codex) {
        Tap(family.family);
        ASSERT_TRUE(view->activeSelf()) << family.family;
        // Reads three stages of each family, so every family in codex.json must have at least
        // three.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ShownName(stageSlots[i]), family.mergeStages[i]->Name()) << family.family << " stage " << i;
            EXPECT_EQ(Shown(stageSlots[i])->transform.localPosition, (Vector3{0, 0, 0}));
            // Slots past the end of a recipe must be both inactive and empty. With two recipe
            // elements, slots 0 and 1 are filled and slot 2 is hidden.
            const bool hasRecipe = i < family.recipe.size();
            EXPECT_EQ(recipeSlots[i]->activeSelf(), hasRecipe) << family.family << " recipe " << i;
            EXPECT_EQ(ShownName(recipeSlots[i]), hasRecipe ? family.recipe[i]->Name() : "") << family.family << " recipe " << i;
        }
        // Expected without a condition, so a shipped family with an empty recipe would fail here.
        EXPECT_TRUE(arrow->activeSelf()) << family.family << ": a recipe is shown, so is its arrow";
        EXPECT_EQ(text->text, family.animalEntries[0].effect) << family.family;
        EXPECT_EQ(effectTab->color, kSelected);
        EXPECT_EQ(descriptionTab->color, kDeselected);
    }
}

TEST_F(Codex, ReopeningTheShownFamilyKeepsEveryElementAndShowsItsEffectAgain) {
    Tap("sheep");
    engine.Step();
    const std::vector<engine::Node*> before = AllShown();
    // Moves to the description tab first; otherwise the last check could not show that reopening
    // returns to the effect.
    codex->SetDescriptor(0);
    engine.log().ClearCapture();

    Tap("sheep");
    EXPECT_EQ(AllShown(), before) << "nothing rebuilt";
    // Each recipe element that is kept logs one line with its slot, family and name, so slot 1 of
    // the sheep reports the Capybara of the capybara family. The capture was cleared just before,
    // so only the second tap counts.
    EXPECT_EQ(LinesWith("Continuing "), 3u);
    EXPECT_TRUE(engine.log().Contains("Continuing 1 capybara Capybara", engine::LogLevel::Info));
    EXPECT_EQ(text->text, families["sheep"]->animalEntries[0].effect) << "back on the effect tab";
}

TEST_F(Codex, AnotherFamilyReplacesTheStagesAndTheRecipeElementsThatDiffer) {
    Tap("bull");
    engine.Step();
    const std::vector<engine::Node*> bull = AllShown();
    engine.log().ClearCapture();

    Tap("dragon");  // recipe Bull and Egg: the Bull element of slot 0 is the same element
    const std::vector<engine::Node*> dragon = AllShown();
    for (int i = 0; i < 3; ++i) EXPECT_NE(dragon[i], bull[i]) << "stage " << i;
    // Index 3 is recipe slot 0. Both recipes have the Bull there, so the node itself must be the
    // same, not merely one with an equal name.
    EXPECT_EQ(dragon[3], bull[3]) << "the Bull recipe element stays";
    EXPECT_EQ(ShownName(recipeSlots[1]), "Egg");
    EXPECT_FALSE(recipeSlots[2]->activeSelf());
    EXPECT_EQ(LinesWith("Continuing "), 1u);
    EXPECT_TRUE(engine.log().Contains("Continuing 0 bull Bull", engine::LogLevel::Info));

    engine.Step();  // the replaced elements are gone at the end of the frame
    // childCount also includes children still waiting to be destroyed, so this proves that the old
    // elements are really gone and do not pile up.
    for (const auto& slot : stageSlots) EXPECT_EQ(slot->transform.childCount(), 1);
}

TEST_F(Codex, ElementsInsideTheViewSelectAStageOrOpenTheirOwnFamily) {
    Tap("sheep");
    engine.Step();
    const std::vector<engine::Node*> before = AllShown();

    // A stage of the open family: everything stays, the text is that stage's.
    Shown(stageSlots[2])->Get<ui::Button>()->Press();
    // Choosing a stage of the family already open must not rebuild anything, the pressed element
    // included.
    EXPECT_EQ(AllShown(), before);
    EXPECT_EQ(codex->selectedStage, 2);
    EXPECT_EQ(text->text, families["sheep"]->animalEntries[2].effect);

    // The Capybara of the sheep's recipe opens the capybara family at its first stage.
    Shown(recipeSlots[1])->Get<ui::Button>()->Press();
    engine.Step();
    // Compares shared pointers: the recipe element has to lead to the very entry its family's
    // panel element uses.
    EXPECT_EQ(codex->selectedEntry, families["capybara"]);
    EXPECT_EQ(ShownName(stageSlots[0]), "Capybara");
    EXPECT_EQ(text->text, families["capybara"]->animalEntries[0].effect);
}

TEST_F(Codex, TheDescriptionTabShowsTheSelectedStagesDescriptionAndSwapsTheColours) {
    Tap("cow");
    codex->OpenRecipe(families["cow"], 2);
    // Tab 0 is the description and tab 1 the effect. Stage 2 was opened before, so the text must
    // come from the third entry and not the first.
    codex->SetDescriptor(0);
    EXPECT_EQ(text->text, families["cow"]->animalEntries[2].description);
    EXPECT_EQ(descriptionTab->color, kSelected);
    EXPECT_EQ(effectTab->color, kDeselected);
    codex->SetDescriptor(1);
    // The shipped effect of the cow's third stage, written out here, so rewording it in codex.json
    // means changing this test too.
    EXPECT_EQ(text->text, "Blesses every animal on your side");
    codex->SetDescriptor(7);  // no such tab: the text stays
    EXPECT_EQ(text->text, "Blesses every animal on your side");
}

TEST_F(Codex, AFamilyWithoutRecipeElementsHidesTheRecipeSlotsAndTheArrow) {
    // Fills the slots first, so that the checks below prove that old elements are cleared and not
    // just that empty slots stay empty.
    Tap("sheep");
    // A copy with its own vectors, so that emptying its recipe and stages leaves the cow's shared
    // entry untouched.
    auto bare = std::make_shared<ArchiveEntry>(*families["cow"]);
    bare->name = "bare";
    bare->recipe = {nullptr};  // a missing element hides its slot like one past the end
    // With the stage elements missing too, OpenRecipe has to get through null stages as well as a
    // null recipe element.
    for (auto& stage : bare->mergeStages) stage = nullptr;
    codex->OpenRecipe(bare, 0);
    engine.Step();
    for (const auto& slot : recipeSlots) {
        EXPECT_FALSE(slot->activeSelf());
        EXPECT_EQ(slot->transform.childCount(), 0);
    }
    EXPECT_FALSE(arrow->activeSelf());
    // The text depends on the copied animalEntries alone, so it appears even though no stage
    // element exists.
    EXPECT_EQ(text->text, families["cow"]->animalEntries[0].effect);
}

}  // namespace
