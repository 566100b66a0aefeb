// app/sdl/WindowOptions.h — how the window front end opens and when it stops.
#pragma once
#include <atomic>
#include <string>

namespace frontend {

struct WindowOptions {
    std::string title = "Pasture Duel";
    int width = 540;  // portrait, half the 1080 x 1920 reference screen
    int height = 960;
    // Empty: the Debian DejaVu Sans for body text and Comfortaa Bold for titles and buttons.
    std::string fontPath;
    std::string displayFontPath;
    // The game's SVG pictures, one <sprite name>.svg each.
    std::string artFolder;
    bool sound = true;
    long frames = -1;            // stop after this many frames; -1 runs until closed
    std::string screenshotPath;  // when set: a BMP of the frame `screenshotFrame`, then close
    long screenshotFrame = 30;
    // Set from elsewhere (a signal handler) to close the window at the next frame.
    const std::atomic<bool>* stop = nullptr;
};

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDefaultDisplayFontPath =
    "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

}  // namespace frontend
