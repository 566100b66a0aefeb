/*
 * Queues pointer, text and key input and delivers it once per frame, in the order it came. Pointer
 * events find a target node by testing the canvases from front to back, then look up through its
 * parents for a handler. Down records which node is pressed and which may be dragged, Move can
 * turn the press into a drag, and Up ends it with a click or a drop before Reset clears the state.
 * Text and keys go to the focused input field instead.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/PerCopy.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Rect.h"

namespace ui {

namespace {

using engine::Component;
using engine::Node;

// Shared with the frame hook, so the hook never outlives what it calls.
engine::PerCopy<std::shared_ptr<EventSystem>> current;

bool Receives(const Component& c) {
    return !c.IsDestroying() && c.isActiveAndEnabled();
}

// The nearest node, from `from` up through its parents, with a component that takes H.
template <typename H>
Node* FindHandler(Node* from) {
    // A node being destroyed is passed over, but the search goes on to its parents.
    for (Node* at = from; at; at = at->transform.parent()) {
        if (at->IsDestroying()) continue;
        for (const auto& c : at->components())
            if (dynamic_cast<H*>(c.get()) && Receives(*c)) return at;
    }
    return nullptr;
}

// Calls every component of `node` that takes H; a handler that throws is reported and the others
// still run.
template <typename H, typename F>
void Execute(Node* node, const char* operation, F&& call) {
    if (!node || node->IsDestroying()) return;
    // Collected as Refs before any call, because a handler may add or remove components and so
    // upset a loop over the node's own list.
    std::vector<engine::Ref<Component>> targets;
    for (const auto& c : node->components())
        if (dynamic_cast<H*>(c.get())) targets.emplace_back(c.get());
    for (const auto& target : targets) {
        Component* c = target.get();
        // Checked for each target just before its call, since an earlier handler may have
        // destroyed or disabled it.
        if (!c || !Receives(*c)) continue;
        node->world().Guard(*c, operation, [&] { call(*dynamic_cast<H*>(c)); });
    }
}

// Returns the node that was chosen, or null if none takes H; Down uses this as the pressed node.
template <typename H, typename F>
Node* ExecuteHierarchy(Node* from, const char* operation, F&& call) {
    Node* handler = FindHandler<H>(from);
    Execute<H>(handler, operation, std::forward<F>(call));
    return handler;
}

// A canvas nested in another is reached through the outer one's subtree, so Raycast starts only
// from those with no canvas above them.
bool IsRootCanvas(const Canvas& canvas) {
    for (const Node* at = canvas.node().transform.parent(); at; at = at->transform.parent())
        if (at->Get<Canvas>()) return false;
    return true;
}

}  // namespace

EventSystem& EventSystem::Current() {
    auto& system = current.Get();
    if (!system) {
        engine::Engine& engine = engine::Engine::Current();
        system = std::make_shared<EventSystem>(engine);
        engine.AddFrameHook(engine::FrameStage::Input, [system = system] { system->Dispatch(); });
    }
    return *system;
}

EventSystem& EventSystem::Of(engine::Engine& engine) {
    engine::Engine::Scope scope(engine);
    return Current();
}

EventSystem::EventSystem(engine::Engine& engine) : engine_(engine) {}

void EventSystem::PointerDown(Vector2 screen) {
    queue_.push_back({Kind::Down, screen, {}});
}
void EventSystem::PointerMove(Vector2 screen) {
    queue_.push_back({Kind::Move, screen, {}});
}
void EventSystem::PointerUp(Vector2 screen) {
    queue_.push_back({Kind::Up, screen, {}});
}
void EventSystem::TypeText(std::string utf8) {
    queue_.push_back({Kind::Text, {}, std::move(utf8)});
}
void EventSystem::PressKey(Key key) {
    queue_.push_back({Kind::Key, {}, {}, key});
}

void EventSystem::Dispatch() {
    // Events that handlers queue now wait for the next frame.
    const auto events = std::move(queue_);
    queue_.clear();
    for (const auto& e : events) {
        switch (e.kind) {
            case Kind::Down:
                Down(e.position);
                break;
            case Kind::Move:
                Move(e.position);
                break;
            case Kind::Up:
                Up(e.position);
                break;
            case Kind::Text:
                Text(e.text);
                break;
            case Kind::Key:
                KeyPressed(e.key);
                break;
        }
    }
}

void EventSystem::AddCanvas(Canvas& canvas) {
    // Registering is also when entries of canvases that are gone get dropped.
    std::erase_if(canvases_, [](const engine::Ref<Canvas>& c) { return !c; });
    canvases_.emplace_back(canvas);
}

// Caches a node's graphics, rect and groups by address, so a raycast need not cast every component
// each time. An entry is rebuilt when the address belongs to a different node or the number of
// components has changed.
const EventSystem::NodeUi& EventSystem::Describe(const Node& node) const {
    NodeUi& info = nodes_[&node];
    const std::weak_ptr<void> life = node.life();
    // Two weak pointers share an owner when neither orders before the other. This works for
    // expired ones too, so a new node at a reused address is told from the old one.
    const bool same = !info.life.owner_before(life) && !life.owner_before(info.life);
    if (same && info.components == node.components().size()) return info;
    info = NodeUi{life, node.components().size(), nullptr, {}, {}};
    for (const auto& c : node.components()) {
        if (auto* g = dynamic_cast<const Graphic*>(c.get())) info.graphics.push_back(g);
        if (auto* r = dynamic_cast<const Rect*>(c.get()); r && !info.rect) info.rect = r;
        if (auto* group = dynamic_cast<const CanvasGroup*>(c.get())) info.groups.push_back(group);
    }
    // Pruning waits until the cache has grown well past its last pruned size, which keeps its cost
    // spread out: if 100 entries remained, the next prune comes above 456.
    if (nodes_.size() > 2 * nodesAfterPrune_ + 256) {
        std::erase_if(nodes_, [](const auto& entry) { return entry.second.life.expired(); });
        nodesAfterPrune_ = nodes_.size();
        return nodes_[&node];
    }
    return info;
}

// The last-drawn target under `local` (a point in `node`'s own space) in node's subtree.
Node* EventSystem::Topmost(Node& node, Vector3 local) const {
    if (!node.activeInHierarchy() || node.IsDestroying()) return nullptr;
    const NodeUi& info = Describe(node);
    // One non-blocking group rules out the whole subtree, so the children are not searched either.
    for (const CanvasGroup* g : info.groups)
        if (g->enabled && !g->blocksRaycasts) return nullptr;
    bool graphic = false;
    for (const Graphic* g : info.graphics) graphic = graphic || (g->enabled && g->raycastTarget);
    const Rect* rect = info.rect;  // copied: the recursion below may rehash the cache
    const auto& children = node.transform.children();
    // Later children draw over earlier ones, and children over their parent, so the search runs in
    // reverse and tries the node itself last. Children are tested even where they reach outside
    // the parent's rect.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Node* hit = Topmost(**it, Rect::ParentToLocal((*it)->transform, local))) return hit;
    return graphic && rect && rect->ContainsLocal(local) ? &node : nullptr;
}

Node* EventSystem::Raycast(Vector2 screen) const {
    std::vector<Canvas*> canvases;
    for (const auto& ref : canvases_)
        if (Canvas* c = ref.get(); c && c->enabled && !c->IsDestroying() &&
                                   c->node().activeInHierarchy() && IsRootCanvas(*c))
            canvases.push_back(c);
    std::sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->PointerOrder() > b->PointerOrder();
    });
    // A canvas with no hit at this point lets it pass to the next one behind.
    for (Canvas* c : canvases) {
        const auto point = c->ScreenToCanvas(screen);
        if (!point) continue;
        if (Node* hit = Topmost(c->node(), *point)) return hit;
    }
    return nullptr;
}

InputField* EventSystem::focused() const {
    return focused_.get();
}

void EventSystem::SetFocus(InputField* field) {
    InputField* old = focused_.get();
    // Set before the old field is deactivated, so code that runs from there already sees the new
    // focus.
    focused_ = field;
    if (old && old != field) old->DeactivateInputField();
}

// Clears the press and drag but keeps the last position, from which the next event measures its
// delta. Focus is not touched.
void EventSystem::Reset() {
    pressed_ = false;
    eligibleForClick_ = false;
    data_.pointerPress = nullptr;
    data_.pointerDrag = nullptr;
    data_.dragging = false;
}

void EventSystem::Down(Vector2 screen) {
    // A press whose release never came (a lost window focus) ends first where it was, so a drag
    // always gets its end.
    if (pressed_) Up(data_.position);
    Reset();
    // Must come before the position is overwritten.
    data_.delta = screen - data_.position;
    data_.position = screen;
    data_.pressPosition = screen;
    Node* target = Raycast(screen);
    data_.pointerCurrentRaycast = target;
    pressed_ = true;
    eligibleForClick_ = true;

    // A press anywhere but on the focused field ends its editing.
    if (InputField* field = focused_.get();
        field && !(target && target->transform.IsChildOf(field->node())))
        SetFocus(nullptr);

    Node* press = ExecuteHierarchy<IPointerDownHandler>(
        target, "OnPointerDown", [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
    // With no down handler found, the nearest click handler becomes the pressed node, so it can
    // still be clicked on release.
    if (!press) press = FindHandler<IPointerClickHandler>(target);
    data_.pointerPress = press;
    // The search is for IDragHandler, so a node that implements only the begin or end interface is
    // never dragged.
    data_.pointerDrag = FindHandler<IDragHandler>(target);
}

void EventSystem::Move(Vector2 screen) {
    data_.delta = screen - data_.position;
    data_.position = screen;
    // Without a press only the position and delta are kept up to date; no raycast is made.
    if (!pressed_) return;
    data_.pointerCurrentRaycast = Raycast(screen);
    Node* drag = data_.pointerDrag.get();
    // Distance is measured from the press, not from the last move: with a threshold of 10, three
    // moves of 4 in one direction start the drag at the third.
    if (drag && !data_.dragging &&
        Vector2::Distance(screen, data_.pressPosition) >= dragThreshold) {
        // A release after a drag is then no click, even over the node that was pressed.
        eligibleForClick_ = false;
        Execute<IBeginDragHandler>(drag, "OnBeginDrag",
                                   [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
        // Set after OnBeginDrag, whose handlers therefore still see dragging as false.
        data_.dragging = true;
        // When the drag belongs to another node, the pressed one gets its release now. Clearing
        // pointerPress keeps Up from sending it a second one.
        if (Node* press = data_.pointerPress.get(); press && press != drag) {
            Execute<IPointerUpHandler>(press, "OnPointerUp",
                                       [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
            data_.pointerPress = nullptr;
        }
    }
    // Runs also for the move that began the drag, so OnDrag follows OnBeginDrag at the same
    // position. The node is read again because a begin handler may have destroyed it.
    if (data_.dragging)
        if (Node* dragged = data_.pointerDrag.get())
            Execute<IDragHandler>(dragged, "OnDrag", [&](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::Up(Vector2 screen) {
    // A release with no press before it is ignored.
    if (!pressed_) return;
    data_.delta = screen - data_.position;
    data_.position = screen;
    Node* target = Raycast(screen);
    data_.pointerCurrentRaycast = target;

    // The pressed node hears of the release even if the pointer has left it.
    Node* press = data_.pointerPress.get();
    Execute<IPointerUpHandler>(press, "OnPointerUp",
                               [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    // A click needs the release to lead to the pressed node: letting go over a child without its
    // own click handler counts, sliding off does not. A node pressed through its down handler is
    // clicked only if it is also the nearest click handler.
    if (press && eligibleForClick_ && press == FindHandler<IPointerClickHandler>(target)) {
        Execute<IPointerClickHandler>(press, "OnPointerClick",
                                      [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
    } else if (data_.dragging) {
        // The drop goes to what lies under the pointer and comes before OnEndDrag, so the dragged
        // node ends its drag after the drop has been handled.
        ExecuteHierarchy<IDropHandler>(target, "OnDrop", [&](IDropHandler& h) { h.OnDrop(data_); });
    }
    // Sent whether or not any node took the drop.
    if (data_.dragging)
        Execute<IEndDragHandler>(data_.pointerDrag.get(), "OnEndDrag",
                                 [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
    // Comes last because the handlers above still read the press and drag from data_.
    Reset();
}

void EventSystem::Text(const std::string& utf8) {
    // Text is dropped when no field has focus or the field is inactive or disabled.
    if (InputField* field = focused_.get();
        field && field->isFocused() && field->isActiveAndEnabled())
        field->Type(utf8);
}

void EventSystem::KeyPressed(Key key) {
    InputField* field = focused_.get();
    if (!field || !field->isFocused() || !field->isActiveAndEnabled()) return;
    if (key == Key::Backspace) field->Backspace();
    if (key == Key::Enter) {
        field->Submit();
        // Cleared directly rather than through SetFocus, so DeactivateInputField is not called
        // from here; later keys in the same frame find no field.
        focused_ = nullptr;
    }
}

}  // namespace ui
