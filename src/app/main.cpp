// pasture-duel: one copy of the game.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/GameLaunch.h"
#include "app/HeadlessPlayer.h"
#include "content/ArtFiles.h"
#include "content/ContentLoader.h"
#include "content/GameAssets.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/RealClock.h"
#include "relay/CorvaneSettings.h"
#if PASTURE_HAS_WINDOW
#include "app/sdl/SceneDrawer.h"
#include "app/sdl/Window.h"
#endif

namespace {

// Set in the signal handler and read by the frame loop, or by the window through a pointer, hence
// atomic.
std::atomic<bool> stopRequested{false};

// Only sets the flag, as little else is allowed in a signal handler. The loop finishes its current
// frame and main returns normally, so destructors run.
void RequestStop(int) { stopRequested = true; }

}  // namespace

int main(int argc, char** argv) {
    // The relay settings take their own flags (--relay-host, ...); CLI11 reads the rest.
    std::vector<std::string> args(argv + 1, argv + argc);
    CorvaneSettings relaySettings;
    std::vector<std::string> rest;
    try {
        // Takes the relay's flags out first, since CLI11 would reject them as unknown.
        rest = relaySettings.ReadFlags(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pasture-duel: %s\n", e.what());
        return 2;
    }

    const std::filesystem::path dataFolder = ContentLoader::DefaultFolder();
    CLI::App app{"Pasture Duel: a one-against-one animal-card merge battle"};
    bool headless = false;
    std::string settingsPath;
    // Derived from the default data folder before parsing, so --data does not move it: a default
    // of /game/data gives /game/config/client.json.
    std::string configPath = (dataFolder.parent_path() / "config" / "client.json").string();
    std::string dataPath = dataFolder.string();
    std::string joinCode;
    std::string screenshotPath;
    std::string fontPath;
    // Negative means no limit. The option's check refuses negative numbers, so this is reached
    // only by leaving the flag out.
    long frames = -1;
    float cardSeconds = 0;
    app.add_flag("--headless", headless, "run the frame loop without a window");
#if PASTURE_HAS_WINDOW
    app.add_option("--screenshot", screenshotPath, "save frame 30 of the window as a BMP, then quit");
    app.add_option("--font", fontPath, "TrueType font of the window's text (default: DejaVu Sans)");
#endif
    app.add_option("--settings", settingsPath, "stored-settings file (default: per-user file)");
    app.add_option("--config", configPath, "client settings file")->capture_default_str();
    app.add_option("--data", dataPath, "folder of the game's data files")->capture_default_str();
    app.add_option("--join", joinCode, "headless: join the room of this code (default: host one)");
    app.add_option("--play-cards", cardSeconds,
                   "headless: in a match, merge or deploy a card every this many seconds (default: none)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--frames", frames, "stop after this many frames (default: run until stopped)")
        ->check(CLI::NonNegativeNumber);
    app.footer("Relay settings (also PASTURE_... variables and the config file's \"relay\" object):\n  " +
               [] {
                   std::string names;
                   for (const auto& n : CorvaneSettings::FlagNames()) names += n + " ";
                   return names;
               }());
    // CLI11's parse of a vector expects the arguments in reverse order.
    std::reverse(rest.begin(), rest.end());
    try {
        app.parse(rest);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives here as an exception; exit prints the text and gives the
        // matching exit code.
        return app.exit(e);
    }

    try {
        // The flags were read above to separate them, but the file and the environment may
        // overwrite their values, so they are read once more at the end.
        relaySettings.ReadFile(configPath);
        relaySettings.ReadEnvironment([](const char* name) { return std::getenv(name); });
        relaySettings.ReadFlags(args);  // flags win over the file and the environment
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pasture-duel: %s\n", e.what());
        return 2;
    }

#if !PASTURE_HAS_WINDOW
    if (!headless) {
        std::fprintf(stderr, "pasture-duel: this build has no window front end; running headless\n");
        headless = true;
    }
#endif

    engine::Engine game(std::make_unique<engine::RealClock>());
    // Declared after the engine, so it is destroyed first and never outlasts the copy it refers
    // to.
    engine::Engine::Scope current(game);
    // Opened before the launch below, so the stored settings are there when the title is built.
    game.prefs().Open(settingsPath.empty() ? engine::Prefs::DefaultPath()
                                           : std::filesystem::path(settingsPath));
    GameAssets assets;
    // Uses the path after parsing, so --data moves the pictures along with the data.
    const std::filesystem::path artFolder = std::filesystem::path(dataPath) / ArtFiles::kFolder;
    try {
        assets = GameAssets::Load(dataPath);
        // Every sprite the game can show has its picture, or the game does not start.
        std::set<std::string> drawnByWindow;
#if PASTURE_HAS_WINDOW
        // The window's drawer asks for these sprites itself, so they are added to the names taken
        // from the game data. Without a window the set stays empty.
        drawnByWindow = {frontend::SceneDrawer::kSliderFill, frontend::SceneDrawer::kSliderKnob,
                         frontend::SceneDrawer::kToggleCheck};
#endif
        // Runs in headless mode too. A failure throws, and the program ends with 2 before any root
        // object is built.
        ArtFiles::Check(artFolder, ArtFiles::Names(*assets.data, drawnByWindow));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pasture-duel: %s\n", e.what());
        return 2;
    }
    // A player in the window plays the title and the lobby; headless, a driver plays them: it
    // hosts a room (and logs its code) or joins the given one, and presses ready.
    if (headless) {
        GameLaunch::PrepareOverRelay(game, assets, relaySettings, joinCode);
        // The player registers its instance when it is created, so this must follow
        // PrepareOverRelay. The default of 0 plays no cards.
        HeadlessPlayer::instance.Get()->cardInterval = cardSeconds;
    } else
        GameLaunch::Start(game, assets, GameLaunch::OverRelay(relaySettings));
    game.SetTargetFrameRate(120);

    // Installed after loading, so an interrupt during the load still ends the process at once.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
#if PASTURE_HAS_WINDOW
    // The window runs its own loop, so it is handed the frame limit and the stop flag, and the
    // loop below is left to headless runs.
    if (!headless) {
        frontend::WindowOptions window;
        window.frames = frames;
        window.screenshotPath = screenshotPath;
        window.fontPath = fontPath;
        window.artFolder = artFolder.string();
        window.stop = &stopRequested;
        return frontend::RunWindow(game, window);  // 1, with an error line, when no window opens
    }
#endif
    // With frames at 3 this steps frames 0, 1 and 2; with 0 it steps none. The stop flag is tested
    // before each step.
    for (long frame = 0; !stopRequested && (frames < 0 || frame < frames); ++frame) game.Step();
    return 0;
}
