/*
 * Runs one engine inside an SDL window. Each Frame drains the SDL events into the UI's
 * EventSystem, checks the stop conditions and steps the engine; drawing happens within that step,
 * through the Present hook that the constructor adds. Present also lowers the engine's frame rate
 * once the picture has stood still, and Wake, called for each event and each redraw, puts it back.
 * UpdateScreenSize gives the engine the renderer's output size, and pointer positions are scaled
 * to that same size.
 */
#include "app/sdl/Window.h"

#include <stdexcept>

#include "app/sdl/AudioOutput.h"
#include "app/sdl/SceneDrawer.h"
#include "app/sdl/SpriteAtlas.h"
#include "app/sdl/TextRenderer.h"
#include "platform/ui/EventSystem.h"

namespace frontend {

Window::Window(engine::Engine& engine, const WindowOptions& options)
    : engine_(engine), options_(options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
    // Touch arrives as finger events; SDL's mouse copies of them would press twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // Tiles are small and stretched to any size: smooth them.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options_.width, options_.height,
                                   SDL_WINDOW_RESIZABLE));
    if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    // Without a window renderer_ stays null too, so one test covers both failures. A constructor
    // that throws runs no destructor, so the subsystem is shut down here; the error text is copied
    // first because the clean-up calls may replace it.
    if (!renderer_) {
        const std::string why = SDL_GetError();
        window_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open the window: " + why);
    }
    text_ = std::make_unique<TextRenderer>(
        renderer_.get(), options_.fontPath.empty() ? kDefaultFontPath : options_.fontPath,
        options_.displayFontPath.empty() ? kDefaultDisplayFontPath : options_.displayFontPath,
        engine_.log());
    atlas_ = std::make_unique<SpriteAtlas>(renderer_.get(), options_.artFolder);
    drawer_ = std::make_unique<SceneDrawer>(renderer_.get(), *atlas_, *text_);
    if (options_.sound) audio_ = std::make_unique<AudioOutput>(engine_);
    UpdateScreenSize();
    SDL_StartTextInput();
    // Added last, because Present needs the renderer and the drawer.
    presentHook_ = engine_.AddFrameHook(engine::FrameStage::Present, [this] { Present(); });
}

Window::~Window() {
    // The hook captures this, so it goes before anything Present uses. The drawer was built on the
    // atlas and the text renderer, and their textures must be freed while the renderer still
    // exists.
    engine_.RemoveFrameHook(presentHook_);
    SDL_StopTextInput();
    audio_.reset();
    drawer_.reset();
    atlas_.reset();
    text_.reset();
    renderer_.reset();
    window_.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::Run() {
    while (Frame()) {
    }
}

bool Window::Frame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    if (options_.stop && options_.stop->load()) open_ = false;
    // Tested before the step: a limit of 0 closes without stepping, a limit of 3 steps at counts
    // 0, 1 and 2.
    if (options_.frames >= 0 && frame_ >= options_.frames) open_ = false;
    if (!open_) return false;
    {
        engine::Engine::Scope current(engine_);
        engine_.Step();
    }
    ++frame_;
    // The count is already raised, so 30 means after the 30th step; a lower `frames` limit closes
    // the window before that.
    if (!options_.screenshotPath.empty() && frame_ == options_.screenshotFrame) {
        if (!SaveScreenshot(options_.screenshotPath))
            engine_.log().Error("Cannot save the screenshot {0}: {1}", options_.screenshotPath,
                                SDL_GetError());
        open_ = false;
    }
    return open_;
}

// List stands first in the test so that it runs on every call; behind redraw_ it would be skipped
// whenever that is set. The count is compared with ==, so the rate drops once per run of still
// frames, at the 30th. An engine already at the idle rate leaves busyFrameRate_ at 0, which tells
// Wake there is nothing to restore.
void Window::Present() {
    // An unchanged picture is neither drawn nor presented; after a while of them the copy steps
    // at the idle rate, until the picture changes or the player acts.
    if (drawer_->List(engine_) || redraw_) {
        drawer_->Render();
        SDL_RenderPresent(renderer_.get());
        redraw_ = false;
        still_ = 0;
        Wake();
    } else if (++still_ == kStillFramesBeforeIdle && engine_.targetFrameRate() != kIdleFrameRate) {
        busyFrameRate_ = engine_.targetFrameRate();
        engine_.SetTargetFrameRate(kIdleFrameRate);
    }
}

