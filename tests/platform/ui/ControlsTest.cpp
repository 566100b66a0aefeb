/*
 * Drives the button, slider, toggle, input field, image fill and canvas group through direct calls
 * and through simulated touches and keys, and checks which events they raise and with what state.
 * A typical test builds a node with Panel, adds a control, lets a listener write into a local
 * vector, then acts and compares that vector in order. Tap and Drag step the engine themselves,
 * while the result of a direct call such as SetValue is read straight after it. The two tests
 * outside the fixture build their own UiWorld.
 */
#include <gmock/gmock.h>

#include "UiFixture.h"
#include "platform/engine/Objects.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/Utf16.h"

using ::testing::ElementsAre;

namespace {

// Clone copies hits along with the rest, so a test that counts on a clone has to clone while hits
// is still 0.
struct Counter : engine::Component {
    int hits = 0;
    void Hit() { ++hits; }
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Counter>(*this);
    }
};

using Controls = UiFixture;

TEST_F(Controls, ButtonKeepsAuthoredActionsWhenCodeRemovesItsOwn) {
    auto& node = Panel("forfeit", nullptr, {0, 0}, {300, 100});
    auto& button = node.AddComponent<ui::Button>();
    std::vector<std::string> ran;
    button.onClick.AddAuthored([&] { ran.push_back("authored"); });
    button.onClick.AddListener([&] { ran.push_back("leave"); });
    // Removes "leave" but not "authored", which still runs ahead of the listener added next.
    button.onClick.RemoveAllListeners();
    button.onClick.AddListener([&] { ran.push_back("forfeit"); });
    Tap(Screen({0, 0}));
    EXPECT_THAT(ran, ElementsAre("authored", "forfeit"));

    ran.clear();
    button.interactable = false;
    Tap(Screen({0, 0}));
    EXPECT_TRUE(ran.empty()) << "a non-interactable button does nothing";
}

TEST_F(Controls, ActionBoundToAComponentDoesNothingOnceItIsGone) {
    auto& button = Panel("b", nullptr, {0, 0}, {100, 100}).AddComponent<ui::Button>();
    auto& target = engine.CreateNode("target").AddComponent<Counter>();
    button.onClick.AddListener(engine::Ref<Counter>(target), &Counter::Hit);
    button.Press();
    EXPECT_EQ(target.hits, 1);
    // From here on the reference target dangles, so hits cannot be read again; getting through the
    // second press is itself the check.
    engine.Destroy(target.node());
    engine.Step();
    button.Press();  // must not touch the destroyed counter
    SUCCEED();
}

TEST_F(Controls, ClonedButtonCarriesAuthoredActionsPointedAtTheCopy) {
    auto& original = Panel("card", nullptr, {0, 0}, {100, 100});
    auto& counter = original.AddComponent<Counter>();
    // Bound to the counter on the button's own node, so the clone's action has to be pointed at
    // the clone's counter. An action still aimed at the original would leave 0 on the copy and 1
    // on the original.
    original.AddComponent<ui::Button>().onClick.AddAuthored(engine::Ref<Counter>(counter),
                                                            &Counter::Hit);
    original.Get<ui::Button>()->onClick.AddListener(
        [] { FAIL() << "code-added actions are not copied"; });
    engine::Node& copy = engine::Clone(original);
    copy.Get<ui::Button>()->Press();
    EXPECT_EQ(copy.Get<Counter>()->hits, 1);
    EXPECT_EQ(counter.hits, 0);
}

TEST_F(Controls, SliderRaisesItsEventOnlyWhenTheValueChanges) {
    auto& node = Panel("music", nullptr, {0, 0}, {400, 40});
    auto& slider = node.AddComponent<ui::Slider>(1.0f);
    std::vector<float> seen;
    slider.onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // The slider was built at 1, so the calls take it through 1, 0.5, 0.5, 0 and 0; only the two
    // real steps raise the event.
    slider.SetValue(1);     // unchanged
    slider.SetValue(0.5f);  // changed
    slider.SetValue(0.5f);  // unchanged
    slider.SetValue(-3);    // clamped to 0
    slider.SetValue(0);     // unchanged after the clamp
    EXPECT_THAT(seen, ElementsAre(0.5f, 0.0f));

    seen.clear();
    // The slider is 400 wide and centred on 0, so it runs from -200 to 200 and x = 100 gives (100
    // + 200) / 400 = 0.75.
    Tap(Screen({100, 0}));  // three quarters along
    EXPECT_THAT(seen, ElementsAre(0.75f));
    // The two moves land on x = 200, the right edge, and on x = 300, which would be 1.25 without
    // the clamp.
    Drag(Screen({100, 0}), Screen({300, 0}), 2);  // past the right end
    EXPECT_EQ(slider.value(), 1.0f);
    EXPECT_EQ(seen.back(), 1.0f);
}

