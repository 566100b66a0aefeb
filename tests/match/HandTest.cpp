// The hand as a player uses it: deals on the timer with the repeat limit, merges by drag and by
// two taps, the level rule of the sheep ball, slot tints while dragging and refused merges.
#include <gtest/gtest.h>

#include "HandFixture.h"

namespace handtest {
namespace {

int FullCards(const MatchScene& scene) {
    int n = 0;
    for (int i = 0; i < kSlots; ++i) n += scene.KindIn(i) ? 1 : 0;
    return n;
}

int LinesWith(const engine::Log& log, const std::string& text) {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.text.find(text) != std::string::npos ? 1 : 0;
    return n;
}

constexpr const char* kRunLine = "had it not been for divine intervention.";

struct Hand : ::testing::Test, HandWorld {};

TEST(HandTimer, FirstDealComesAfterOneAndAHalfSecondsThenEveryInterval) {
    for (float interval : {0.5f, 10.0f}) {
        SceneOptions options;
        options.spawnInterval = interval;
        HandWorld w(options);
        const double start = w.engine.time().now;
        auto runTo = [&](double t) { w.engine.RunUntil([&] { return w.engine.time().now - start >= t; }, 100000); };
        runTo(1.5 - 0.05);
        EXPECT_EQ(FullCards(w.scene), 0) << "interval " << interval;
        runTo(1.5 + 0.05);
        EXPECT_EQ(FullCards(w.scene), 1) << "interval " << interval;
        runTo(1.5 + interval - 0.05);
        EXPECT_EQ(FullCards(w.scene), 1) << "interval " << interval;
        runTo(1.5 + interval + 0.05);
        EXPECT_EQ(FullCards(w.scene), 2) << "interval " << interval;
        EXPECT_EQ(LinesWith(w.log(), "You would've gotten 0 units in a row"), 1) << "only the first draw";
    }
}

TEST_F(Hand, OneBaseKindIsAlwaysDealtAndItsRunKeepsGrowingAlsoIntoAFullHand) {
    StopDealing();
    scene.hand->base_animal_types = {kinds.bull};
    for (int deal = 1; deal <= 9; ++deal) {
        scene.hand->TrySpawnNewAnimal();
        EXPECT_EQ(FullCards(scene), std::min(deal, kSlots)) << "deal " << deal;
        EXPECT_EQ(scene.hand->previousIndex, 0);
        // Three in a row are free; from then on throw-backs raise the count further.
        if (deal <= 3)
            EXPECT_EQ(scene.hand->repeatedCount, deal - 1) << "deal " << deal;
        else
            EXPECT_GE(scene.hand->repeatedCount, deal - 1) << "deal " << deal;
    }
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(scene.KindIn(i), kinds.bull);
    EXPECT_EQ(LinesWith(log(), kRunLine), 1);
}

TEST_F(Hand, AThrowBackThatLandsOnAnotherKindLogsTheRaisedRun) {
    StopDealing();
    scene.hand->base_animal_types = {kinds.sheep, kinds.bull};
    int otherKind = 0, sameKind = 0;
    for (int trial = 0; trial < 60; ++trial) {
        scene.hand->EmptyAllSlots();
        scene.hand->previousIndex = 0;
        scene.hand->repeatedCount = 3;
        log().ClearCapture();
        scene.hand->TrySpawnNewAnimal();
        ASSERT_EQ(FullCards(scene), 1);
        KindPtr dealt;
        for (int i = 0; i < kSlots; ++i)
            if (scene.KindIn(i)) dealt = scene.KindIn(i);
        if (dealt == kinds.bull) {
            ++otherKind;
            const auto lines = log().Lines();
            ASSERT_EQ(lines.size(), 1u);
            const std::string text = lines[0].text;
            const int run = std::stoi(text.substr(std::string("You would've gotten ").size()));
            EXPECT_GE(run, 3) << text;
            EXPECT_EQ(scene.hand->repeatedCount, 0);
            EXPECT_EQ(scene.hand->previousIndex, 1);
        } else {
            ++sameKind;
            EXPECT_EQ(LinesWith(log(), kRunLine), 0);
            EXPECT_GE(scene.hand->repeatedCount, 4);
        }
    }
    EXPECT_GT(otherKind, 0);
    EXPECT_GT(sameKind, 0);
}

TEST_F(Hand, MissingBaseKindsLogAnErrorAndDealNothing) {
    StopDealing();
    scene.hand->base_animal_types.clear();
    scene.hand->TrySpawnNewAnimal();
    EXPECT_TRUE(log().Contains("base_animal_types list is null or empty.", engine::LogLevel::Error));
    EXPECT_EQ(FullCards(scene), 0);
    scene.hand->SpawnNewAnimal(7);  // outside the list
    EXPECT_EQ(FullCards(scene), 0);
}

TEST_F(Hand, ADealtCardShowsItsKindAndResetsTheSharedLevel) {
    StopDealing();
    kinds.cow->level = 3;
    scene.hand->SpawnNewAnimal(3);  // the cow
    scene.hand->SpawnNewAnimal(kinds.sheep);
    int cowSlot = -1, sheepSlot = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (scene.KindIn(i) == kinds.cow) cowSlot = i;
        if (scene.KindIn(i) == kinds.sheep) sheepSlot = i;
    }
    ASSERT_GE(cowSlot, 0);
    ASSERT_GE(sheepSlot, 0);
    EXPECT_EQ(kinds.cow->level, 1);

