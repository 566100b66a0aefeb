// The real scenes as a player sees them at 540 x 960, drawn offscreen by the window's own drawer
// with SDL's software renderer: each picture is saved as a PNG under scene-pictures/ in the build
// folder for a person to look at, and the drawer's list of drawn items is checked (no golden
// pixels): no missing art, no stray item covering the view, cards in their slots, text inside its
// box and big enough, reachable controls apart, closed panels not drawn, the board in view.
#if __has_include(<SDL.h>)  // only builds that have the front end link SDL

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/sdl/SceneDrawer.h"
#include "app/sdl/SdlPtr.h"
#include "app/sdl/SpriteAtlas.h"
#include "app/sdl/TextRenderer.h"
#include "app/sdl/WindowOptions.h"
#include "content/ArtFiles.h"
#include "lobby/LobbyManager.h"
#include "match/TutorialPlayer.h"
#include "screens/ArchiveElementDisplay.h"
#include "screens/HpToggle.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "tests/e2e/GameCopies.h"

namespace {

using frontend::DrawnItem;
using e2e::GameCopy;

constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr float kSlack = 2;  // pixels of rounding allowed at edges
constexpr int kSmallestText = 16;
const std::string kFolder = PD_BINARY_DIR "/scene-pictures/";
// Pictures meant to cover the view or most of it.
const std::set<std::string> kBackdrops{"Picture",  "TitleScreen", "LoadingScreen", "WinScreen",
                                       "LoseScreen", "Archive",    "Settings",      "GridManager"};

// Goes by the node's name alone. A match lifts the size limit in CheckItems and leaves the node
// out of the control overlap check; the other checks still apply.
bool IsBackdrop(const engine::Node& node) { return kBackdrops.count(node.name) > 0; }
// Each edge may stick out by kSlack: with a box starting at x = 0, an item at x = -1.5 passes and
// one at -3 fails.
bool Inside(const SDL_FRect& in, const SDL_FRect& out) {
    return in.x >= out.x - kSlack && in.y >= out.y - kSlack && in.x + in.w <= out.x + out.w + kSlack &&
           in.y + in.h <= out.y + out.h + kSlack;
}
float Overlap(const SDL_FRect& a, const SDL_FRect& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    // Both sides must be positive before multiplying: rectangles 10 pixels apart both ways give w
    // = -10 and h = -10, whose product would look like 100 pixels of overlap.
    return w > 0 && h > 0 ? w * h : 0;
}
// The node itself counts as well as its ancestors, and a null node is under nothing.
bool Under(const engine::Node* node, const std::string& name) {
    for (; node; node = node->transform.parent())
        if (node->name == name) return true;
    return false;
}
std::string PathOf(const engine::Node* node) {
    std::string path;
    for (; node; node = node->transform.parent()) path = "/" + node->name + path;
    return path;
}
// Card slots count as controls too, so they take part in the reachability and overlap checks
// beside the ordinary widgets.
bool IsControl(const engine::Node& node) {
    return node.Get<ui::Button>() || node.Get<ui::Toggle>() || node.Get<ui::Slider>() ||
           node.Get<ui::InputField>() || node.Get<InventorySlot>();
}

// One copy's offscreen picture.
class Camera {
public:
    // The order matters: the renderer draws into the surface, and the text, atlas and drawer are
    // built on that renderer. Setting the engine's screen size to the picture's size keeps the
    // layout and the pointer positions in the same pixels as the drawn bounds.
    explicit Camera(GameCopy& copy) : copy_(copy) {
        surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32));
        renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
        text_ = std::make_unique<frontend::TextRenderer>(renderer_.get(), frontend::kDefaultFontPath,
                                                         frontend::kDefaultDisplayFontPath,
                                                         copy.engine.log());
        atlas_ = std::make_unique<frontend::SpriteAtlas>(
            renderer_.get(), ContentLoader::DefaultFolder() / ArtFiles::kFolder);
        drawer_ = std::make_unique<frontend::SceneDrawer>(renderer_.get(), *atlas_, *text_);
        copy.engine.SetScreenSize(kWidth, kHeight);
    }

    // Draws, saves <name>.png and checks what every picture must hold; gives the drawn items.
    const std::vector<DrawnItem>& Shoot(const std::string& name) {
        // Held for the whole shot, so the drawing and the checks run with this copy as the current
        // one.
        auto scope = copy_.Enter();
        drawer_->Draw(copy_.engine);
        // SDL may queue draw commands; without the flush the surface could be saved before the
        // last of them reached it.
        SDL_RenderFlush(renderer_.get());
        std::filesystem::create_directories(kFolder);
        EXPECT_EQ(IMG_SavePNG(surface_.get(), (kFolder + name + ".png").c_str()), 0);
        CheckItems(name);
        return drawer_->Drawn();
    }

    // Answers from the drawer's latest list, so after a change in the scene a new Shoot is needed
    // before asking.
    bool Drew(const std::string& under) const {
        for (const DrawnItem& item : drawer_->Drawn())
            if (Under(item.node, under)) return true;
        return false;
    }
    // The reachable controls: what a press at their centre finds.
    std::vector<std::pair<const engine::Node*, SDL_FRect>> Reachable() {
        auto scope = copy_.Enter();
        std::vector<std::pair<const engine::Node*, SDL_FRect>> controls;
        for (const DrawnItem& item : drawer_->Drawn()) {
            // Text items are passed over, so a control is measured by its picture and not by the
            // bounds of its lettering.
            if (item.what == DrawnItem::What::Text || !IsControl(*item.node)) continue;
            if (!ui::CanvasGroup::AllowsInteraction(*item.node) ||
                !ui::CanvasGroup::AllowsRaycasts(*item.node))
                continue;
            // Drawn bounds count y down from the top, while the raycast takes y up from the
            // bottom. An item at y = 100 with height 40 has its centre at 120 from the top, which
            // becomes 960 - 120 = 840.
            const Vector2 centre{item.bounds.x + item.bounds.w / 2,
                                 kHeight - (item.bounds.y + item.bounds.h / 2)};
            const engine::Node* hit = ui::EventSystem::Of(copy_.engine).Raycast(centre);
            // The ray may stop at a child of the control, so the search climbs from the hit. If
            // something unrelated lies on top, the climb never meets the control and it is left
            // out.
            for (const engine::Node* at = hit; at; at = at->transform.parent())
                if (at == item.node) {
                    // One entry for each drawn item, so a control drawn in several pieces can
                    // appear more than once; the overlap check skips pairs that share a node for
                    // this reason.
                    controls.emplace_back(item.node, item.bounds);
                    break;
                }
        }
        return controls;
    }

