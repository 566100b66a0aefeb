// pasture-duel: one copy of the game.
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/RealClock.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Pasture Duel: a one-against-one animal-card merge battle"};
    bool headless = false;
    std::string settingsPath;
    long frames = -1;
    app.add_flag("--headless", headless, "run the frame loop without a window");
    app.add_option("--settings", settingsPath, "stored-settings file (default: per-user file)");
    app.add_option("--frames", frames, "stop after this many frames (default: run until stopped)")
        ->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);

    if (!headless) {
        std::fprintf(stderr, "pasture-duel: this build has no window front end; running headless\n");
    }

    engine::Engine game(std::make_unique<engine::RealClock>());
    engine::Engine::Scope current(game);
    game.prefs().Open(settingsPath.empty() ? engine::Prefs::DefaultPath()
                                           : std::filesystem::path(settingsPath));
    game.SetTargetFrameRate(120);

    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    for (long frame = 0; !stopRequested && (frames < 0 || frame < frames); ++frame) game.Step();
    return 0;
}