    InventoryItem& cow = scene.Card(cowSlot);
    EXPECT_EQ(cow.image_item->color, Color::clear()) << "a skeleton kind hides the picture";
    EXPECT_TRUE(cow.skeleton->node().activeSelf());
    EXPECT_EQ(cow.skeleton->skeletonDataAsset, kinds.cow->skeletonData);
    EXPECT_EQ(cow.skeleton->startingAnimation, "idle");
    EXPECT_EQ(cow.skeleton->node().transform.localScale, kinds.cow->skeletonUIScale);
    EXPECT_EQ(cow.skeleton->node().transform.localPosition, kinds.cow->skeletonUIOffset);
    EXPECT_EQ(cow.image_stat_icon->sprite, "defence");
    EXPECT_EQ(cow.stat_tmp->text, "5");

    InventoryItem& sheep = scene.Card(sheepSlot);
    EXPECT_EQ(sheep.image_item->color, Color::white());
    EXPECT_EQ(sheep.image_item->sprite, "icon-Sheep");
    EXPECT_FALSE(sheep.skeleton->node().activeSelf());
    EXPECT_EQ(sheep.image_stat_icon->sprite, "attack");
    EXPECT_EQ(sheep.stat_tmp->text, "3");

    // A second deal of the cow resets the level both cards share.
    kinds.cow->level = 4;
    scene.hand->SpawnNewAnimal(kinds.cow);
    EXPECT_EQ(cow.animal_type->Level(), 1);

    // The appear animation grows the card from nothing to its resting 0.85.
    engine.Step();
    EXPECT_LT(sheep.transform().localScale.x, 0.5f);
    engine.RunForSeconds(1.1);
    EXPECT_NEAR(sheep.transform().localScale.x, 0.85f, 1e-4);

