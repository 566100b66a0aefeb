// The UI's costs: finding the topmost target under the pointer on a busy screen (an overlay of
// 400 images in nested panels over a board canvas of 50 cards), and one frame of a card drag.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Rect.h"

namespace {

struct Dragged : engine::Component, ui::IBeginDragHandler, ui::IDragHandler, ui::IEndDragHandler {
    void OnBeginDrag(ui::PointerEventData&) override {}
    void OnDrag(ui::PointerEventData& e) override {
        if (auto p = node().Get<ui::Rect>()->ScreenToLocal(e.position))
            transform().localPosition += *p;
    }
    void OnEndDrag(ui::PointerEventData&) override {}
};

struct Screen {
    engine::Engine e{std::make_unique<engine::FixedClock>(1.0 / 60.0)};
    engine::Engine::Scope scope{e};

    engine::Node& Panel(engine::Node* parent, Vector3 at, Vector2 size) {
        auto& n = e.CreateNode("panel", parent);
        n.transform.localPosition = at;
        n.AddComponent<ui::Rect>(size);
        n.AddComponent<ui::Image>();
        return n;
    }

    Screen() {
        e.log().SetEcho(false);
        e.CreateNode("camera").AddComponent<engine::Camera>().orthographicSize = 9.6f;
        auto& board = e.CreateNode("hand");
        board.AddComponent<ui::Canvas>(ui::CanvasKind::Board);
        for (int i = 0; i < 50; ++i)
            Panel(&board, {-4.0f + (i % 10) * 0.9f, -7.0f + (i / 10) * 1.1f, 0}, {0.8f, 1})
                .AddComponent<Dragged>();
        auto& overlay = e.CreateNode("overlay");
        overlay.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
        // Twenty panels of twenty buttons, none under the pointer's path but the last row.
        for (int p = 0; p < 20; ++p) {
            auto& panel = Panel(&overlay, {0, 700.0f - p * 20, 0}, {1000, 18});
            for (int b = 0; b < 19; ++b) Panel(&panel, {-450.0f + b * 50, 0, 0}, {40, 16});
        }
    }
};

void BM_RaycastBusyScreen(benchmark::State& state) {
    Screen s;
    auto& events = ui::EventSystem::Current();
    const Vector2 onCard{540 - 400, 960 - 700};  // a board card, below every overlay panel
    for (auto _ : state) benchmark::DoNotOptimize(events.Raycast(onCard));
}
BENCHMARK(BM_RaycastBusyScreen)->Unit(benchmark::kMicrosecond);

void BM_DragFrame(benchmark::State& state) {
    Screen s;
    auto& events = ui::EventSystem::Current();
    Vector2 at{540 - 400, 960 - 700};
    events.PointerDown(at);
    s.e.Step();
    for (auto _ : state) {
        at.x += 0.5f;
        events.PointerMove(at);
        events.Dispatch();
    }
    events.PointerUp(at);
    s.e.Step();
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
