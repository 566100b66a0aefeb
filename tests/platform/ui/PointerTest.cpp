/*
 * Checks which node a pointer gesture reaches and in what order its handlers run, across clicks,
 * drags, drops, stacked canvases, canvas groups and a board seen through a camera. Gestures enter
 * the event system through Tap, Drag or single PointerDown, PointerMove and PointerUp calls;
 * Journal components, and the Card used for dragging, answer by appending "name.event" lines to
 * one shared vector. Because all nodes of a test write to the same vector, comparing it checks the
 * order between nodes as well as within one. A test that runs several gestures in one world clears
 * the vector between them.
 */
#include <gmock/gmock.h>

#include <stdexcept>

#include "UiFixture.h"
#include "platform/engine/Camera.h"
#include "platform/engine/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Label.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A hand card as the game builds one: on its drag it leaves its slot for the canvas root (so it
// draws above everything), follows the pointer, and hides its picture from pointers if asked.
class Card : public engine::Component,
             public ui::IBeginDragHandler,
             public ui::IDragHandler,
             public ui::IEndDragHandler {
public:
    // Keeps a reference to the caller's vector, so the card's lines fall in sequence with those of
    // the journals.
    Card(std::vector<std::string>& lines, bool pictureStaysTarget)
        : lines_(lines), stays_(pictureStaysTarget) {}
    void OnBeginDrag(ui::PointerEventData&) override {
        lines_.push_back("card.begin");
        // Must be read before SetParent below, after which the parent is the canvas root and the
        // way home is lost.
        home_ = node().transform.parent();
        // When this is false the pointer passes through the picture, so the drop can reach the
        // slot beneath; when true the card itself stays the topmost target.
        node().Get<ui::Image>()->raycastTarget = stays_;
        node().transform.SetParent(&node().transform.root(), true);
    }
    void OnDrag(ui::PointerEventData& e) override {
        lines_.push_back("card.drag");
        // A canvas position can serve as the local position only because OnBeginDrag made the card
        // a direct child of the root. If the conversion yields nothing, the card stays where it
        // was.
        if (auto local = node().Get<ui::Rect>()->canvas()->ScreenToCanvas(e.position))
            node().transform.localPosition = *local;
    }
    void OnEndDrag(ui::PointerEventData&) override {
        lines_.push_back("card.end");
        // Restored only now because the drop comes before the end of the drag, and its target has
        // to be found with the picture still set as OnBeginDrag left it.
        node().Get<ui::Image>()->raycastTarget = true;
        node().transform.SetParent(home_, false);
        // Zero is the centre of the home slot, where the card was built.
        node().transform.localPosition = {};
    }

private:
    std::vector<std::string>& lines_;
    bool stays_;
    // Set when a drag begins and read when it ends; null until the first drag.
    engine::Node* home_ = nullptr;
};

struct Pointer : UiFixture {
    std::vector<std::string> lines;
    // Takes the node's name as the prefix of its lines, so watched nodes in one test need
    // different names.
    Journal& Watch(engine::Node& n) { return n.AddComponent<Journal>(lines, n.name); }
};

// A drag replaces the click. In the last case the box also gets its own drop, since after 30
// pixels the pointer is still over it: the box reaches 100 pixels to each side.
TEST_F(Pointer, PressAndReleaseIsAClickUntilTheMoveBecomesADrag) {
    const struct {
        float move;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"box.down", "box.up", "box.click"}},
        {5, {"box.down", "box.up", "box.click"}},  // under the drag threshold
        {30, {"box.down", "box.begin", "box.drag", "box.up", "box.drop", "box.end"}},
    };
    engine::Node& box = Panel("box", nullptr, {0, 0}, {200, 200});
    Watch(box);
    for (const auto& c : cases) {
        lines.clear();
        events().PointerDown(Screen({0, 0}));
        // Past the threshold, this single move both begins the drag and delivers its first drag
        // event, hence one "begin" and one "drag".
        events().PointerMove(Screen({c.move, 0}));
        events().PointerUp(Screen({c.move, 0}));
        engine.Step();
        EXPECT_THAT(lines, ElementsAreArray(c.expected)) << "moved " << c.move;
    }
}