    scene.hand->EmptyAllSlots();
    EXPECT_EQ(FullCards(scene), 0);
    EXPECT_EQ(sheep.image_item->color, Color::clear());
    EXPECT_FALSE(sheep.image_stat_icon->node().activeSelf());
}

TEST_F(Hand, DragMergesIntoTheTargetWithAFlightAndTheMergeSound) {
    StopDealing();
    Put(0, kinds.sheep);
    Put(1, kinds.sheep);
    DragToSlot(0, 1);
    EXPECT_EQ(scene.KindIn(1), kinds.flock);
    EXPECT_EQ(scene.KindIn(0), nullptr);
    EXPECT_EQ(scene.Playing(scene.mergeSfx), 1);
    EXPECT_EQ(scene.Playing(scene.errorSfx), 0);
    // The card is back in its slot, its slot selected, every slot white.
    EXPECT_EQ(scene.Card(0).transform().parent(), &scene.slots[0]->node());
    EXPECT_EQ(scene.Card(0).transform().localPosition, Vector3::zero());
    EXPECT_TRUE(scene.slots[0]->selected);
    EXPECT_EQ(scene.hand->selected_slot, scene.slots[0]);
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(scene.slots[i]->image->color, Color::white()) << i;
    // A copy of the moving card flies to the target and goes after 0.3 s.
    EXPECT_EQ(engine.FindAll<InventoryItem>().size(), static_cast<size_t>(kSlots + 1));
    engine.RunForSeconds(0.35);
    EXPECT_EQ(engine.FindAll<InventoryItem>().size(), static_cast<size_t>(kSlots));

    // After the drag, a tap on another slot merges the card of the still selected slot.
    Put(0, kinds.sheep);
    Put(2, kinds.sheep);
    TapSlot(2);
    EXPECT_EQ(scene.KindIn(2), kinds.flock);
    EXPECT_EQ(scene.KindIn(0), nullptr);
    EXPECT_EQ(scene.hand->selected_slot, nullptr);
}

TEST_F(Hand, TwoTapsMergeTheFirstCardIntoTheSecondAndTheSecondDecides) {
    StopDealing();
    Put(0, kinds.sheep);
    Put(1, kinds.capybara);
    TapSlot(0);
    EXPECT_TRUE(scene.slots[0]->selected);
    EXPECT_EQ(scene.slots[0]->image->color, MatchScene::kSelected);
    TapSlot(1);  // the sheep into the capybara: the capybara lists the sheep
    EXPECT_EQ(scene.KindIn(1)->Name(), "Cotton Ball of Sheeps");
    EXPECT_EQ(scene.KindIn(0), nullptr);
    EXPECT_FALSE(scene.slots[0]->selected);
    EXPECT_EQ(scene.slots[0]->image->color, MatchScene::kNotSelected);
    EXPECT_EQ(scene.hand->selected_slot, nullptr);

    // Tapping one slot twice deselects it; an empty slot can be selected too.
    TapSlot(4);
    EXPECT_TRUE(scene.slots[4]->selected);
    TapSlot(4);
    EXPECT_FALSE(scene.slots[4]->selected);
    EXPECT_EQ(scene.hand->selected_slot, nullptr);
    EXPECT_EQ(LinesWith(log(), "Triggered"), 4);
}

TEST_F(Hand, RefusedMergesMovesAndDropsOnTheOwnSlot) {
    struct Case {
        KindPtr moving, target;
        int to;  // slot the card is dropped on
        KindPtr expectFrom, expectTo;
        int errorSounds;
        const char* why;
    };
    const Case cases[] = {
        {kinds.cow, kinds.bull, 1, kinds.cow, kinds.bull, 1, "the bull lists no recipe with the cow"},
        {kinds.bull, kinds.cow, 1, nullptr, kinds.dairy, 0, "the cow lists the bull"},
        {kinds.sheep, nullptr, 1, nullptr, kinds.sheep, 0, "onto an empty slot: a move"},
        {kinds.sheep, kinds.bull, 0, kinds.sheep, kinds.bull, 0, "onto its own slot: nothing"},
    };
    for (const auto& c : cases) {
        HandWorld w;
        w.StopDealing();
        w.Put(0, c.moving);
        w.Put(1, c.target);
        w.DragToSlot(0, c.to);
        EXPECT_EQ(w.scene.KindIn(0), c.expectFrom) << c.why;
        EXPECT_EQ(w.scene.KindIn(1), c.expectTo) << c.why;
        EXPECT_EQ(w.scene.Playing(w.scene.errorSfx), c.errorSounds) << c.why;
        EXPECT_EQ(w.scene.Playing(w.scene.mergeSfx), c.expectTo == kinds.dairy ? 1 : 0) << c.why;
        EXPECT_EQ(w.scene.Card(0).transform().parent(), &w.scene.slots[0]->node()) << c.why;
    }
}

TEST_F(Hand, SlotsAreTintedByWhetherTheDraggedCardMergesIntoThem) {
    StopDealing();
    Put(0, kinds.bull);
    Put(1, kinds.cow);    // lists the bull: green
    Put(2, kinds.sheep);  // does not: red
    Press(0);
    MoveTo(SlotOnScreen(0), ScreenOf({0, -4, 0}));
    EXPECT_EQ(scene.slots[0]->image->color, Color::white()) << "the dragged card's own slot";
    EXPECT_EQ(scene.slots[1]->image->color, Color(0, 1, 0, 1));
    EXPECT_EQ(scene.slots[2]->image->color, Color(1, 0, 0, 1));
    EXPECT_EQ(scene.slots[3]->image->color, Color::white()) << "an empty slot";
    // The card follows the pointer and stands above the other slots while it is dragged.
    EXPECT_EQ(scene.Card(0).transform().position(), Vector3(0, -4, 0));
    EXPECT_EQ(scene.Card(0).transform().parent(), &scene.slots[0]->node().transform.root());
    EXPECT_FALSE(scene.Card(0).image_item->raycastTarget);
    Release(SlotOnScreen(2));
    EXPECT_EQ(scene.Playing(scene.errorSfx), 1) << "dropped on the red slot";
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(scene.slots[i]->image->color, Color::white()) << i;
    EXPECT_TRUE(scene.Card(0).image_item->raycastTarget);
}

TEST_F(Hand, AnEmptyCardDoesNotFollowThePointerButItsSlotEndsSelected) {
    StopDealing();
    const Vector3 home = scene.Card(3).transform().position();
    Press(3);
    MoveTo(SlotOnScreen(3), ScreenOf({0, -4, 0}));
    EXPECT_EQ(scene.Card(3).transform().position(), home);
    Release(ScreenOf({0, -4, 0}));
    EXPECT_TRUE(scene.slots[3]->selected);
    EXPECT_FALSE(scene.preview->node().activeSelf());
    EXPECT_EQ(scene.Card(3).transform().parent(), &scene.slots[3]->node());
}

TEST_F(Hand, CottonBallLevelRule) {
    StopDealing();
    struct Case {
        KindPtr moving, target;
        int levelBefore;
        int copyLevel, copyHp, sharedAfter;
        const char* why;
    };
    // The ball kind has 8 hit points.
    const Case cases[] = {
        {kinds.flock, kinds.flock, 5, 5, 10, 5, "two level-2 inputs: the shared kind stays"},
        {kinds.sheep, kinds.flock, 5, 7, 12, 7, "one level-2 input: +2 and four more hit points"},
        {kinds.flock, kinds.sheep, 1, 3, 12, 3, "the level-2 input may be either card"},
        {kinds.capybara, kinds.sheep, 5, 6, 10, 6, "no level-2 input: +1"},
    };
    for (const auto& c : cases) {
        kinds.cotton->level = c.levelBefore;
        Put(0, c.moving);
        Put(1, c.target);
        TapSlot(0);
        TapSlot(1);
        const KindPtr ball = scene.KindIn(1);
        ASSERT_TRUE(ball) << c.why;
        EXPECT_NE(ball, kinds.cotton) << "a private copy: " << c.why;
        EXPECT_EQ(ball->EntityID(), kinds.cotton->EntityID()) << c.why;
        EXPECT_EQ(ball->Level(), c.copyLevel) << c.why;
        EXPECT_EQ(ball->Health(), c.copyHp) << c.why;
        EXPECT_EQ(scene.Card(1).stat_tmp->text, std::to_string(c.copyHp)) << c.why;
        EXPECT_EQ(kinds.cotton->Level(), c.sharedAfter) << c.why;
        EXPECT_EQ(kinds.cotton->Health(), 8) << "the shared kind's hit points never change: " << c.why;
        scene.hand->EmptyAllSlots();
    }

    // Two merges from level-1 inputs: copies at L + 1 and L + 2; the first keeps its level.
    kinds.cotton->level = 2;
    Put(0, kinds.capybara);
    Put(1, kinds.sheep);
    Put(2, kinds.capybara);
    Put(3, kinds.sheep);
    TapSlot(0);
    TapSlot(1);
    TapSlot(2);
    TapSlot(3);
    EXPECT_EQ(scene.KindIn(1)->Level(), 3);
    EXPECT_EQ(scene.KindIn(3)->Level(), 4);
    EXPECT_EQ(scene.KindIn(1)->Health(), 10);
    EXPECT_EQ(scene.KindIn(3)->Health(), 10);
    // A private copy merges and moves like the kind it came from, and moves with its card.
    DragToSlot(3, 5);
    EXPECT_EQ(scene.KindIn(5)->Level(), 4);
    EXPECT_EQ(scene.KindIn(5)->Health(), 10);
}

TEST(HandTutorial, MergesSetTheTutorialFlagsAndTheHandDealsNothingByItself) {
    SceneOptions options;
    options.tutorialMode = true;
    HandWorld w(options);
    w.engine.RunForSeconds(2);
    EXPECT_EQ(FullCards(w.scene), 0) << "the tutorial script starts the deals";
    TutorialPlayer& tutorial = *w.scene.tutorial;

    w.Put(0, w.kinds.sheep);
    w.Put(1, w.kinds.sheep);
    w.DragToSlot(0, 1);
    EXPECT_TRUE(tutorial.waitingForMerge);
    EXPECT_FALSE(tutorial.waitingForMergeTutorial) << "sheep and sheep";

    // The capybara and the sheep, either way round.
    for (bool sheepMoves : {true, false}) {
        tutorial.waitingForMergeTutorial = false;
        w.Put(2, sheepMoves ? w.kinds.sheep : w.kinds.capybara);
        w.Put(3, sheepMoves ? w.kinds.capybara : w.kinds.sheep);
        w.DragToSlot(2, 3);
        EXPECT_TRUE(tutorial.waitingForMergeTutorial) << "sheep moves: " << sheepMoves;
    }
}

}  // namespace
}  // namespace handtest