private:
    // Uses non-fatal expectations throughout, so one picture reports all its faults in one run,
    // each with the picture's name and the node's path.
    void CheckItems(const std::string& picture) {
        const float view = static_cast<float>(kWidth * kHeight);
        for (const DrawnItem& item : drawer_->Drawn()) {
            const std::string where = picture + ": " + PathOf(item.node) + " \"" + item.name + "\"";
            EXPECT_FALSE(item.missing) << where << " has no art";
            if (!IsBackdrop(*item.node)) {
                // A quarter of the view is 540 * 960 / 4 = 129600 square pixels; anything larger
                // must be named in kBackdrops.
                EXPECT_LE(item.bounds.w * item.bounds.h, view / 4) << where << " covers the view";
            }
            if (item.what == DrawnItem::What::Text) {
                EXPECT_TRUE(Inside(item.bounds, item.box)) << where << " spills out of its box";
                EXPECT_GE(item.pixelSize, kSmallestText) << where << " is too small to read";
            }
            // A card's parts stay on its slot.
            for (const engine::Node* at = item.node; at; at = at->transform.parent()) {
                const engine::Node* slot = at->transform.parent();
                // The climb goes on past nodes that are not a card directly on a slot, so a deeply
                // nested part of a card is still held to the slot's bounds.
                if (at->name != "Card" || !slot || !slot->Get<InventorySlot>()) continue;
                // A slot that drew nothing itself has no bounds to compare with, and the check is
                // passed over.
                if (const auto* box = SlotBounds(slot)) {
                    EXPECT_TRUE(Inside(item.bounds, *box)) << where << " leaves its slot";
                }
            }
            if (item.node->name == "GridManager") {
                EXPECT_TRUE(Inside(item.bounds, {0, 0, kWidth, kHeight})) << where << " out of view";
            }
        }
        // A backdrop that takes taps (the title) lies under every other control by design.
        auto controls = Reachable();
        std::erase_if(controls, [](const auto& c) { return IsBackdrop(*c.first); });
        // Starting j after i visits each pair once and never compares an entry with itself.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                if (controls[i].first != controls[j].first) {
                    // One square pixel is let through, so controls whose rounded edges just touch
                    // do not fail.
                    EXPECT_LE(Overlap(controls[i].second, controls[j].second), 1.0f)
                        << picture << ": " << PathOf(controls[i].first) << " overlaps "
                        << PathOf(controls[j].first);
                }
    }
    // Gives the bounds of the first item drawn for the slot node itself, or null if there is none;
    // items of its children do not count.
    const SDL_FRect* SlotBounds(const engine::Node* slot) const {
        for (const DrawnItem& item : drawer_->Drawn())
            if (item.node == slot) return &item.bounds;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the drawer goes before the atlas and text it
    // refers to, those go before the renderer, and the renderer before its surface. Keep the
    // declarations in this order.
    GameCopy& copy_;
    frontend::SurfacePtr surface_;
    frontend::RendererPtr renderer_;
    std::unique_ptr<frontend::TextRenderer> text_;
    std::unique_ptr<frontend::SpriteAtlas> atlas_;
    std::unique_ptr<frontend::SceneDrawer> drawer_;
};