TEST_F(Pointer, DropGoesToWhatLiesUnderADraggedPictureThatIsNoTarget) {
    const struct {
        bool pictureStaysTarget;
        bool slotGetsDrop;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        engine::Node& hand = Panel("hand", nullptr, {0, -600}, {1080, 300});
        engine::Node& from = Panel("from", &hand, {-300, 0}, {150, 200});
        engine::Node& slot = Panel("slot", &hand, {300, 0}, {150, 200});
        engine::Node& card = Panel("card", &from, {0, 0}, {150, 200});
        card.AddComponent<Card>(lines, c.pictureStaysTarget);
        auto& slotJournal = Watch(slot);
        lines.clear();

        // Four steps of 150 pixels, from x = -300 to 300, so four "card.drag" lines; the first
        // step is already long enough to begin the drag.
        Drag(Screen({-300, -600}), Screen({300, -600}));

        if (c.slotGetsDrop) {
            EXPECT_THAT(lines, ElementsAre("card.begin", "card.drag", "card.drag", "card.drag",
                                           "card.drag", "slot.drop", "card.end"))
                << "the drop comes before the drag's end";
            EXPECT_EQ(slotJournal.lastDragged, "card") << "the drop carries the dragged object";
        } else {
            EXPECT_THAT(lines, ::testing::Not(::testing::Contains("slot.drop")))
                << "the picture took it";
        }
        EXPECT_EQ(card.transform.parent(), &from) << "the card went home at its end";
        // Clears the overlay for the next case. The card goes with the hand because it is back
        // under "from"; left at the canvas root, it would not be part of this subtree.
        engine.Destroy(hand);
        engine.Step();
    }
}

TEST_F(Pointer, DragMovesAndTheEndStayWithTheNodeWhoseDragBegan) {
    engine::Node& a = Panel("a", nullptr, {-300, 0}, {200, 200});
    engine::Node& b = Panel("b", nullptr, {300, 0}, {200, 200});
    Watch(a);
    Watch(b);
    // The moves land on x = 0, over neither panel, and on x = 300, over b. The second drag event
    // and the release still go to a; b gets only the drop.
    Drag(Screen({-300, 0}), Screen({300, 0}), 2);
    EXPECT_THAT(lines,
                ElementsAre("a.down", "a.begin", "a.drag", "a.drag", "a.up", "b.drop", "a.end"));
}

TEST_F(Pointer, PressWithoutReleaseEndsThePreviousGestureFirst) {
    Watch(Panel("a", nullptr, {-300, 0}, {200, 200}));
    Watch(Panel("b", nullptr, {300, 0}, {200, 200}));
    events().PointerDown(Screen({-300, 0}));
    events().PointerMove(Screen({-250, 0}));
    // The old gesture is finished where the pointer last was, x = -250, which is still over a, so
    // a gets the drop. Finishing it at the new press would have given the drop to b.
    events().PointerDown(Screen({300, 0}));  // the release of the drag was lost
    engine.Step();
    EXPECT_THAT(lines, ElementsAre("a.down", "a.begin", "a.drag", "a.up", "a.drop", "a.end", "b.down"));
}