// Say 60 was lowered to 15: a rate still at 15 returns to 60, but if 30 was set meanwhile, 30
// stays and the 60 is forgotten.
void Window::Wake() {
    if (busyFrameRate_ == 0) return;
    // Only the rate this window lowered is put back; a rate set since then stays.
    if (engine_.targetFrameRate() == kIdleFrameRate) engine_.SetTargetFrameRate(busyFrameRate_);
    busyFrameRate_ = 0;
}

void Window::UpdateScreenSize() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    // A failed query or an empty output keeps the last good size.
    if (w > 0 && h > 0) engine_.SetScreenSize(w, h);
}

Vector2 Window::ToScreen(float x, float y) const {
    // Window points and output pixels differ on high-density screens.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    // With a 540 x 960 window and a 1080 x 1920 output both factors are 2, so the point (100, 200)
    // becomes (200, 1920 - 400) = (200, 1520). A window size of zero gives the factor 1 instead of
    // a division by zero.
    const float sx = ww > 0 ? static_cast<float>(engine_.screenWidth()) / ww : 1;
    const float sy = wh > 0 ? static_cast<float>(engine_.screenHeight()) / wh : 1;
    return {x * sx, static_cast<float>(engine_.screenHeight()) - y * sy};
}

void Window::HandleEvent(const SDL_Event& event) {
    ui::EventSystem& input = ui::EventSystem::Of(engine_);
    Wake();
    switch (event.type) {
        case SDL_QUIT:
            open_ = false;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateScreenSize();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) redraw_ = true;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) open_ = false;
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) open_ = false;
            if (event.key.keysym.sym == SDLK_BACKSPACE) input.PressKey(ui::Key::Backspace);
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                input.PressKey(ui::Key::Enter);
            break;
        case SDL_TEXTINPUT:
            input.TypeText(event.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A press made while a finger holds the pointer leaves mouseDown_ false, so its moves
            // and release are dropped too.
            if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID ||
                finger_ || mouseDown_)
                break;
            mouseDown_ = true;
            input.PointerDown(ToScreen(static_cast<float>(event.button.x),
                                       static_cast<float>(event.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_ && event.motion.which != SDL_TOUCH_MOUSEID)
                input.PointerMove(ToScreen(static_cast<float>(event.motion.x),
                                           static_cast<float>(event.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            input.PointerUp(ToScreen(static_cast<float>(event.button.x),
                                     static_cast<float>(event.button.y)));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are shares of the window.
            const Vector2 at{event.tfinger.x * engine_.screenWidth(),
                             (1 - event.tfinger.y) * engine_.screenHeight()};
            // Only the finger whose id is stored moves or releases the pointer. A second finger
            // stays ignored even after the first lifts, until it touches down anew.
            if (event.type == SDL_FINGERDOWN) {
                if (finger_ || mouseDown_) break;
                finger_ = event.tfinger.fingerId;
                input.PointerDown(at);
            } else if (finger_ && *finger_ == event.tfinger.fingerId) {
                if (event.type == SDL_FINGERMOTION) {
                    input.PointerMove(at);
                } else {
                    finger_.reset();
                    input.PointerUp(at);
                }
            }
            break;
        }
        default:
            break;
    }
}

SurfacePtr Window::Capture() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) return nullptr;
    // What was presented may be gone from the back buffer: draw the copy again, unpresented.
    drawer_->Draw(engine_);
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels,
                             surface->pitch) != 0)
        return nullptr;
    return surface;
}

bool Window::SaveScreenshot(const std::string& path) {
    SurfacePtr frame = Capture();
    return frame && SDL_SaveBMP(frame.get(), path.c_str()) == 0;
}

int RunWindow(engine::Engine& engine, const WindowOptions& options) {
    try {
        // The window lives inside the try block, so it is already torn down when the handler logs.
        // Exceptions other than std::runtime_error pass on to the caller.
        Window window(engine, options);
        window.Run();
    } catch (const std::runtime_error& e) {
        engine.log().Error("{0}", e.what());
        return 1;
    }
    return 0;
}

}  // namespace frontend