// Works on the two copies the base provides, host and join. The helpers enter a copy before
// touching its singletons or handlers, because both copies live in this one process.
class ScenePictures : public e2e::MemoryMatch {
protected:
    // An empty path gives the top node itself; otherwise the path is followed from that node.
    static engine::Node& At(GameCopy& copy, const char* top, const char* path = "") {
        engine::Node* node = copy.engine.Find(top);
        if (node && *path) node = node->FindChild(path);
        EXPECT_NE(node, nullptr) << top << "/" << path;
        return *node;
    }
    // Runs the button's listeners directly, without a pointer event, so it works even for a
    // covered button. Whether a player could press it is judged by Reachable instead.
    static void Click(GameCopy& copy, engine::Node& node) {
        auto s = copy.Enter();
        node.Get<ui::Button>()->onClick.Invoke();
    }
    static TransportManager& Title(GameCopy& copy) {
        return *copy.In([] { return TransportManager::instance.Get().get(); });
    }
    // The same button opens and closes the panel, so calls must come in pairs to leave the scene
    // as it was.
    void ToggleSettings(GameCopy& copy) {
        Click(copy, At(copy, RootObject::kName, "CrossSceneUI/SettingsButton"));
        StepBoth();
    }
    // The second toggle closes the panel again, which keeps it out of the pictures that follow.
    void ShootWithSettings(GameCopy& copy, Camera& camera, const std::string& name) {
        ToggleSettings(copy);
        camera.Shoot(name + "-settings");
        EXPECT_TRUE(camera.Drew("Settings")) << name;
        ToggleSettings(copy);
    }
    // Both players stay in the lobby until the test presses ready.
    void HoldReady() {
        for (GameCopy* copy : {host.get(), join.get()})
            copy->In([] { return HeadlessPlayer::instance.Get().get(); })->matchesToStart = 0;
    }
    void PressReady(GameCopy& copy) {
        Click(copy, At(copy, "LobbyCanvas", "ReadyButton"));
    }
};

