// platform/ui/EventSystem.h — one copy's pointer and keyboard input, dispatched to the UI.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerEventData.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine

namespace ui {

class Canvas;
class CanvasGroup;
class Graphic;
class InputField;
class Rect;

enum class Key { Backspace, Enter };

// The window, the headless driver and the tests queue the same events; they are dispatched in
// the input step of the next frame, in the order queued.
//
// One pointer: a press goes to the topmost pointer target under it (canvases by
// Canvas::PointerOrder, later siblings above earlier ones, children above their parent) and
// bubbles to the nearest handler. Moving past `dragThreshold` pixels with a drag handler under
// the press begins a drag on that handler's node; drag moves and the end go to that node. On
// release: a click when no drag began and the release finds the same click handler; otherwise a
// drop on the target under the pointer (bubbling), then the drag's end.
class EventSystem {
public:
    // The event system of Engine::Current(), made (and hooked into its input step) on first use.
    static EventSystem& Current();
    // The event system of that copy, whichever copy is current.
    static EventSystem& Of(engine::Engine& engine);

    explicit EventSystem(engine::Engine& engine);
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    void PointerDown(Vector2 screen);
    void PointerMove(Vector2 screen);
    void PointerUp(Vector2 screen);
    void TypeText(std::string utf8);
    void PressKey(Key key);

    // Everything queued so far; the input step calls it.
    void Dispatch();

    // The topmost pointer target under a screen point, or null.
    engine::Node* Raycast(Vector2 screen) const;

    float dragThreshold = 10;  // pixels a press moves before it becomes a drag
    bool pressed() const { return pressed_; }
    bool dragging() const { return data_.dragging; }

    // Canvases report themselves when they are created, so a raycast never searches the world.
    void AddCanvas(Canvas& canvas);

    // The input field that takes typed text (at most one).
    InputField* focused() const;
    void SetFocus(InputField* field);

private:
    enum class Kind { Down, Move, Up, Text, Key };
    struct Queued {
        Kind kind;
        Vector2 position;
        std::string text;
        Key key = Key::Enter;
    };

    // What hit-testing needs of one node, found by type once and kept until the node's list of
    // components grows (components are never removed one by one) or the node is gone.
    struct NodeUi {
        std::weak_ptr<void> life;
        size_t components = 0;
        const Rect* rect = nullptr;
        std::vector<const Graphic*> graphics;
        std::vector<const CanvasGroup*> groups;
    };
    const NodeUi& Describe(const engine::Node& node) const;
    engine::Node* Topmost(engine::Node& node, Vector3 local) const;

    void Down(Vector2 screen);
    void Move(Vector2 screen);
    void Up(Vector2 screen);
    void KeyPressed(Key key);
    void Text(const std::string& utf8);
    void Reset();

    engine::Engine& engine_;
    std::vector<Queued> queue_;
    PointerEventData data_;
    bool pressed_ = false;
    bool eligibleForClick_ = false;
    engine::Ref<InputField> focused_;
    std::vector<engine::Ref<Canvas>> canvases_;
    mutable std::unordered_map<const engine::Node*, NodeUi> nodes_;
    mutable size_t nodesAfterPrune_ = 0;
};

}  // namespace ui
