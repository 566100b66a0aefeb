// app/sdl/Window.h — the window front end of one copy: a portrait SDL window that steps the
// copy once per displayed frame, draws it, feeds it pointer and keyboard input and plays its
// sound.
#pragma once
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "app/sdl/SdlPtr.h"
#include "app/sdl/WindowOptions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"

namespace frontend {

class AudioOutput;
class SceneDrawer;
class SpriteAtlas;
class TextRenderer;

class Window {
public:
    // Opens the window (and the sound device when asked); throws std::runtime_error when SDL
    // cannot make a window. The copy draws through the window from its next frame on.
    Window(engine::Engine& engine, const WindowOptions& options);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Steps the copy until the window closes (close button, Escape, `stop`) or the frame limit.
    void Run();
    // Takes the window's events, then steps the copy once (which draws and presents). False once
    // the window has been asked to close.
    bool Frame();
    bool open() const { return open_; }

    // The copy drawn now, read back from the renderer (for screenshots and tests).
    SurfacePtr Capture();
    bool SaveScreenshot(const std::string& path);
    const AudioOutput* audio() const { return audio_.get(); }
    SDL_Window* handle() const { return window_.get(); }

private:
    void HandleEvent(const SDL_Event& event);
    void UpdateScreenSize();
    // A window point (SDL: origin top left) as the engine's screen point (origin bottom left).
    Vector2 ToScreen(float x, float y) const;
    void Present();
    // Back to the stepping rate of before the idle rate.
    void Wake();

    engine::Engine& engine_;
    WindowOptions options_;
    WindowPtr window_;
    RendererPtr renderer_;
    std::unique_ptr<TextRenderer> text_;
    std::unique_ptr<SpriteAtlas> atlas_;
    std::unique_ptr<SceneDrawer> drawer_;
    std::unique_ptr<AudioOutput> audio_;
    engine::Engine::HookId presentHook_ = 0;
    bool open_ = true;
    // Idle screens cost little: the picture is unchanged, so nothing moves that a player sees.
    static constexpr int kIdleFrameRate = 15;
    static constexpr int kStillFramesBeforeIdle = 30;
    int still_ = 0;           // presented frames in a row with an unchanged picture
    int busyFrameRate_ = 0;   // the rate before the idle rate; 0 while not idle
    bool redraw_ = true;      // the window needs its picture again (first frame, exposed)
    long frame_ = 0;
    // The one pointer the UI follows: the mouse's left button or the first finger down.
    bool mouseDown_ = false;
    std::optional<SDL_FingerID> finger_;
};

// What the program calls: opens the window over the copy and runs it to its close. Returns the
// process exit code (1 when no window could be opened).
int RunWindow(engine::Engine& engine, const WindowOptions& options);

}  // namespace frontend