// One long run from title to end screen. Each stage starts from the state the one before left
// behind, so the blocks cannot be reordered, and HoldReady has to come before the lobby so that it
// stays up long enough to be drawn.
TEST_F(ScenePictures, EveryRealSceneDrawsAsAGame) {
    Camera hostCamera(*host), joinCamera(*join);
    HoldReady();

    // Title, then the menu with the tutorial offer, the codex and the popup.
    StepBoth(5);
    hostCamera.Shoot("title");
    EXPECT_FALSE(hostCamera.Drew("Archive"));
    // Without a relay link the tap opens its popup.
    host->In([&] {
        Title(*host).HideTitleScreen();
        return 0;
    });
    StepSeconds(0.5);
    hostCamera.Shoot("popup");
    host->In([] {
        CrossSceneUIManager::instance->ClosePopup();
        return 0;
    });
    // What the tap's wipe does once the link is up: the texts go with the picture.
    host->In([&] {
        // A part-filled picture catches the wipe in the middle, and Shoot's checks on text and
        // bounds apply to that state as well.
        Title(*host).titleScreen->SetFillAmount(0.4f);
        return 0;
    });
    hostCamera.Shoot("title-wipe");
    host->In([&] {
        // Removes the title directly, since no link comes up here to finish the wipe; the steps
        // that follow let the menu settle before the next shot.
        host->engine.Destroy(Title(*host).titleScreen->node());
        return 0;
    });
    StepSeconds(0.5);
    hostCamera.Shoot("title-menu");
    EXPECT_FALSE(hostCamera.Drew("TitleScreen")) << "a wiped title still shows its texts";
    EXPECT_TRUE(hostCamera.Drew("TutorialOffer"));
    ShootWithSettings(*host, hostCamera, "title");

    host->In([&] {
        Title(*host).ToggleArchive(true);
        return 0;
    });
    StepSeconds(1.5);
    hostCamera.Shoot("codex-open");
    // Every family of the codex can be pressed.
    int families = 0;
    // Goes by the codex-open picture just taken: an entry that is covered, or whose canvas group
    // blocks input, would lower the count below 6.
    for (const auto& [node, box] : hostCamera.Reachable())
        if (node->Get<ArchiveElementDisplay>() && Under(node, "Families")) ++families;
    EXPECT_EQ(families, 6);
    engine::Node& families0 = *At(*host, "TitleCanvas", "Archive/Families").transform.children()[0];
    host->In([&] {
        families0.Get<ArchiveElementDisplay>()->OnClick();
        return 0;
    });
    StepSeconds(0.5);
    hostCamera.Shoot("codex-recipe");
    host->In([&] {
        Title(*host).ToggleArchive(false);
        return 0;
    });
    StepSeconds(1.5);
    hostCamera.Shoot("codex-closed");
    EXPECT_FALSE(hostCamera.Drew("Archive")) << "a closed codex still shows";

    host->In([] {
        // A long message on purpose of the text checks: if it outgrows the popup's box, Shoot
        // reports it.
        CrossSceneUIManager::instance->OpenPopup(
            "Failed to join the room. Check the room code and make sure you're connected to the "
            "internet.");
        return 0;
    });
    StepSeconds(0.5);
    hostCamera.Shoot("popup-join");
    host->In([] {
        CrossSceneUIManager::instance->ClosePopup();
        return 0;
    });
    StepSeconds(0.5);

    // The lobby with both players, seen from each side.
    StartHost();
    StartJoin(kRoomCode);
    // The tests run from left to right, so the manager is not touched before the Lobby scene is up
    // and the manager exists. An active opponent display on both copies means that each side shows
    // the other player.
    auto lobbyShown = [&](GameCopy& copy) {
        LobbyManager* lobby = copy.In([] { return LobbyManager::instance.Get().get(); });
        return copy.Scene() == "Lobby" && lobby && lobby->opponentDisplay->activeSelf();
    };
    ASSERT_TRUE(StepUntil([&] { return lobbyShown(*host) && lobbyShown(*join); }, 1200));
    StepSeconds(3);
    hostCamera.Shoot("lobby-host");
    joinCamera.Shoot("lobby-join");
    ShootWithSettings(*join, joinCamera, "lobby");

    // The match: a full hand and about twenty units a side.
    PressReady(*host);
    PressReady(*join);
    WaitForMatch();
    // A fatal assertion inside a helper leaves only that helper, so the test has to look for it
    // and stop by itself.
    if (HasFatalFailure()) return;
    host->StopDealing();
    join->StopDealing();
    const char* hand[] = {"Sheep", "Stampede Bull", "Nest", "Sacred Cow", "Capybara Pair", "Dragon"};
    for (int i = 0; i < 6; ++i) {
        host->Put(i, hand[i]);
        // The joining hand is the host's in reverse: slot 0 holds Sheep on one side and Dragon on
        // the other. As i and 5 - i are never equal, each card is drawn in two different slots.
        join->Put(i, hand[5 - i]);
    }
    host->In([&] {
        GameManager& referee = *GameManager::instance.Get();
        const int kinds[] = {0, 3, 9, 12, 16, 1, 4};
        for (int i = 0; i < 20; ++i) {
            // Twenty units fill five columns and four rows a side: i = 7 gives column 2 and row 1,
            // mirrored to row 7 - 1 = 6. One side takes rows 0 to 3 and the other 4 to 7, so no
            // cell is used twice.
            const int column = i % 5, row = i / 5;
            GridManager& board = *GridManager::instance.Get();
            referee.SpawnEntity(kinds[i % 7], board.GetCellCentre({column, row}), +1, 1);
            // The shift by 3 puts different kinds opposite each other: i = 0 spawns kind 0 on one
            // side and kind 12 on the other.
            referee.SpawnEntity(kinds[(i + 3) % 7], board.GetCellCentre({column, 7 - row}), -1, 1);
        }
        return 0;
    });
    StepSeconds(1.2);
    hostCamera.Shoot("match-host");
    joinCamera.Shoot("match-join");
    auto showHp = [&](bool on) {
        for (GameCopy* copy : {host.get(), join.get()})
            copy->In([on] {
                HpToggle::showHp = on;
                return 0;
            });
    };
    showHp(true);
    // A step between the switch and the shot gives both scenes a frame to act on the new setting.
    StepBoth();
    hostCamera.Shoot("match-host-hp");
    joinCamera.Shoot("match-join-hp");
    showHp(false);
    ShootWithSettings(*host, hostCamera, "match");

    // The host forfeits: the joining player wins.
    host->In([] {
        PlayerController::localPlayer->Forfeit();
        return 0;
    });
    // Waits for both sides together: false asks the host for the losing screen, true asks the
    // joining copy for the winning one.
    ASSERT_TRUE(StepUntil([&] { return host->ShowsEndScreen(false) && join->ShowsEndScreen(true); }));
    StepSeconds(2);
    hostCamera.Shoot("end-lost");
    joinCamera.Shoot("end-won");
    EXPECT_FALSE(hostCamera.Drew("Settings")) << "the settings panel stays open after the end";
}

