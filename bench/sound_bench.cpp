// The sound's costs: making every clip of the shipped data at start-up (once per copy), and the
// frame's mix with a full effect pool and two music tracks playing into a 48 kHz sink.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundSource.h"
#include "platform/sound/SoundSystem.h"

namespace {

const std::string kSounds = std::string(PD_SOURCE_DIR) + "/data/sounds.json";

void BM_LoadShippedSounds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(engine::SoundBank::Load(kSounds));
}
BENCHMARK(BM_LoadShippedSounds)->Unit(benchmark::kMillisecond);

// One 1/60 s frame: 12 sources playing (10 effects, 2 music), mixed when a sink is set.
void BM_FrameMix(benchmark::State& state) {
    const bool withSink = state.range(0) != 0;
    engine::Engine e(std::make_unique<engine::FixedClock>(1.0 / 60.0));
    engine::Engine::Scope scope(e);
    e.log().SetEcho(false);
    const auto bank = engine::SoundBank::Load(kSounds);
    auto& sound = engine::SoundSystem::Current();
    size_t mixed = 0;
    if (withSink) sound.SetSink([&](std::span<const float> s) { mixed += s.size(); }, 48000);
    auto& node = e.CreateNode("speakers");
    std::vector<engine::SoundSource*> sources;
    for (int i = 0; i < 12; ++i) {
        auto& s = node.AddComponent<engine::SoundSource>();
        s.playOnAwake = false;
        s.loop = true;
        s.SetClip(bank.Find(i < 2 ? "bgm_action_1" : "fight_1"));
        s.Play();
        sources.push_back(&s);
    }
    for (auto _ : state) sound.Advance(1.0 / 60.0);
    state.counters["samples/frame"] =
        withSink ? static_cast<double>(mixed) / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_FrameMix)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
