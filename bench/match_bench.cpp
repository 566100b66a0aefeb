// One frame of the host in a running match with many live units of mixed species walking,
// meeting and syncing to a joining copy over the in-process transport; the joining copy's frame
// runs outside the measured time.
#include <benchmark/benchmark.h>

#include "bench/LiveMatch.h"
#include "platform/engine/ContactSystem.h"

namespace {

using bench::LiveMatch;

void BM_HostFrameWithLiveUnits(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    LiveMatch match;
    match.TopUp(count);
    match.StepBoth(60);  // spawns have reached the joining copy; units walk and meet
    size_t live = 0, pairs = 0;
    for (auto _ : state) {
        match.StepHost();
        state.PauseTiming();
        pairs += match.host().contacts().PairCount();
        match.StepJoin();
        live += match.Live();
        match.TopUp(count);
        state.ResumeTiming();
    }
    state.counters["live_units"] =
        benchmark::Counter(static_cast<double>(live) / state.iterations());
    // Units crowd five lanes, so overlapping pairs grow with the square of the count.
    state.counters["contact_pairs"] =
        benchmark::Counter(static_cast<double>(pairs) / state.iterations());
}
BENCHMARK(BM_HostFrameWithLiveUnits)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(300)
    ->Arg(600)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
