// One frame of a busy board, and the contact step alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "platform/engine/BoxTrigger.h"
#include "platform/engine/ContactSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/engine/Random.h"

namespace {

struct Ticker : engine::Component {
    float value = 0;
    void Update() override { value += static_cast<float>(engine().time().delta); }
};

// Walks up and down its lane, so contacts begin and end all the time.
struct Walker : engine::Component {
    // Radians per second: at speed 2 a frame of 1/60 s adds about 0.033 to the phase, which from
    // phase 0 moves the unit to y = 0.6.
    float speed = 1;
    float phase = 0;
    void Update() override {
        phase += static_cast<float>(engine().time().delta) * speed;
        transform().localPosition.y = 18 * std::sin(phase);
    }
};

// Holds the number of current overlaps, so each begin must be matched by one end. It gives the
// contact callbacks a small piece of real work.
struct Contact : engine::Component {
    int contacts = 0;
    void OnContactBegin(engine::Trigger&) override { ++contacts; }
    void OnContactEnd(engine::Trigger&) override { --contacts; }
};

struct Board {
    explicit Board(int updaters, int colliders)
        : engine(std::make_unique<engine::FixedClock>(1.0 / 60.0)) {
        engine.log().SetEcho(false);
        engine::Engine::Scope scope(engine);
        // A fixed seed gives every board of the same size the same positions, speeds and phases,
        // so runs can be compared. Adding or reordering a draw changes the whole layout.
        engine::Random random(7);
        for (int i = 0; i < updaters; ++i) engine.CreateNode("ticker").AddComponent<Ticker>();
        for (int i = 0; i < colliders; ++i) {
            engine::Node& n = engine.CreateNode("unit");
            // Only x lasts: Walker sets y from its phase on each update.
            n.transform.localPosition = {random.Range(-10.0f, 10.0f), random.Range(-18.0f, 18.0f),
                                         0};
            n.AddComponent<engine::BoxTrigger>().size = {0.8f, 0.8f};
            auto& w = n.AddComponent<Walker>();
            w.speed = random.Range(0.5f, 2.0f);
            w.phase = random.Range(0.0f, 6.28f);
            n.AddComponent<Contact>();
        }
        engine.RunFor(2);  // everything started
    }
    engine::Engine engine;
};

void BM_FrameWith1000UpdatersAnd500MovingTriggers(benchmark::State& state) {
    Board board(1000, 500);
    for (auto _ : state) board.engine.Step();
    // Read once after the loop, so it is the pair count of the last frame and not an average.
    state.counters["pairs"] = static_cast<double>(board.engine.contacts().PairCount());
}
BENCHMARK(BM_FrameWith1000UpdatersAnd500MovingTriggers)->Unit(benchmark::kMicrosecond);

// The engine is not stepped in the loop, so no Walker runs and the units are moved by hand. Those
// moves are part of the measured time.
void BM_ContactStep500Triggers(benchmark::State& state) {
    Board board(0, 500);
    engine::Engine::Scope scope(board.engine);
    std::vector<engine::Node*> units;
    // The plain pointers stay good because the loop neither creates nor destroys nodes.
    for (const auto& n : board.engine.world().nodes()) units.push_back(n.get());
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        // Speeds rise with the index from 0.5 to about 2, the range Walker gets; unit 100 turns at
        // 0.8 radians per second. The added index spreads the starting phases.
        for (size_t i = 0; i < units.size(); ++i)
            units[i]->transform.localPosition.y =
                18 * std::sin(t * (0.5f + 0.003f * static_cast<float>(i)) + static_cast<float>(i));
        board.engine.contacts().Step();
    }
    state.counters["pairs"] = static_cast<double>(board.engine.contacts().PairCount());
}
BENCHMARK(BM_ContactStep500Triggers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
