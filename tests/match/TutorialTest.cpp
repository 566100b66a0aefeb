// The tutorial: the title's offer with its stored "Tutorial" flag (a real settings file), the
// script object outside tutorial mode, and the whole script on one copy hosting alone over
// MemoryTransport, played through the hand and the board as a player plays it: the merge (with
// the board closed), the deploy, the attack on the enemy base, the two scripted enemies and the
// final capybara-and-sheep merge.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MatchCopies.h"
#include "match/HealthUI.h"
#include "match/PlayerBase.h"
#include "match/TutorialManager.h"
#include "platform/net/Guards.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Prefs.h"
#include "screens/CrossSceneUIManager.h"
#include "screens/EndScreenManager.h"
#include "units/EntityBaseBehaviour.h"

namespace fs = std::filesystem;

namespace {

using handtest::KindPtr;
using handtest::MatchCopy;
using Stage = TutorialPlayer::TUTORIALSTAGE;

// Compared in full with the label of panel 6, so a change to the script's wording has to be
// repeated here.
constexpr const char* kFinalText = "You've mastered the basics. Take the time to try merging different animals!";

// --- the offer on the title screen -------------------------------------------------------------

struct Offer : ::testing::Test {
    // The process id keeps test processes running at the same time out of each other's files. The
    // folder must stay declared before the file path that is built from it.
    fs::path folder = fs::temp_directory_path() / ("pd-tutorial-offer-" + std::to_string(::getpid()));
    fs::path file = folder / "settings.json";

    // Clearing first matters because a run that ended early can leave a settings file behind under
    // a reused process id, and its flag would decide whether the offer shows.
    Offer() {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~Offer() override { fs::remove_all(folder); }

    // A title copy with the offer object, its settings read from the file; the offer has started.
    struct Title {
        engine::Engine engine{std::make_unique<engine::FixedClock>(1.0 / 60.0)};
        engine::Ref<engine::Node> offer;
        // The settings are opened before the offer node is created, since the offer decides from
        // the stored flag as it starts. The scope ends with the constructor, so a test that calls
        // into the copy later has to open its own.
        explicit Title(const fs::path& file) {
            engine.log().SetEcho(false);
            engine.prefs().Open(file);
            engine::Engine::Scope scope(engine);
            engine::Node& n = engine.CreateNode("TutorialOffer");
            n.AddComponent<TutorialManager>();
            offer = n;
            engine.RunFor(2);
        }
    };
    void Store(const std::string& json) { std::ofstream(file) << json; }
    // Reads through a fresh Prefs object, so it sees only what has reached the disk and not a
    // value still held by the title's copy. The default of -1 stands for no stored flag, which
    // keeps that case apart from a stored 0.
    int StoredTutorial() {
        engine::Log log;
        log.SetEcho(false);
        engine::Prefs prefs(log);
        prefs.Open(file);
        return prefs.GetInt("Tutorial", -1);
    }
};

TEST_F(Offer, ShownUnlessTheStoredFlagIsOne) {
    struct Case {
        const char* stored;
        bool shown;
    };
    // Only an exact 1 hides the offer. The row with 2 guards against a test for any nonzero value.
    const Case cases[] = {{nullptr, true}, {"{\"Tutorial\": 0}", true}, {"{\"Tutorial\": 2}", true}, {"{\"Tutorial\": 1}", false}};
    for (const Case& c : cases) {
        // Removing the file gives each row a clean start, and the row without a stored value
        // really runs with no file.
        fs::remove(file);
        if (c.stored) Store(c.stored);
        Title title(file);
        EXPECT_EQ(static_cast<bool>(title.offer), c.shown) << (c.stored ? c.stored : "nothing stored");
    }
}

TEST_F(Offer, DecliningStoresOneAtOnceAndRemovesTheOffer) {
    Title title(file);
    ASSERT_TRUE(title.offer);
    {
        engine::Engine::Scope scope(title.engine);
        title.offer->Get<TutorialManager>()->CancelTutorial();
    }
    // This read has to come before the Step. It shows that declining writes the file itself and
    // does not leave that to the end of the frame, while the offer node is only checked as gone
    // after the frame.
    EXPECT_EQ(StoredTutorial(), 1) << "written before the frame ends";
    title.engine.Step();
    EXPECT_FALSE(title.offer);
    Title next(file);
    EXPECT_FALSE(next.offer) << "never offered again";
}

// --- the script ----------------------------------------------------------------------------------

// A unit that changes nothing of the base rules.
class TutorialUnit : public EntityBaseBehaviour {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TutorialUnit>(*this); }
};

// Also the length the kind list is padded to, so that the next kind added gets this index as its
// entity id.
constexpr int kWolf = 15;
constexpr float kRaiseStart = 100;  // panels' starting world y

// The hand-and-board match scene of the hand tests with what the tutorial adds: the tutorial's
// canvas, seven panels each with a label, the background rectangle, the overlay with its settings
// panel, the health labels, the end screen, the two bases, and kinds enough for the script (Bull +
// Bull makes a Charging Bull; a Wolf at entity id 15), each deployed kind with a unit template.
// The copy's settings live in a real file.
class Tutorial : public handtest::MatchCopies {
protected:
    fs::path folder = fs::temp_directory_path() / ("pd-tutorial-" + std::to_string(::getpid()));
    KindPtr charging, wolf;
    engine::Ref<ui::CanvasGroup> canvas;
    std::vector<engine::Ref<ui::CanvasGroup>> panels;
    engine::Ref<ui::Rect> background;
    engine::Ref<engine::Node> settingsPanel;
    engine::Ref<HealthUI> health;