TEST(PointerOrder, TopmostTargetTakesThePointer) {
    struct Case {
        const char* why;
        std::function<void(UiWorld&)> build;  // builds nodes whose names start with "x" or "win"
    };
    // Both panels have the same place and size, so only the order of creation can decide between
    // them.
    auto rowOf = [](UiWorld& f, engine::Node* parent, const char* first, const char* second) {
        f.Panel(first, parent, {0, 0}, {200, 200});
        f.Panel(second, parent, {0, 0}, {200, 200});
    };
    const Case cases[] = {
        {"later sibling above earlier", [&](UiWorld& f) { rowOf(f, nullptr, "x", "win"); }},
        {"child above its parent",
         [](UiWorld& f) {
             // The inner call creates the parent first; the tap at the centre lies within both
             // panels.
             f.Panel("win", &f.Panel("x", nullptr, {0, 0}, {300, 300}), {0, 0}, {50, 50});
         }},
        {"an inactive node is not hit",
         [&](UiWorld& f) {
             rowOf(f, nullptr, "win", "x");
             // The last child is "x", created after "win", so it would take the pointer if it were
             // active.
             f.overlay->transform.GetChild(f.overlay->transform.childCount() - 1)->SetActive(false);
         }},
        {"a label does not take pointers",
         [](UiWorld& f) {
             f.Panel("win", nullptr, {0, 0}, {200, 200});
             // This node has no Image and so gets no Journal below. If it took the pointer, seen
             // would stay empty and the case would fail there.
             auto& text = f.engine.CreateNode("x", f.overlay);
             text.AddComponent<ui::Rect>(Vector2(200, 200));
             text.AddComponent<ui::Label>("caption");
         }},
        {"higher sort order above",
         [](UiWorld& f) {
             auto& top = f.engine.CreateNode("top");
             top.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, 5);
             f.Panel("win", &top, {0, 0}, {200, 200});
             f.overlay->Get<ui::Canvas>()->sortOrder = 1;
             // Created last, so order of creation would favour "x"; only the sort orders, 5
             // against 1, put "win" on top.
             f.Panel("x", nullptr, {0, 0}, {200, 200});
         }},
        {"the persistent overlay above a scene's, whatever the sort orders",
         [](UiWorld& f) {
             auto& kept = f.engine.CreateNode("kept");
             kept.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, -10);
             f.Panel("win", &kept, {0, 0}, {200, 200});
             f.engine.KeepAcrossScenes(kept);
             f.overlay->Get<ui::Canvas>()->sortOrder = 10;
             f.Panel("x", nullptr, {0, 0}, {200, 200});
         }},
        {"an overlay above a board canvas",
         [](UiWorld& f) {
             // At this size a world unit is 100 pixels, so the 2 by 2 board panel covers the same
             // 200 pixel square as "win" and the two really compete, with the board's sort order
             // of 100 against it.
             f.engine.CreateNode("camera").AddComponent<engine::Camera>().orthographicSize = 9.6f;
             auto& board = f.engine.CreateNode("board");
             board.AddComponent<ui::Canvas>(ui::CanvasKind::Board, 100);
             f.Panel("x", &board, {0, 0}, {2, 2});
             f.Panel("win", nullptr, {0, 0}, {200, 200});
         }},
    };
    for (const auto& c : cases) {
        UiWorld f;
        std::vector<std::string> seen;
        c.build(f);
        // Journals are attached after the build, so each case has to create only its nodes.
        for (auto* node : f.engine.FindAll<ui::Image>(true))
            node->node().AddComponent<Journal>(seen, node->node().name);
        f.Tap(UiWorld::Screen({0, 0}));
        // Must stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(seen.empty()) << c.why;
        EXPECT_EQ(seen.front(), "win.down") << c.why;
    }
}

