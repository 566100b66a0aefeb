// The window front end's frame: stepping, drawing and presenting a busy board and overlay with
// SDL's software renderer under the dummy video driver (a floor for a real device).
#include <benchmark/benchmark.h>

#if __has_include(<SDL.h>)  // only builds that have the front end link SDL

#include <cstdlib>
#include <memory>
#include <string>

#include "app/sdl/Window.h"
#include "platform/engine/Camera.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"

namespace {

void BuildScene(engine::Engine& e, int units) {
    e.CreateNode("Camera").AddComponent<engine::Camera>().orthographicSize = 8;
    auto data = std::make_shared<engine::SkeletonData>();
    data->name = "cow";
    data->animations = {{"walk", 1.0f}};
    for (int i = 0; i < units; ++i) {
        engine::Node& unit = e.CreateNode("Unit");
        unit.transform.localPosition = {static_cast<float>(i % 8) - 4, static_cast<float>(i / 8 % 14) - 7, 0};
        auto& skeleton = unit.AddComponent<engine::WorldSkeleton>();
        skeleton.skeletonDataAsset = data;
        skeleton.startingAnimation = "walk";
        engine::Node& bar = e.CreateNode("HpBar", &unit);
        bar.transform.localPosition = {0, 0.6f, 0};
        bar.transform.localScale = {0.8f, 0.1f, 1};
        bar.AddComponent<engine::WorldSprite>().sprite = "hp_bar";
        e.CreateNode("HpText", &bar).AddComponent<ui::Label>(std::to_string(100 + i)).fontSize = 3;
    }
    engine::Node& canvas = e.CreateNode("Overlay");
    canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
    for (int i = 0; i < 30; ++i) {
        engine::Node& n = e.CreateNode("Card", &canvas);
        n.transform.localPosition = {static_cast<float>(i % 6) * 170 - 425, -860 + (i / 6) * 60.0f, 0};
        n.AddComponent<ui::Rect>(Vector2{150, 200});
        n.AddComponent<ui::Image>("card_" + std::to_string(i % 6));
        engine::Node& caption = e.CreateNode("Caption", &n);
        caption.AddComponent<ui::Rect>(Vector2{150, 60});
        caption.AddComponent<ui::Label>("Cow " + std::to_string(i % 6));
    }
}

void BM_WindowFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    engine::Engine e(std::make_unique<engine::FixedClock>());
    e.log().SetEcho(false);
    {
        engine::Engine::Scope current(e);
        BuildScene(e, static_cast<int>(state.range(0)));
    }
    frontend::WindowOptions options;
    options.sound = false;
    frontend::Window window(e, options);
    for (auto _ : state) window.Frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