    // BuildTutorialParts reaches the scene through host, so the callback may only run once the
    // assignment to host is complete. Settings and kinds are put in place before StartHost, so the
    // match finds both, and no test body begins until the host has its own player object.
    void SetUp() override {
        handtest::SceneOptions options;
        options.tutorialMode = true;
        options.extra = [this](engine::Engine& e) { BuildTutorialParts(e); };
        host = std::make_unique<MatchCopy>("host", hostTransport, options);
        // Log output stays silent unless TUTORIAL_TEST_ECHO is set in the environment; any value
        // turns it on, even an empty one.
        host->engine.log().SetEcho(std::getenv("TUTORIAL_TEST_ECHO") != nullptr);
        fs::remove_all(folder);
        fs::create_directories(folder);
        host->engine.prefs().Open(folder / "settings.json");
        AddKinds();
        {
            auto s = host->Enter();
            host->manager->StartHost();
        }
        ASSERT_TRUE(StepUntil([&] { return host->HasOwnPlayer(); })) << "the host's own player object";
    }

    // The copy goes first, so nothing that holds the settings file is still alive when its folder
    // is deleted.
    void TearDown() override {
        host.reset();
        fs::remove_all(folder);
    }

    // What a new start of the game would read.
    int StoredTutorial() {
        engine::Log log;
        log.SetEcho(false);
        engine::Prefs prefs(log);
        prefs.Open(folder / "settings.json");
        return prefs.GetInt("Tutorial", -1);
    }

    // Extends the kinds the hand tests already provide. Ids are list positions again, so the order
    // of the additions counts.
    void AddKinds() {
        handtest::Kinds& kinds = host->kinds;
        auto add = [&kinds](const std::string& name, int hp, float speed) {
            auto k = std::make_shared<AnimalType>();
            k->name_animal = name;
            k->hp_animal = hp;
            k->speed_animal = speed;
            k->entityID = static_cast<int>(kinds.all.size());
            kinds.all.push_back(k);
            return k;
        };
        // Its 7 hit points are what the enemy base loses later: 50 - 7 = 43.
        charging = add("Charging Bull", 7, 8);
        while (kinds.all.size() < kWolf) add("Filler" + std::to_string(kinds.all.size()), 1, 1);
        // The fillers bring the list to exactly 15 entries, which gives the Wolf id 15. This holds
        // only while the list has no more than 15 entries before the loop; with more, the loop
        // adds nothing and the Wolf's id moves.
        wolf = add("Wolf", 3, 1);
        Recipe r;
        r.partner_type = kinds.bull;
        r.result_type = charging;
        kinds.bull->recipes_animal.push_back(r);
        kinds.sheep->speed_animal = 1;
        // Each template needs an asset number of its own: Sheep gets 601, Charging Bull 602 and
        // Wolf 603.
        uint32_t asset = 601;
        for (const KindPtr& kind : {kinds.sheep, charging, wolf}) {
            kind->prefabToSpawn = kind->name_animal;
            // The template is registered under the same name that prefabToSpawn holds, which is
            // how a kind leads to its unit. The builder captures the shared pointer by value
            // because it runs after this loop has ended.
            host->engine.RegisterTemplate({kind->name_animal, asset++, [kind](engine::Node& root) {
                                               root.AddComponent<net::Identity>();
                                               root.AddComponent<TutorialUnit>().animalData = kind;
                                               root.AddComponent<engine::BoxTrigger>().size = {0.5f, 0.5f};
                                           }});
        }
    }

