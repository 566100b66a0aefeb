// The authored scenes as a player meets them: the title's room controls, the lobby's labels, the
// tutorial offer, the settings panel in every scene and the codex.
#include <cmath>

#include "GameCopies.h"
#include "audio/AudioBgmManager.h"
#include "audio/AudioSfxManager.h"
#include "lobby/LobbyManager.h"
#include "match/TutorialPlayer.h"
#include "platform/engine/Prefs.h"
#include "platform/sound/SoundSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "screens/ArchiveEntry.h"
#include "screens/ArchiveManager.h"
#include "screens/HpToggle.h"
#include "screens/SettingsManager.h"

namespace e2e {
namespace {

// Runs two copies of the game in one process and plays them as users would: button handlers are
// invoked, a code is typed, cards are dragged, and labels, prefs, mixer values and end screens are
// read back. The helpers find nodes by path or fetch a copy's managers through In, because the
// managers' statics belong to the copy that is entered. Nothing moves by itself, so a test steps
// frames after an action, with both copies or with the host alone. Waits are bounded by a frame
// count, and a wait that runs out fails the test instead of hanging it.
class Scenes : public MemoryMatch {
protected:
    // A node of the copy's scene or its root object by path from a top-level node.
    static engine::Node& At(GameCopy& copy, const char* top, const char* path = "") {
        engine::Node* node = copy.engine.Find(top);
        EXPECT_NE(node, nullptr) << top;
        // An empty path, the default, yields the top node itself, as in At(*host, "TitleCanvas").
        if (*path) node = node->FindChild(path);
        EXPECT_NE(node, nullptr) << top << "/" << path;
        return *node;
    }
    // Runs the button's listeners directly, without a pointer or a hit test. It steps no frame, so
    // a result that needs one is checked after a StepBoth or a StepUntil.
    static void Click(GameCopy& copy, engine::Node& node) {
        // The scope has to last until Invoke returns, since the listeners read statics that must
        // resolve to this copy.
        auto s = copy.Enter();
        node.Get<ui::Button>()->onClick.Invoke();
    }
    static AudioBgmManager& Music(GameCopy& copy) {
        return *copy.In([] { return AudioBgmManager::m_instance.Get().get(); });
    }
    // Null while the copy has no root object, so the test that replaces the root checks the result
    // before using it.
    static TransportManager* Title(GameCopy& copy) {
        return copy.In([] { return TransportManager::instance.Get().get(); });
    }
    // Null until the lobby has been loaded, which is why the waits below test the pointer before
    // they read a label.
    static LobbyManager* Lobby(GameCopy& copy) {
        return copy.In([] { return LobbyManager::instance.Get().get(); });
    }
    // The panel hangs under the root object and not under a scene, so one path serves the title,
    // the lobby and the match. It is looked up on each call because a new root object brings a new
    // panel.
    static engine::Node& Settings(GameCopy& copy) {
        return At(copy, RootObject::kName, "CrossSceneUI/Settings");
    }
    // One button serves both ways out: it reads LEAVE in the lobby and FORFEIT in the match, and
    // it is inactive on the title.
    static ui::Button& SceneButton(GameCopy& copy) {
        return *Settings(copy).FindChild("ForfeitButton")->Get<ui::Button>();
    }
    static std::string SceneButtonLabel(GameCopy& copy) {
        return SceneButton(copy).node().FindInChildren<ui::Label>(true)->text;
    }
};

// Walks a whole round: host, join by a code typed in lower case, both ready, match, forfeit, and
// back to a lobby that stays put.
TEST_F(Scenes, ARoomCodeTypedInLowerCaseJoinsAndBothReadyStartTheMatch) {
    EXPECT_EQ(host->Scene(), "Title");
    EXPECT_EQ(join->Scene(), "Title");
    StartHost();
    // The join waits for the host's lobby and its code label, so that there is a room to enter.
    ASSERT_TRUE(StepUntil([&] { return Lobby(*host) && Lobby(*host)->serverCode; }));
    StartJoin("meadw");
    StepBoth();
    ASSERT_EQ(Title(*join)->joinDialogue->text(), "MEADW");
    // Each pressed ready once the lobby showed: both labels read ready on both copies.
    ASSERT_TRUE(StepUntil([&] {
        // The null check on the joining copy's lobby comes first, as the scene name alone does not
        // prove that its manager exists. Each copy's label for the other player is read, so both
        // ready states must have crossed the network.
        return join->Scene() == "Lobby" && Lobby(*join) &&
               Lobby(*join)->otherPlayerReadyStatus->text == "READY" &&
               Lobby(*host)->otherPlayerReadyStatus->text == "READY";
    }, 1200)) << join->LogText();
    for (GameCopy* copy : {host.get(), join.get()}) {
        EXPECT_EQ(Lobby(*copy)->localPlayerReadyStatus->text, "READY");
        EXPECT_EQ(Lobby(*copy)->readyButtonText->text, "CANCEL");
        EXPECT_TRUE(Lobby(*copy)->opponentDisplay->activeSelf());
    }
    EXPECT_EQ(Lobby(*host)->serverCode->text, "Room Code:\n");  // no relay, so no code
    WaitForMatch();
    // A failed ASSERT inside WaitForMatch leaves that function alone, so the test has to look for
    // the failure and return by itself.
    if (HasFatalFailure()) return;

    {
        // localPlayer must be the joining copy's, hence the scope. The braces close it before both
        // copies are stepped again.
        auto s = join->Enter();
        PlayerController::localPlayer->SendCommand<&PlayerController::Forfeit>();
    }
    // The flag tells a win from a loss: the joining player gave up, so the host's screen is the
    // winner's.
    ASSERT_TRUE(StepUntil([&] { return host->ShowsEndScreen(true) && join->ShowsEndScreen(false); }));
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Lobby" && join->Scene() == "Lobby"; }, 900));
    // The return stays in the lobby: nobody presses ready a second time.
    StepSeconds(5);
    EXPECT_EQ(host->Scene(), "Lobby");
    // FIGHT! is the button's text while its player is not ready; CANCEL would mean that ready had
    // been pressed again.
    EXPECT_EQ(Lobby(*join)->readyButtonText->text, "FIGHT!");
}

// Four letters are one short of a room code, so the join must be refused on the title before any
// scene change.
TEST_F(Scenes, ACodeOfTheWrongLengthStaysOnTheTitleWithAPopup) {
    StartJoin("MEAD");
    StepBoth(30);
    EXPECT_EQ(join->Scene(), "Title");
    CrossSceneUIManager* overlay = join->In([] { return CrossSceneUIManager::instance.Get().get(); });
    EXPECT_TRUE(overlay->popup->node().activeSelf());
    EXPECT_EQ(overlay->popupText->text, "Invalid room code!");
    // The field itself refuses a sixth unit.
    ui::InputField& field = *Title(*join)->joinDialogue;
    {
        auto s = join->Enter();
        // The field still holds MEAD from the failed join. Without clearing it, one more letter
        // would fill it and the text would be MEADA.
        field.SetText("");
        // Seven letters go in; the first five stay, turned to upper case.
        field.Type("abcdefg");
    }
    EXPECT_EQ(field.text(), "ABCDE");
}

// Takes the offer on the host and steps that copy alone, so the joining copy's title at the end
// shows that the tutorial needs no second player.
TEST_F(Scenes, TheTutorialOfferStartsAnOfflineMatchWithItsPanels) {
    Click(*host, At(*host, "TitleCanvas", "TutorialOffer/AcceptButton"));
    for (int i = 0; i < 900 && !host->InMatch(); ++i) host->engine.Step();
    ASSERT_TRUE(host->InMatch()) << host->Scene() << "\n" << host->LogText();
    EXPECT_TRUE(host->In([] { return TransportManager::InTutorial(); }));
    TutorialPlayer* tutorial = host->In([] { return TutorialPlayer::instance.Get().get(); });
    ASSERT_NE(tutorial, nullptr);
    // The count is asserted before the first canvas is read by index.
    ASSERT_EQ(tutorial->firstTutorialCanvases.size(), 7u);
    EXPECT_EQ(tutorial->enemyHealth, host->assets.data->match.tutorialEnemyHealth);
    EXPECT_EQ(tutorial->capybara, host->Kind("Capybara"));
    // The first panel fades in with its text; the avatar frames are gone.
    const engine::Ref<ui::CanvasGroup> c0 = tutorial->firstTutorialCanvases[0];
    // The reference is tested in each round because it turns false if the panel is destroyed, and
    // alpha must not be read then.
    for (int i = 0; i < 600 && c0 && c0->alpha() < 1; ++i) host->engine.Step();
    ASSERT_TRUE(c0);
    EXPECT_GE(c0->alpha(), 1.0f);
    EXPECT_EQ(c0->node().FindInChildren<ui::Label>(true)->text,
              host->assets.data->tutorial.firstTutorialCanvases[0].text);
    EXPECT_EQ(host->engine.Find("HUD")->FindChild("PlayerAvatarFrame"), nullptr);
    EXPECT_EQ(join->Scene(), "Title");  // the other copy never heard of it
}

// Guards the order of the tutorial script: the merged card must stay in the hand, and no unit may
// appear, until the stage is DEPLOY.
TEST_F(Scenes, TheTutorialsOneCardCannotBeDeployedBeforeTheDeployStage) {
    Click(*host, At(*host, "TitleCanvas", "TutorialOffer/AcceptButton"));
    ASSERT_TRUE(StepUntil([&] { return host->InMatch(); }, 900)) << host->LogText();
    TutorialPlayer* tutorial = host->In([] { return TutorialPlayer::instance.Get().get(); });
    ASSERT_NE(tutorial, nullptr);
    // Lists the slots that hold a card, in rising order. It reads the hand afresh on each call, so
    // it can serve as a wait condition.
    auto cardSlots = [&] {
        std::vector<int> slots;
        for (int i = 0; i < static_cast<int>(host->Hand()->inventoryslot.size()); ++i)
            if (host->KindIn(i)) slots.push_back(i);
        return slots;
    };
    ASSERT_TRUE(StepUntil([&] { return cardSlots().size() == 2; }, 900)) << "the two Bulls";
    LetCardsAppear();
    // Kept as a copy, because the merge empties one of the two slots and a new call would no
    // longer list both.
    const std::vector<int> bulls = cardSlots();
    DragCardToSlot(*host, bulls[0], bulls[1]);
    // The waitingFor flags turn true when the awaited step has happened: this one after the merge,
    // waitingForDeploy after the drop that deploys.
    ASSERT_TRUE(tutorial->waitingForMerge);
    // The merged card lies in the slot that was dropped on, not in the one the drag began in.
    const int card = bulls[1];
    EXPECT_EQ(host->KindIn(card), host->Kind("Charging Bull"));

    // From the merge until the deploy panel has risen, every try leaves the card in the hand.
    int tries = 0;
    // The loop has no step of its own; the script moves on during the frames that DropCard takes.
    // Forty tries bound it if the stage is not reached.
    for (int i = 0; i < 40 && tutorial->stage != TutorialPlayer::TUTORIALSTAGE::DEPLOY; ++i) {
        DropCard(*host, card, 2, 1);
        ++tries;
        ASSERT_EQ(host->KindIn(card), host->Kind("Charging Bull")) << "try " << tries;
        ASSERT_TRUE(host->Units().empty()) << "try " << tries;
    }
    ASSERT_EQ(tutorial->stage, TutorialPlayer::TUTORIALSTAGE::DEPLOY);
    // Without this check the test could pass with hardly a try, for instance if DEPLOY followed
    // the merge at once. At least six refused drops are needed.
    EXPECT_GT(tries, 5) << "the player tried all the while c2 and c3 showed";
    EXPECT_FALSE(tutorial->waitingForDeploy);

    // Then the drop deploys, and the script goes on to the attack and the fight.
    DropCard(*host, card, 2, 1);
    EXPECT_TRUE(tutorial->waitingForDeploy);
    ASSERT_TRUE(StepUntil([&] { return tutorial->waitingForAttack; }, 1200)) << "the bull reaches the enemy base";
    ASSERT_TRUE(StepUntil([&] { return cardSlots().size() == 3; }, 900)) << "three Sheep against the Wolves";
}

TEST_F(Scenes, DecliningTheTutorialRemovesTheOfferForGood) {
    Click(*host, At(*host, "TitleCanvas", "TutorialOffer/DeclineButton"));
    StepBoth();
    // FindChild is called on the canvas itself, because At would report the missing node as a
    // failure.
    EXPECT_EQ(At(*host, "TitleCanvas").FindChild("TutorialOffer"), nullptr);
    EXPECT_EQ(host->engine.prefs().GetInt("Tutorial"), 1);
}

// Follows one panel from the title into the lobby and the match, then reads a stored volume from
// the panel that the host has after the match.
TEST_F(Scenes, TheSettingsPanelKeepsVolumesAndFollowsTheScene) {
    StepBoth();
    // The title asks for the menu music, on the music group; the effects go to theirs.
    const engine::Mixer& mixer = engine::SoundSystem::Of(host->engine).mixer();
    EXPECT_EQ(Music(*host).audio_type_current, AUDIO_BGM_TYPE::MENU);
    for (const auto& source : Music(*host).audio_source)
        EXPECT_EQ(source->outputAudioMixerGroup, mixer.music());
    EXPECT_EQ(host->In([] { return AudioSfxManager::m_instance.Get().get(); })->output_group,
              mixer.effects());
    engine::Node& panel = Settings(*host);
    EXPECT_FALSE(panel.activeSelf());
    Click(*host, At(*host, RootObject::kName, "CrossSceneUI/SettingsButton"));
    EXPECT_TRUE(panel.activeSelf());
    StepBoth();
    EXPECT_FALSE(SceneButton(*host).node().activeSelf());  // nothing to leave on the title

    // Each slider sets its mixer parameter in decibels and stores its value.
    const struct {
        const char* slider;
        std::string_view key;
        float value;
        // The expected values are 20 * log10(value): 0.5 gives -6.0206 and 0.1 gives -20. Zero has
        // no logarithm, so silence is expected at -80.
        float decibels;
    } cases[] = {{"MasterVolume", SettingsManager::MasterVolumeKey, 0.5f, -6.0206f},
                 {"MusicVolume", SettingsManager::MusicVolumeKey, 0.1f, -20.0f},
                 {"SfxVolume", SettingsManager::SFXVolumeKey, 0.0f, -80.0f}};
    for (const auto& c : cases) {
        {
            auto s = host->Enter();
            panel.FindChild(c.slider)->Get<ui::Slider>()->SetValue(c.value);
        }
        // The same key names the mixer parameter and the stored pref. The result is empty if there
        // is no such parameter, so it is checked before it is read.
        const auto db = engine::SoundSystem::Of(host->engine).mixer().GetFloat(c.key);
        ASSERT_TRUE(db.has_value()) << c.slider;
        EXPECT_NEAR(*db, c.decibels, 1e-3f) << c.slider;
        // The fallback of -1 equals none of the slider values, so a volume that was not stored
        // fails here, even the 0 of the effects.
        EXPECT_FLOAT_EQ(host->engine.prefs().GetFloat(c.key, -1), c.value) << c.slider;
    }
    // The hit-point switch sets the flag the units read.
    {
        auto s = host->Enter();
        panel.FindChild("HpToggle")->Get<ui::Toggle>()->SetIsOn(true);
        // Read inside the scope, since the flag belongs to the copy that is entered.
        EXPECT_TRUE(HpToggle::showHp.Get());
    }
    Click(*host, *panel.FindChild("CloseButton"));
    EXPECT_FALSE(panel.activeSelf());

    StartHost();
    StartJoin(kRoomCode);
    ASSERT_TRUE(StepUntil([&] { return join->Scene() == "Lobby"; }));
    StepBoth();
    EXPECT_TRUE(SceneButton(*join).node().activeSelf());
    EXPECT_EQ(SceneButtonLabel(*join), "LEAVE");
    WaitForMatch();
    if (HasFatalFailure()) return;
    StepBoth();
    EXPECT_EQ(SceneButtonLabel(*join), "FORFEIT");
    EXPECT_EQ(Music(*join).audio_type_current, AUDIO_BGM_TYPE::ACTION);
    // The joining player forfeits from the panel: the host wins.
    Click(*join, SceneButton(*join).node());
    ASSERT_TRUE(StepUntil([&] { return host->ShowsEndScreen(true) && join->ShowsEndScreen(false); }));
    // A new panel starts from the stored volume.
    EXPECT_FLOAT_EQ(Settings(*host).FindChild("MasterVolume")->Get<ui::Slider>()->value(), 0.5f);
}

// Leaving a room throws the root object away and builds another; the test checks that the old one
// is gone and that exactly one is left.
TEST_F(Scenes, LeavingTheLobbyBringsANewRootObjectOnTheTitle) {
    StartHost();
    ASSERT_TRUE(StepUntil([&] { return Lobby(*host) != nullptr; }));
    StepBoth();
    // A Ref and not a plain pointer, because it turns false once its object is destroyed, which is
    // what the test asks for later.
    const engine::Ref<TransportManager> old = Title(*host);
    ASSERT_EQ(SceneButtonLabel(*host), "LEAVE");
    Click(*host, SceneButton(*host).node());
    ASSERT_TRUE(StepUntil([&] { return host->Scene() == "Title"; }));
    StepBoth();
    EXPECT_FALSE(old);
    ASSERT_NE(Title(*host), nullptr);
    EXPECT_EQ(host->engine.FindAll<TransportManager>().size(), 1u);
    // And the new title hosts again.
    host->In([] { return HeadlessPlayer::instance.Get().get(); })->Create();
    EXPECT_TRUE(StepUntil([&] { return host->Scene() == "Lobby" && host->Own(); }, 300));
}

// Opens the codex by its fill animation, then goes through a family, its tabs, its stages and a
// recipe that leads to another family.
TEST_F(Scenes, TheCodexOpensAFamilyAtTheClickedStage) {
    Click(*host, At(*host, "TitleCanvas", "CodexButton"));
    ui::Image& archive = *Title(*host)->archive;
    // The archive unrolls as its fill goes from 0 to 1, with 120 frames as the limit; closing it
    // at the end runs the other way.
    for (int i = 0; i < 120 && archive.fillAmount() < 1; ++i) host->engine.Step();
    EXPECT_GE(archive.fillAmount(), 1.0f);

    const CodexFamily& sheep = host->assets.data->codex.front();
    engine::Node& families = *archive.node().FindChild("Families");
    // One button per family, so the first child can be taken for the first codex entry.
    ASSERT_EQ(families.transform.children().size(), host->assets.data->codex.size());
    Click(*host, *families.transform.children().front());
    ArchiveManager* codex = host->In([] { return ArchiveManager::instance(); });
    ASSERT_NE(codex, nullptr);
    ASSERT_TRUE(codex->selectedEntry);
    EXPECT_EQ(codex->selectedEntry->name, sheep.family);
    EXPECT_TRUE(codex->archiveScreen->activeSelf());
    EXPECT_TRUE(codex->arrow->activeSelf());
    for (size_t i = 0; i < 3; ++i) {
        // Exactly one child: an element left over from an earlier selection would make it two.
        ASSERT_EQ(codex->stages[i]->transform.children().size(), 1u);
        EXPECT_EQ(codex->stages[i]->transform.children().front()->name, sheep.mergeStages[i]->Name());
        EXPECT_EQ(codex->recipe[i]->transform.children().front()->name, sheep.recipe[i]->Name());
    }
    // A freshly opened family shows the effect text first; the description needs its own tab.
    EXPECT_EQ(codex->description->text, sheep.animalEntries[0].effect);
    Click(*host, *codex->archiveScreen->FindChild("DescriptionTab"));
    EXPECT_EQ(codex->description->text, sheep.animalEntries[0].description);

    // A stage element opens its own stage; a recipe element of another family opens that one.
    Click(*host, *codex->stages[2]->transform.children().front());
    EXPECT_EQ(codex->selectedStage, 2);
    Click(*host, *codex->recipe[1]->transform.children().front());
    EXPECT_EQ(codex->selectedEntry->name, "capybara");
    // Entry 4 is the capybara family. Opening it goes back to its first stage and to the effect
    // text, although stage 2 and the description tab were chosen before.
    EXPECT_EQ(codex->description->text, host->assets.data->codex[4].animalEntries[0].effect);

    Click(*host, *archive.node().FindChild("CloseButton"));
    for (int i = 0; i < 120 && archive.fillAmount() > 0; ++i) host->engine.Step();
    EXPECT_LE(archive.fillAmount(), 0.0f);
}

}  // namespace
}  // namespace e2e