TEST(ScenePicturesAlone, TheTutorialShowsItsFirstPanel) {
    // The factory returns no transport, so the tutorial has to start and show its panel in a
    // single copy without a network link.
    GameCopy solo("solo", [](engine::Node&) -> net::Transport* { return nullptr; }, 3);
    Camera camera(solo);
    auto step = [&] { solo.engine.Step(); };
    step();
    solo.In([] {
        TransportManager::instance->StartTutorial();
        return 0;
    });
    // Scene, tutorial object and panel list are checked in turn before the first panel is read.
    // Waiting for an alpha above 0.99 lets the fade finish, so the picture does not show a
    // half-transparent panel.
    auto panelShown = [&] {
        if (solo.Scene() != "Game") return false;
        TutorialPlayer* tutorial = solo.In([] { return TutorialPlayer::instance.Get().get(); });
        return tutorial && !tutorial->firstTutorialCanvases.empty() &&
               tutorial->firstTutorialCanvases[0]->alpha() > 0.99f;
    };
    // On a timeout the copy's log is printed, which shows how far the start got.
    ASSERT_TRUE(StepFramesUntil(panelShown, step, 1200)) << solo.LogText();
    camera.Shoot("tutorial");
    EXPECT_TRUE(camera.Drew("c0"));
}

}  // namespace

#endif