    // Builds the parts and hands them to the script, the overlay and the end screen through their
    // fields. The starting values are chosen so that the tests can tell a change made by the
    // script from the initial state.
    void BuildTutorialParts(engine::Engine& e) {
        TutorialPlayer& script = *host->scene.tutorial;
        host->scene.referee->timeBeforeLifeLost = 120;  // no health drain while the script runs
        engine::Node& overlayNode = e.CreateNode("Overlay");
        overlayNode.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, 10);
        auto& overlay = overlayNode.AddComponent<CrossSceneUIManager>();
        settingsPanel = e.CreateNode("Settings", &overlayNode);
        overlay.settings = settingsPanel;

        engine::Node& main = e.CreateNode("TutorialCanvas", &overlayNode);
        canvas = main.AddComponent<ui::CanvasGroup>();
        canvas->SetAlpha(0);
        panels.clear();
        // Index i is panel ci, and the script receives the panels in this order. All start
        // transparent at y 100, so a later alpha of 1 or a higher y is the script's doing. The
        // label sits two levels down, under a Frame node, and must be searched for among the
        // descendants.
        for (int i = 0; i < 7; ++i) {
            engine::Node& panel = e.CreateNode("c" + std::to_string(i), &main);
            panel.transform.localPosition = {0, kRaiseStart, 0};
            auto& group = panel.AddComponent<ui::CanvasGroup>();
            group.SetAlpha(0);
            engine::Node& frame = e.CreateNode("Frame", &panel);
            e.CreateNode("Text", &frame).AddComponent<ui::Label>("panel " + std::to_string(i));
            panels.push_back(group);
        }
        engine::Node& back = e.CreateNode("Background", &main);
        // The height of 600 is the resting size. The test follows it to 450 for the merge, back to
        // 600, then to 300 for the deploy.
        background = back.AddComponent<ui::Rect>(Vector2{1080, 600});
        // The background has a group of its own, so it can fade out while the panels beside it
        // stay visible.
        back.AddComponent<ui::CanvasGroup>();

        script.canvas = canvas;
        script.firstTutorialCanvases = panels;
        script.background = background;

        engine::Node& hud = e.CreateNode("HUD");
        auto& hudGroup = hud.AddComponent<ui::CanvasGroup>();
        health = hud.AddComponent<HealthUI>();
        // The placeholder differs from any health number, so reading 50 or 20 later proves that
        // the display was updated.
        health->playerHealth = e.CreateNode("PlayerHealth", &hud).AddComponent<ui::Label>("--");
        health->enemyHealth = e.CreateNode("EnemyHealth", &hud).AddComponent<ui::Label>("--");
        auto& end = e.CreateNode("EndScreen").AddComponent<EndScreenManager>();
        end.HUD = hudGroup;
        // Returns the group and not the node, because the end screen's fields take groups. Both
        // screens start inactive as well as transparent.
        auto screen = [&e](const char* name) -> ui::CanvasGroup& {
            engine::Node& n = e.CreateNode(name);
            auto& group = n.AddComponent<ui::CanvasGroup>();
            group.SetAlpha(0);
            n.SetActive(false);
            return group;
        };
        end.winScreen = screen("WinScreen");
        end.loseScreen = screen("LoseScreen");
        // The trigger is 1.5 high around y 6.75 or -6.75, so each base covers the strip from 6 to
        // 7.5 at its end. Direction 1 is the player's side and -1 the enemy's, the same values
        // Units filters by.
        auto base = [&e](const char* name, float y, int direction) {
            engine::Node& n = e.CreateNode(name);
            n.transform.localPosition = {0, y, 0};
            n.AddComponent<engine::BoxTrigger>().size = {7.5f, 1.5f};
            n.AddComponent<PlayerBase>().direction = direction;
        };
        base("HostBase", -6.75f, 1);
        base("EnemyBase", 6.75f, -1);
    }