TEST(PointerOrder, CanvasGroupBlockingDecidesHitsAndAlphaDoesNot) {
    const struct {
        bool blocks;
        float alpha;
        bool interactable;
        const char* hit;
    } cases[] = {
        {true, 1, true, "cover"},
        {true, 0, true, "cover"},   // invisible but still in the way
        {false, 1, true, "under"},  // lets pointers pass
        {true, 1, false, "cover"},  // not interactable, yet it blocks
    };
    for (const auto& c : cases) {
        UiWorld f;
        std::vector<std::string> seen;
        auto& under = f.Panel("under", nullptr, {0, 0}, {400, 400});
        under.AddComponent<Journal>(seen, "under");
        auto& cover = f.Panel("cover", nullptr, {0, 0}, {400, 400});
        auto& group = cover.AddComponent<ui::CanvasGroup>();
        group.blocksRaycasts = c.blocks;
        group.SetAlpha(c.alpha);
        group.interactable = c.interactable;
        auto& button = f.Panel("button", &cover, {0, 0}, {100, 100}).AddComponent<ui::Button>();
        int clicks = 0;
        button.onClick.AddListener([&] { ++clicks; });
        cover.AddComponent<Journal>(seen, "cover");

        // The button ends at x = 50 and the cover at x = 200, so x = 120 touches the cover alone.
        f.Tap(UiWorld::Screen({120, 0}));  // beside the button, on the cover
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), std::string(c.hit) + ".down");
        f.Tap(UiWorld::Screen({0, 0}));  // on the button
        // The group rules its children too: without blocking, the pointer passes the button as
        // well as the cover, and without interactable the button is hit but does not click. With
        // alpha 0 it still clicks.
        EXPECT_EQ(clicks, c.blocks && c.interactable ? 1 : 0)
            << "blocks " << c.blocks << " interactable " << c.interactable;
    }
}

TEST_F(Pointer, ClickBubblesToTheNearestHandler) {
    engine::Node& buttonNode = Panel("button", nullptr, {0, 0}, {300, 100});
    auto& button = buttonNode.AddComponent<ui::Button>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    Panel("icon", &buttonNode, {-100, 0}, {80, 80});  // an image with no handler of its own
    // Hits the icon, which spans x from -140 to -60 and lies above its parent; with no click
    // handler there, the click goes up to the button.
    Tap(Screen({-100, 0}));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Pointer, ThrowingHandlerIsReportedAndTheOthersStillRun) {
    struct Thrower : engine::Component, ui::IPointerClickHandler {
        void OnPointerClick(ui::PointerEventData&) override { throw std::runtime_error("boom"); }
    };
    engine::Node& box = Panel("box", nullptr, {0, 0}, {200, 200});
    box.AddComponent<Thrower>();
    // Shares the node with the Thrower, so "box.click" shows that an exception in one click
    // handler does not keep the event from the other.
    Watch(box);
    Tap(Screen({0, 0}));
    EXPECT_THAT(lines, ElementsAre("box.down", "box.up", "box.click"));
    // The message names the handler, the node and the exception's text; it can be searched because
    // UiWorld starts the log capture.
    EXPECT_TRUE(
        engine.log().Contains("OnPointerClick on 'box' threw: boom", engine::LogLevel::Error));
    engine.Step();  // the frame loop goes on
}

TEST_F(Pointer, BoardCanvasTakesPointersThroughTheMainCamera) {
    auto& camera = engine.CreateNode("camera").AddComponent<engine::Camera>();
    camera.orthographicSize = 9.6f;  // 100 pixels per world unit on a 1920-pixel screen
    camera.transform().localPosition = {0, 1, -10};
    auto& board = engine.CreateNode("hand");
    board.AddComponent<ui::Canvas>(ui::CanvasKind::Board);
    board.transform.localPosition = {0, -5, 0};
    engine::Node& card = Panel("card", &board, {1.5f, 2, 0}, {1, 1.2f});
    Watch(card);
    const auto centre = card.Get<ui::Rect>()->CentreOnScreen();
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 540 + 150, 1e-3);
    // The card is at y = -5 + 2 = -3 in the world and the camera at 1, so it appears 4 units, or
    // 400 pixels, below the middle: 560. Across, 1.5 units give 690.
    EXPECT_NEAR(centre->y, 960 + (-3 - 1) * 100, 1e-3);
    // The card is 1 by 1.2 units, so it reaches 50 pixels sideways and 60 up from its centre: (45,
    // 55) is just inside, and 55 sideways is just outside.
    Tap(*centre + Vector2(45, 55));
    EXPECT_THAT(lines, ElementsAre("card.down", "card.up", "card.click"));
    lines.clear();
    Tap(*centre + Vector2(55, 0));
    EXPECT_TRUE(lines.empty()) << "half a world unit wide";
}

}  // namespace
