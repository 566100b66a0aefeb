// A copy of the game with an overlay canvas on a 1080 x 1920 screen (one pixel per reference
// unit, origin at the bottom left), helpers that build UI nodes, and pointer gestures that go
// through the event system as a window's would.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Rect.h"

struct UiWorld {
    UiWorld() : engine(std::make_unique<engine::FixedClock>(1.0 / 60.0)), scope(engine) {
        engine.log().SetEcho(false);
        engine.log().StartCapture();
        overlay = &engine.CreateNode("overlay");
        overlay->AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
    }

    // A node with a Rect and an Image that takes pointers, centred at `at` in its parent's units.
    engine::Node& Panel(const std::string& name, engine::Node* parent, Vector3 at, Vector2 size) {
        engine::Node& n = engine.CreateNode(name, parent ? parent : overlay);
        n.transform.localPosition = at;
        n.AddComponent<ui::Rect>(size);
        n.AddComponent<ui::Image>();
        return n;
    }

    // The screen point of a reference position on the overlay.
    static Vector2 Screen(Vector2 reference) { return {reference.x + 540, reference.y + 960}; }

    ui::EventSystem& events() { return ui::EventSystem::Current(); }
    void Tap(Vector2 screen) {
        events().PointerDown(screen);
        events().PointerUp(screen);
        engine.Step();
    }
    // Press at `from`, move in `steps` frames to `to`, release there.
    void Drag(Vector2 from, Vector2 to, int steps = 4) {
        events().PointerDown(from);
        engine.Step();
        for (int i = 1; i <= steps; ++i) {
            events().PointerMove(Vector2::Lerp(from, to, static_cast<float>(i) / steps));
            engine.Step();
        }
        events().PointerUp(to);
        engine.Step();
    }

    engine::Engine engine;
    engine::Engine::Scope scope;
    engine::Node* overlay = nullptr;
};

struct UiFixture : ::testing::Test, UiWorld {};

// Writes "<name>.<event>" for every pointer event it takes, and what the event carried.
class Journal : public engine::Component,
                public ui::IPointerDownHandler,
                public ui::IPointerUpHandler,
                public ui::IPointerClickHandler,
                public ui::IBeginDragHandler,
                public ui::IDragHandler,
                public ui::IDropHandler,
                public ui::IEndDragHandler {
public:
    Journal(std::vector<std::string>& lines, std::string name)
        : lines_(lines), name_(std::move(name)) {}

    std::string lastDragged;  // name of the dragged object a drop carried

    void OnPointerDown(ui::PointerEventData&) override { Note("down"); }
    void OnPointerUp(ui::PointerEventData&) override { Note("up"); }
    void OnPointerClick(ui::PointerEventData&) override { Note("click"); }
    void OnBeginDrag(ui::PointerEventData&) override { Note("begin"); }
    void OnDrag(ui::PointerEventData&) override { Note("drag"); }
    void OnDrop(ui::PointerEventData& e) override {
        Note("drop");
        lastDragged = e.pointerDrag ? e.pointerDrag->name : "";
    }
    void OnEndDrag(ui::PointerEventData&) override { Note("end"); }

private:
    void Note(const char* what) { lines_.push_back(name_ + "." + what); }
    std::vector<std::string>& lines_;
    std::string name_;
};