    TutorialPlayer& Script() { return *host->scene.tutorial; }
    GameManager& Referee() { return *host->scene.referee; }
    // The frame limit turns a script that got stuck into a failed assertion instead of an endless
    // loop.
    bool Step(const std::function<bool()>& done, int maxFrames = 1200) { return StepUntil(done, maxFrames); }
    // Compares the shared kind object, not its name, and returns the slots in ascending order. The
    // answer is a snapshot: deploying or merging a card makes it stale, so callers ask again after
    // each drag.
    std::vector<int> SlotsHolding(const KindPtr& kind) {
        std::vector<int> found;
        for (int i = 0; i < handtest::kSlots; ++i)
            if (host->scene.KindIn(i) == kind) found.push_back(i);
        return found;
    }
    int Cards() {
        int n = 0;
        for (int i = 0; i < handtest::kSlots; ++i) n += host->scene.KindIn(i) != nullptr;
        return n;
    }
    // A destroyed unit can still be found until its removal is complete. Leaving those out makes
    // an empty result mean that no live unit of that side remains.
    std::vector<EntityBaseBehaviour*> Units(int direction) {
        std::vector<EntityBaseBehaviour*> found;
        for (EntityBaseBehaviour* unit : host->engine.FindAll<EntityBaseBehaviour>())
            if (unit->GetDirection() == direction && !unit->node().IsDestroying()) found.push_back(unit);
        return found;
    }
    // A player's drag of one card onto another slot.
    void DragToSlot(int from, int to) {
        // Press, four quarter-way moves and release each get a frame of their own, six in all, so
        // the event system handles them as separate frames of input. Positions are worked out
        // again for each event, in case the slots move meanwhile.
        auto s = host->Enter();
        auto screen = [&](int slot) {
            const Vector3 v = host->engine.MainCamera()->WorldToScreenPoint(host->scene.slots[slot]->transform().position());
            return Vector2{v.x, v.y};
        };
        auto& events = ui::EventSystem::Current();
        events.PointerDown(screen(from));
        host->engine.Step();
        for (int i = 1; i <= 4; ++i) {
            events.PointerMove(Vector2::Lerp(screen(from), screen(to), static_cast<float>(i) / 4));
            host->engine.Step();
        }
        events.PointerUp(screen(to));
        host->engine.Step();
    }
    void DragToBoard(int slot, Vector3 at) { host->DragToBoard(slot, at, nullptr); }
    float PanelY(int i) { return panels[static_cast<size_t>(i)]->transform().position().y; }
    float Alpha(int i) { return panels[static_cast<size_t>(i)]->alpha(); }
};

