// lobby/TransportManager.h — the driver of the root object that outlives scene loads: keeps one
// root object alive, publishes it and the relay transport to the rest of the game, and runs the
// title screen (the first tap, the codex panel, creating and joining a room, the tutorial).
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/net/TransportRef.h"

class CorvaneTransport;
class CrossSceneUIManager;

namespace engine {
class Node;
class WorldSprite;
}  // namespace engine
namespace net {
class Manager;
}
namespace ui {
class Image;
class InputField;
}  // namespace ui

// Every routine here runs on the root object, so it goes on across scene loads and ends only
// when it finishes or the root object is destroyed.
class TransportManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<TransportManager>> instance;
    static inline engine::PerCopy<engine::Ref<CorvaneTransport>> transport;  // on the root object

    engine::Ref<ui::InputField> joinDialogue;  // the room-code input of the title screen
    engine::Ref<ui::Image> titleScreen;        // wiped away and removed by the first good tap
    net::TransportRef alternativeTransport;    // the tutorial's local host plays over it
    bool tutorialMode = false;                 // set by the tutorial start, never cleared
    bool isHiding = false;                     // the title wipe has started
    engine::Ref<ui::Image> archive;            // the codex panel; a canvas group on its node
    engine::Ref<engine::Node> background;      // zoomed by the leave animation
    engine::Ref<engine::WorldSprite> leftAnimal;   // faded and slid out to the left
    engine::Ref<engine::WorldSprite> rightAnimal;  // faded and slid out to the right

    // Whether the running match is the tutorial (false when no root object exists).
    static bool InTutorial();

    // Editor bindings of the title screen.
    void HideTitleScreen();
    void ToggleArchive(bool show);
    void CreateGame();
    void JoinGame();
    void StartTutorial();
    // Called by the end-of-match sequence in tutorial mode.
    void EndTutorial();

    // A joining copy whose host has gone: the popup saying so, then back to the title with a new
    // root object. Once per root object.
    void ReturnToTitle();

    // The join watch: closes the loading screen and tells the player when a join has not left
    // the title within 3 s.
    engine::Routine WaitForRoom();
    // The title art makes way: the backdrop zooms in, the side sprites fade and slide out.
    engine::Routine leaveAnimation();

protected:
    void OnCreate() override;

private:
    engine::Routine HideRoutine();
    engine::Routine CreateRoutine();
    engine::Routine JoinRoutine();
    engine::Routine TutorialRoutine();
    engine::Routine TutorialEndRoutine();
    engine::Routine ReturnToTitleRoutine();
    // The room manager's hooks: a joining player's connection has gone (on the host), this
    // copy's host has gone (on a joining copy).
    void OpponentGone();
    void HostGone();

    // The overlay in use, else this root's own (it starts a frame after the root is created).
    CrossSceneUIManager* Overlay() const;
    // The network manager on this root object, else the copy's active one.
    net::Manager* NetworkManager() const;

    bool returningToTitle_ = false;
};