TEST_F(Controls, ToggleChangesStateBeforeItsEvent) {
    auto& node = Panel("hp", nullptr, {0, 0}, {80, 80});
    auto& toggle = node.AddComponent<ui::Toggle>();
    std::vector<bool> readInHandler;
    // Reads the toggle and ignores the argument: if the event came before the state change, the
    // two taps would record false, true.
    toggle.onValueChanged.AddListener([&](bool) { readInHandler.push_back(toggle.isOn()); });
    Tap(Screen({0, 0}));
    Tap(Screen({0, 0}));
    toggle.SetIsOn(false);  // unchanged: no event
    EXPECT_THAT(readInHandler, ElementsAre(true, false));
}

TEST(InputFieldText, LimitCountsUtf16UnitsAndUpperCaseAppliesToTyping) {
    const struct {
        // Counted in UTF-16 units; 0 means no limit.
        int limit;
        bool upper;
        const char* typed;
        const char* text;
    } cases[] = {
        {5, true, "ab3de", "AB3DE"},
        {5, true, "abcdefg", "ABCDE"},               // beyond the limit refused
        {5, false, "abcd\xF0\x9F\x90\x91", "abcd"},  // a sheep emoji is two units: no room
        {6, false, "abcd\xF0\x9F\x90\x91", "abcd\xF0\x9F\x90\x91"},
        {0, false, "a\tb\nc", "abc"},                         // control characters dropped
        {0, true, "\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},  // letters beyond ASCII stay as typed
        {0, false,
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},  // a bad byte becomes U+FFFD
    };
    for (const auto& c : cases) {
        // A new world for each case, so typing starts from an empty field.
        UiWorld w;
        auto& field = w.engine.CreateNode("code").AddComponent<ui::InputField>();
        field.characterLimit = c.limit;
        field.upperCase = c.upper;
        field.Type(c.typed);
        EXPECT_EQ(field.text(), c.text) << c.typed;
        // For the unlimited cases 99 is just a bound above the length of any text in the table.
        EXPECT_LE(ui::Utf16::Count(field.text()), c.limit ? static_cast<size_t>(c.limit) : 99u);
    }
}

TEST_F(Controls, InputFieldTakesKeyboardTextWhileFocused) {
    auto& node = Panel("joinDialogue", nullptr, {0, 200}, {600, 100});
    auto& field = node.AddComponent<ui::InputField>();
    field.characterLimit = 5;
    field.upperCase = true;
    auto& shown = engine.CreateNode("text", &node).AddComponent<ui::Label>();
    field.textComponent = engine::Ref<ui::Label>(shown);
    std::vector<std::string> changes, ends;
    field.onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field.onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });

    events().TypeText("x");  // not focused yet: ignored
    Tap(Screen({0, 200}));
    EXPECT_TRUE(field.isFocused());
    events().TypeText("ab");
    events().TypeText("c");
    events().PressKey(ui::Key::Backspace);
    engine.Step();
    EXPECT_EQ(field.text(), "AB");
    EXPECT_EQ(shown.text, "AB");
    // One event for each TypeText call, not for each character, and it carries the text after
    // upper-casing.
    EXPECT_THAT(changes, ElementsAre("AB", "ABC", "AB"));

    // The field covers y from 150 to 250, so this press misses it.
    Tap(Screen({0, -500}));  // a press elsewhere ends the edit
    EXPECT_FALSE(field.isFocused());
    EXPECT_THAT(ends, ElementsAre("AB"));

    // SetText obeys the limit too: two sheep take four units and a third would need six, so it is
    // left out whole and not split into half a surrogate pair.
    field.SetText("\xF0\x9F\x90\x91\xF0\x9F\x90\x91\xF0\x9F\x90\x91");  // six units into five
    EXPECT_EQ(field.text(), "\xF0\x9F\x90\x91\xF0\x9F\x90\x91") << "whole characters only";
}

TEST(Clamps, FillAmountAndGroupAlphaStayInRange) {
    UiWorld w;
    auto& outer = w.engine.CreateNode("outer");
    auto& inner = w.engine.CreateNode("inner", &outer);
    auto& image = inner.AddComponent<ui::Image>();
    auto& outerGroup = outer.AddComponent<ui::CanvasGroup>();
    auto& innerGroup = inner.AddComponent<ui::CanvasGroup>();
    const struct { float set, read; } cases[] = {{-0.25f, 0}, {0.5f, 0.5f}, {1.75f, 1}};
    for (const auto& c : cases) {
        image.SetFillAmount(c.set);
        EXPECT_EQ(image.fillAmount(), c.read);
        innerGroup.SetAlpha(c.set);
        EXPECT_EQ(innerGroup.alpha(), c.read);
    }
    // The loop leaves the inner alpha at 1, so both are set anew; 0.5 * 0.5 is exactly 0.25 in a
    // float, which lets the check use plain equality.
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.5f);
    EXPECT_EQ(ui::CanvasGroup::EffectiveAlpha(inner), 0.25f) << "alphas multiply down the tree";
}

}  // namespace