TEST_F(Tutorial, TheScriptRunsFromTheMergeToTheFinalTestOnALoneHost) {
    // The start: the enemy's health is the tutorial's, on both displays.
    ASSERT_TRUE(Step([&] { return Script().init && health->enemyHealth->text == "50"; }));
    EXPECT_EQ(Referee().playerTwoHealth, 50);
    EXPECT_EQ(health->playerHealth->text, "20");
    EXPECT_FALSE(settingsPanel->activeSelf()) << "every fade hides the settings panel";
    ASSERT_TRUE(Step([&] { return Alpha(0) >= 1; })) << "c0 fades in";
    EXPECT_TRUE(panels[0]->blocksRaycasts);

    // The merge: two Bulls arrive; the board refuses them until they are merged.
    ASSERT_TRUE(Step([&] { return SlotsHolding(host->kinds.bull).size() == 2; })) << "two Bulls dealt";
    // From here the script sits in its merge stage until a merge is reported, so the refused
    // deploy can be tried without a race against the script.
    EXPECT_EQ(Script().stage, Stage::MERGE);
    EXPECT_FLOAT_EQ(background->size.y, 450);
    EXPECT_EQ(Alpha(0), 0);
    EXPECT_EQ(Alpha(1), 1);
    std::vector<int> bulls = SlotsHolding(host->kinds.bull);
    DragToBoard(bulls[0], {-1.5f, -3.75f, 0});
    StepBoth(3);
    EXPECT_TRUE(host->engine.log().Contains("Attempted to deploy unit during the Merge tutorial.", engine::LogLevel::Warning));
    EXPECT_EQ(SlotsHolding(host->kinds.bull).size(), 2u) << "the card stays in the hand";
    EXPECT_TRUE(Units(1).empty());
    DragToSlot(bulls[0], bulls[1]);
    // Despite its name the flag is false while the script waits and turns true once the merge has
    // happened. The deploy, attack and final merge flags work the same way. It is checked right
    // after the drag, with no further waiting.
    EXPECT_TRUE(Script().waitingForMerge);
    ASSERT_EQ(SlotsHolding(charging).size(), 1u);
    ASSERT_TRUE(Step([&] { return Script().stage == Stage::START; }));
    EXPECT_FLOAT_EQ(background->size.y, 600);

    // The deploy: only after the deploy panel has risen by 150.
    ASSERT_TRUE(Step([&] { return Alpha(3) >= 1; })) << "c3 fades in";
    // The panel is visible before the script accepts a deploy. The card is dragged only after the
    // stage has changed and the background has shrunk to 300.
    EXPECT_FALSE(Script().waitingForDeploy);
    ASSERT_TRUE(Step([&] { return Script().stage == Stage::DEPLOY; }));
    // The panel moves in steps and stops at the first position past its target, so from 100 it
    // ends at 250 or slightly above, never at a fixed value.
    EXPECT_GE(PanelY(3), kRaiseStart + 150);
    EXPECT_LT(PanelY(3), kRaiseStart + 150 + 20) << "the last step passes the target only a little";
    ASSERT_TRUE(Step([&] { return background->size.y == 300; }));
    DragToBoard(SlotsHolding(charging)[0], {-1.5f, -3.75f, 0});
    EXPECT_TRUE(Script().waitingForDeploy);
    ASSERT_TRUE(Step([&] { return Units(1).size() == 1; })) << "the Charging Bull is on the board";

    // The attack: the tutorial steps aside until the bull reaches the enemy base.
    ASSERT_TRUE(Step([&] { return Script().stage == Stage::START && canvas->alpha() == 0; }));
    ASSERT_TRUE(Step([&] { return Script().waitingForAttack; })) << "the bull reaches the enemy base";
    // The bull takes its 7 hit points from the tutorial's 50. With the usual 20 the value would be
    // 13, so this also shows that the raised health was still in force.
    EXPECT_EQ(Referee().playerTwoHealth, 43);
    EXPECT_FALSE(Referee().hasEnded);
    ASSERT_TRUE(Step([&] { return Alpha(4) >= 1; })) << "c4 after a second";
    EXPECT_EQ(canvas->alpha(), 1);

    // The fight: two Wolves walk down; three Sheep arrive to stop them.
    ASSERT_TRUE(Step([&] { return Units(-1).size() == 2; })) << "the two scripted enemies";
    for (EntityBaseBehaviour* enemy : Units(-1)) {
        EXPECT_EQ(enemy->GetData(), wolf);
        EXPECT_GT(enemy->transform().position().y, 0) << "in the enemy half";
    }
    ASSERT_TRUE(Step([&] { return SlotsHolding(host->kinds.sheep).size() == 3; }));
    // The first Sheep leaves its slot when deployed, so the same lookup then finds the next one.
    // The two go to different columns, and the third stays in the hand.
    DragToBoard(SlotsHolding(host->kinds.sheep)[0], {-1.5f, -0.75f, 0});
    DragToBoard(SlotsHolding(host->kinds.sheep)[0], {1.5f, -0.75f, 0});
    ASSERT_TRUE(Step([&] { return Units(-1).empty(); })) << "both Wolves fall to the Sheep";
    EXPECT_EQ(Referee().playerOneHealth, 20) << "no Wolf reached the player's base";
    EXPECT_GE(PanelY(5), kRaiseStart + 300);
    EXPECT_EQ(background->node().Get<ui::CanvasGroup>()->alpha(), 0);

    // The free phase: the hand deals every 3 s; a merge of other kinds is not the test.
    ASSERT_TRUE(Step([&] { return Alpha(6) >= 1; }));
    // The unused Sheep would satisfy the card count at once. With every slot emptied, a card can
    // only appear if the hand has dealt it.
    for (int i = 0; i < handtest::kSlots; ++i) host->scene.Card(i).InitialiseItem(nullptr);
    ASSERT_TRUE(Step([&] { return Cards() > 0; }, 200))
        << "the hand deals by itself again";
    // Cleared again because the card just dealt may be in any slot, including the four set by hand
    // below.
    for (int i = 0; i < handtest::kSlots; ++i) host->scene.Card(i).InitialiseItem(nullptr);
    host->scene.Card(0).InitialiseItem(host->kinds.sheep);
    host->scene.Card(1).InitialiseItem(host->kinds.sheep);
    DragToSlot(0, 1);
    // The first merge has to be the wrong one. Once the right pair has set the flag, a wrong pair
    // could no longer be told apart.
    EXPECT_FALSE(Script().waitingForMergeTutorial) << "Sheep with Sheep";
    host->scene.Card(2).InitialiseItem(host->kinds.capybara);
    host->scene.Card(3).InitialiseItem(host->kinds.sheep);
    DragToSlot(2, 3);
    EXPECT_TRUE(Script().waitingForMergeTutorial) << "Capybara onto Sheep";
    ASSERT_TRUE(Step([&] {
        return panels[6]->node().FindInChildren<ui::Label>(true)->text == kFinalText;
    }));
    ASSERT_TRUE(Step([&] { return Alpha(6) <= 0; })) << "c6 fades out two seconds later";
    EXPECT_EQ(Script().stage, Stage::START);
    EXPECT_FALSE(Referee().hasEnded) << "the match goes on by the usual rules";
    StepBoth(120);
    // All the steps are done by now, yet the file still holds no flag. Leaving at this point means
    // the offer is shown again on the next start.
    EXPECT_EQ(StoredTutorial(), -1) << "only the end of the tutorial match stores the flag";

    // The match ends (here by the player's forfeit); its end sequence ends the tutorial.
    {
        auto s = host->Enter();
        PlayerController::localPlayer.Get()->SendCommand<&PlayerController::Forfeit>();
    }
    ASSERT_TRUE(Step([&] { return StoredTutorial() == 1; }, 600)) << "finishing stores 1";
    // The order matters: the flag is on disk while the match scene is still active, so it does not
    // depend on the scene change. The way back then leads to the title, not to the lobby.
    EXPECT_EQ(host->engine.ActiveSceneName(), "Game") << "stored before the way back";
    ASSERT_TRUE(Step([&] { return host->engine.ActiveSceneName() == "Title"; }, 200));
    // ServerActive answers for the copy that is currently entered, so the host's scope has to be
    // open for the check.
    auto s = host->Enter();
    EXPECT_FALSE(net::ServerActive()) << "the tutorial's host is stopped";
}

