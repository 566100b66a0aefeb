// The board: cells and the flipped view, the preview under a dragged card, and which drops
// become spawn commands to the host (on the host's copy and on the joining copy).
#include <gtest/gtest.h>

#include "HandFixture.h"
#include "MatchCopies.h"

namespace handtest {
namespace {

TEST(BoardGeometry, CellsCentresAndTheFlippedView) {
    HandWorld w;
    GridManager& board = *w.scene.board;
    board.Xboundary = {-3, 4.5f};
    const struct {
        Vector3 at;
        Vector2Int cell;
    } cells[] = {
        {{-1.0f, -5.0f, 7}, {1, 0}},
        {{-3.0f, -6.0f, 0}, {0, 0}},
        {{-3.5f, -6.5f, 0}, {-1, -1}},  // off the board: nothing is clamped
        {{4.49f, 5.99f, 0}, {4, 7}},
        {{4.5f, 6.0f, 0}, {5, 8}},
    };
    for (const auto& c : cells) EXPECT_EQ(board.GetGridCoordinate(c.at), c.cell) << fmt::format("{}", c.at);
    EXPECT_EQ(board.GetCellCentre({1, 0}), Vector3(-0.75f, -5.25f, 0));
    EXPECT_EQ(board.FlippedY(2.0f), -2.0f);
    EXPECT_EQ(board.FlippedY(board.FlippedY(-5.25f)), -5.25f);
    EXPECT_EQ(board.FlippedRow(1), 6);
    EXPECT_EQ(board.FlippedRow(6), 1);
}

struct Board : ::testing::Test, HandWorld {
    Board() { StopDealing(); }
    void DragTo(Vector3 world) {
        Press(0);
        MoveTo(SlotOnScreen(0), ScreenOf(world));
    }
};

TEST_F(Board, PreviewStandsOnAFreeCellOfTheOwnHalfInPlaceOfTheCard) {
    Put(0, kinds.cow);
    scene.board->coveredGrids = {{2, 1}};
    engine::Node& preview = scene.preview->node();
    InventoryItem& card = scene.Card(0);
    engine::WorldSkeleton& skeleton = *preview.FindChild("PreviewSkeleton")->Get<engine::WorldSkeleton>();
    engine::WorldSprite& sprite = *preview.Get<engine::WorldSprite>();

    EXPECT_FALSE(preview.activeSelf()) << "hidden until a card is over the board";
    DragTo({-1.0f, -5.0f, 0});
    EXPECT_TRUE(preview.activeSelf());
    EXPECT_EQ(preview.transform.position(), Vector3(-1.5f, -5.25f, 0)) << "the cell centre";
    EXPECT_EQ(card.canvasGroup->alpha(), 0);
    EXPECT_TRUE(skeleton.node().activeSelf());
    EXPECT_FALSE(sprite.enabled);
    EXPECT_EQ(skeleton.skeletonDataAsset, kinds.cow->skeletonData);
    EXPECT_EQ(skeleton.startingAnimation, "idle");
    EXPECT_EQ(skeleton.node().transform.localScale, Vector3(0.6f, 0.75f, 1.5f)) << "cell size times the kind's scale";
    EXPECT_EQ(skeleton.node().transform.localPosition, kinds.cow->skeletonOffset);
    EXPECT_EQ(preview.transform.localScale, Vector3::one());

    const struct {
        Vector3 at;
        bool shown;
        const char* why;
    } moves[] = {
        {{0.2f, -4.0f, 0}, false, "a covered cell"},
        {{0.2f, -2.2f, 0}, true, "on to a free cell"},
        {{0.2f, 2.0f, 0}, false, "the enemy half"},
        {{-4.0f, -4.0f, 0}, false, "left of the board"},
    };
    Vector3 last = {-1.0f, -5.0f, 0};
    for (const auto& m : moves) {
        MoveTo(ScreenOf(last), ScreenOf(m.at), 1);
        last = m.at;
        EXPECT_EQ(preview.activeSelf(), m.shown) << m.why;
        EXPECT_EQ(card.canvasGroup->alpha(), m.shown ? 0 : 1) << m.why;
    }
    MoveTo(ScreenOf(last), ScreenOf({0.2f, -2.2f, 0}), 1);
    Release(ScreenOf({0.2f, -2.2f, 0}));
    EXPECT_FALSE(preview.activeSelf()) << "every drop hides the preview";
    EXPECT_EQ(card.canvasGroup->alpha(), 1);
    EXPECT_EQ(scene.KindIn(0), kinds.cow) << "no own player object yet: nothing is sent, the card stays";
}

TEST_F(Board, AKindWithoutSkeletonPreviewsWithItsCardPicture) {
    Put(0, kinds.sheep);
    DragTo({1.0f, -1.0f, 0});
    engine::Node& preview = scene.preview->node();
    ASSERT_TRUE(preview.activeSelf());
    EXPECT_TRUE(preview.Get<engine::WorldSprite>()->enabled);
    EXPECT_EQ(preview.Get<engine::WorldSprite>()->sprite, "icon-Sheep");
    EXPECT_FALSE(preview.FindChild("PreviewSkeleton")->activeSelf());
    EXPECT_EQ(preview.transform.position(), Vector3(1.5f, -0.75f, 0));
}

// Spawn lines of the host's referee: "entity, position, direction, level".
TEST_F(MatchCopies, OnlyAFreeCellOfTheOwnHalfBecomesASpawnCommand) {
    Start(false);
    const struct {
        Vector3 at;
        const char* spawnLine;  // null: refused
        const char* why;
    } cases[] = {
        {{-1.0f, -5.0f, 0}, "0, (-1.50, -5.25, 0.00), 1, 1", "inside the own half"},
        {{-1.0f, 0.0f, 0}, nullptr, "on the middle line"},
        {{-1.0f, -6.0f, 0}, nullptr, "on min y"},
        {{-3.75f, -5.0f, 0}, nullptr, "on min x"},
        {{3.75f, -5.0f, 0}, nullptr, "on max x"},
        {{-4.0f, -5.0f, 0}, nullptr, "left of the board"},
        {{1.0f, 3.0f, 0}, nullptr, "the enemy half"},
        {{2.0f, -2.0f, 0}, nullptr, "a covered cell"},
        {{3.5f, -0.1f, 0}, "0, (3.00, -0.75, 0.00), 1, 1", "just below the middle line"},
    };
    {
        auto s = host->Enter();
        host->scene.board->coveredGrids = {{3, 2}};
    }
    for (const auto& c : cases) {
        {
            auto s = host->Enter();
            host->scene.Card(0).InitialiseItem(host->kinds.sheep);
            host->engine.log().ClearCapture();
        }
        host->DragToBoard(0, c.at, {});
        StepBoth(5);
        auto s = host->Enter();
        const bool accepted = c.spawnLine != nullptr;
        EXPECT_EQ(host->scene.KindIn(0) == nullptr, accepted) << c.why;
        if (accepted) EXPECT_TRUE(host->Spawned(c.spawnLine)) << c.why;
        else EXPECT_FALSE(host->engine.log().Contains(", 1, 1", engine::LogLevel::Info)) << c.why;
    }
}

TEST_F(MatchCopies, TheJoiningCopyDropsInItsOwnViewAndTheHostSpawnsFlipped) {
    Start(true);
    {
        auto s = join->Enter();
        join->scene.Card(0).InitialiseItem(join->kinds.flock);
        join->scene.Card(1).InitialiseItem(join->kinds.bull);
    }
    auto stepHost = [&] { host->engine.Step(); };
    // The low half of the joining copy's view is its own: the host gets the point flipped.
    join->DragToBoard(0, {-1.0f, -5.0f, 0}, stepHost);
    ASSERT_TRUE(StepUntil([&] { return host->Spawned("1, (-1.50, 5.25, 0.00), -1, 2"); }));
    // Its view's upper half is the host's side and is refused before anything is sent.
    host->engine.log().ClearCapture();
    join->DragToBoard(1, {-1.0f, 3.0f, 0}, stepHost);
    StepBoth(10);
    EXPECT_FALSE(host->engine.log().Contains("3, (", engine::LogLevel::Info));
    auto s = join->Enter();
    EXPECT_EQ(join->scene.KindIn(0), nullptr);
    EXPECT_EQ(join->scene.KindIn(1), join->kinds.bull);
}

TEST_F(MatchCopies, TutorialStagesDecideTheDrop) {
    SceneOptions tutorial;
    tutorial.tutorialMode = true;
    Start(false, tutorial);
    using Stage = TutorialPlayer::TUTORIALSTAGE;
    const struct {
        Stage stage;
        bool deployed;
        bool waitingForDeploy;
    } cases[] = {{Stage::MERGE, false, false}, {Stage::START, true, false}, {Stage::DEPLOY, true, true}};
    for (const auto& c : cases) {
        {
            auto s = host->Enter();
            host->scene.tutorial->stage = c.stage;
            host->scene.tutorial->waitingForDeploy = false;
            host->scene.Card(0).InitialiseItem(host->kinds.sheep);
            host->engine.log().ClearCapture();
        }
        host->DragToBoard(0, {-1.0f, -5.0f, 0}, {});
        StepBoth(5);
        auto s = host->Enter();
        const int stage = static_cast<int>(c.stage);
        EXPECT_EQ(host->scene.KindIn(0) == nullptr, c.deployed) << "stage " << stage;
        EXPECT_EQ(host->Spawned("0, (-1.50, -5.25, 0.00), 1, 1"), c.deployed) << "stage " << stage;
        EXPECT_EQ(host->scene.tutorial->waitingForDeploy, c.waitingForDeploy) << "stage " << stage;
        EXPECT_EQ(host->engine.log().Contains("Attempted to deploy unit during the Merge tutorial.",
                                              engine::LogLevel::Warning),
                  c.stage == Stage::MERGE)
            << "stage " << stage;
    }
}

TEST_F(MatchCopies, ACardMergedByTheSameDragDeploysNothing) {
    Start(false);
    {
        auto s = host->Enter();
        host->scene.Card(0).InitialiseItem(host->kinds.sheep);
        host->scene.Card(1).InitialiseItem(host->kinds.sheep);
        host->engine.log().ClearCapture();
    }
    // Released over the other card: the slot takes the drop before the board sees the drag end.
    auto s = host->Enter();
    const Vector3 over = host->scene.slots[1]->transform().position();
    host->DragToBoard(0, over, {});
    StepBoth(5);
    EXPECT_EQ(host->scene.KindIn(1), host->kinds.flock);
    EXPECT_FALSE(host->engine.log().Contains(", 1, 1", engine::LogLevel::Info));
}

}  // namespace
}  // namespace handtest
