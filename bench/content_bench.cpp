// The cost of one copy's content load at start-up (read, check and wire the five data files), and
// of the merge query the hand runs for every slot at every pointer move of a drag.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "content/ContentLoader.h"
#include "content/TemplateNames.h"

namespace {

const std::vector<std::string>& kTemplates = TemplateNames::Shipped();

void BM_LoadShippedContent(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentLoader::Load(ContentLoader::DefaultFolder(), kTemplates));
}
BENCHMARK(BM_LoadShippedContent)->Unit(benchmark::kMicrosecond);

// Six slots tinted against one dragged card, as the hand does on each pointer move.
void BM_MergeTintsOfAHand(benchmark::State& state) {
    const auto data = ContentLoader::Load(ContentLoader::DefaultFolder(), kTemplates);
    const auto& kinds = data->animalTypes;
    const std::shared_ptr<AnimalType> hand[] = {kinds[0], kinds[1], kinds[3],
                                                kinds[6], kinds[9], kinds[12]};
    std::shared_ptr<AnimalType> result;
    for (auto _ : state)
        for (const auto& slot : hand)
            benchmark::DoNotOptimize(slot->CanMergeWith(*kinds[0], result));
}
BENCHMARK(BM_MergeTintsOfAHand);

}  // namespace

BENCHMARK_MAIN();