// The completion calls are remembered even when the script has not reached the matching wait.
// Otherwise an action done early would leave it waiting for something that never comes again.
TEST_F(Tutorial, ActionsDoneBeforeTheScriptAsksForThemCountWhenItGetsThere) {
    ASSERT_TRUE(Step([&] { return Script().init; }));
    {
        auto s = host->Enter();
        Script().MergeTutorialComplete();
        Script().TakeDamageTutorialComplete();
    }
    // Merge done early: the script passes its merge wait at once, deals its two Bulls and goes on.
    ASSERT_TRUE(Step([&] { return Script().stage == Stage::DEPLOY; }));
    // Both Bulls are still separate because the merge was only reported, never made. The plain
    // Bull deployed next is enough for the deploy step, which does not insist on a Charging Bull.
    EXPECT_EQ(SlotsHolding(host->kinds.bull).size(), 2u);
    DragToBoard(SlotsHolding(host->kinds.bull)[0], {1.5f, -3.75f, 0});
    // The attack was counted already: c4 follows the deploy without any unit reaching the base.
    ASSERT_TRUE(Step([&] { return Alpha(4) >= 1; }, 300));
    // Still the full 50, so the attack step passed on the early report alone and not through a hit
    // on the base.
    EXPECT_EQ(Referee().playerTwoHealth, 50);
}

TEST_F(Tutorial, TheLastMergeTestTakesCapybaraAndSheepInEitherOrderOnly) {
    struct Case {
        KindPtr a, b;
        bool counts;
    };
    const handtest::Kinds& k = host->kinds;
    const Case cases[] = {{k.capybara, k.sheep, true}, {k.sheep, k.capybara, true}, {k.sheep, k.sheep, false},
                          {k.capybara, k.capybara, false}, {k.cow, k.sheep, false}};
    for (const Case& c : cases) {
        // A counted pair leaves the flag set, so without this reset the rows that expect false
        // would see the result of an earlier one.
        Script().waitingForMergeTutorial = false;
        Script().MergeAnimalsTutorialComplete(*c.a, *c.b);
        EXPECT_EQ(Script().waitingForMergeTutorial, c.counts) << c.a->Name() << " with " << c.b->Name();
    }
}

TEST(TutorialOutsideTutorialMode, TheScriptObjectRemovesItselfAtOnce) {
    handtest::HandWorld world;  // a normal match
    EXPECT_TRUE(world.log().Contains("Not tutorial! Destroying now", engine::LogLevel::Info));
    // The reference turns empty when its object is destroyed, so this checks the removal itself
    // and not just the log message above.
    EXPECT_FALSE(world.scene.tutorial);
    world.engine.RunFor(120);
    EXPECT_FALSE(world.log().Contains("Attempted to deploy unit during the Merge tutorial."));
}

}  // namespace
