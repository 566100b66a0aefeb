// The window's frame of the real match scene: the host's step, then listing and rendering its
// picture at 540 x 960 with SDL's software renderer into an offscreen surface (a floor for a real
// device), with a full hand and 50 or 200 live units.
#include <benchmark/benchmark.h>

#if __has_include(<SDL.h>)  // only builds that have the front end link SDL

#include "app/sdl/SceneDrawer.h"
#include "app/sdl/SdlPtr.h"
#include "app/sdl/SpriteAtlas.h"
#include "app/sdl/TextRenderer.h"
#include "app/sdl/WindowOptions.h"
#include "bench/LiveMatch.h"
#include "content/ArtFiles.h"
#include "match/InventoryItem.h"
#include "match/InventorySlot.h"

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;

void FillHand(engine::Engine& engine) {
    engine::Engine::Scope s(engine);
    InventoryManager& hand = *InventoryManager::m_instance.Get();
    const auto& kinds = GameManager::instance.Get()->animalTypes;
    for (size_t i = 0; i < hand.inventoryslot.size(); ++i)
        hand.inventoryslot[i]->my_inventory_item->InitialiseItem(kinds[(i * 4) % kinds.size()]);
}

void BM_MatchFrameInTheWindow(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    bench::LiveMatch match;
    FillHand(match.host());
    match.TopUp(count);
    match.StepBoth(60);

    frontend::SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32));
    frontend::RendererPtr renderer(SDL_CreateSoftwareRenderer(surface.get()));
    frontend::TextRenderer text(renderer.get(), frontend::kDefaultFontPath,
                                frontend::kDefaultDisplayFontPath, match.host().log());
    frontend::SpriteAtlas atlas(renderer.get(), ContentLoader::DefaultFolder() / ArtFiles::kFolder);
    frontend::SceneDrawer drawer(renderer.get(), atlas, text);
    match.host().SetScreenSize(kWidth, kHeight);
    size_t drawn = 0;
    for (auto _ : state) {
        match.StepHost();
        {
            engine::Engine::Scope s(match.host());
            drawer.Draw(match.host());
        }
        state.PauseTiming();
        drawn += drawer.Drawn().size();
        match.StepJoin();
        match.TopUp(count);
        state.ResumeTiming();
    }
    state.counters["drawn_items"] =
        benchmark::Counter(static_cast<double>(drawn) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MatchFrameInTheWindow)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
