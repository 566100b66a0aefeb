// The window front end over a small scene, under SDL's dummy video and audio drivers: input
// pushed as SDL events reaches the UI, and the drawn frame shows the sprites and the label.
#if __has_include(<SDL.h>)  // only builds that have the front end link SDL

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>

#include "app/sdl/AudioOutput.h"
#include "app/sdl/SpriteAtlas.h"
#include "app/sdl/Window.h"
#include "platform/engine/Camera.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/sound/SoundSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"

namespace {

using frontend::Window;
using frontend::WindowOptions;

constexpr int kWidth = 270;  // a quarter of the reference screen
constexpr int kHeight = 480;
// The two colours differ by at least 50 in each channel, far more than the tolerance of 3, so
// swapped pictures would fail.
constexpr SDL_Color kCowColour{200, 50, 50, 255};
constexpr SDL_Color kBullColour{50, 100, 200, 255};

// Builds a small scene with a sprite, a skeleton, a button, a label and a text field, then opens
// the window on it. Tests push SDL events, call Frame to have them handled, and look at the UI
// objects or at a captured picture.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both drivers must be chosen before the window starts SDL. The last argument replaces a
        // value already set in the environment, so no real display or sound device is used.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine.log().SetEcho(false);
        engine.log().StartCapture();
        // Stays in force to the end of the set-up, so nodes, components and the window are all
        // made with this engine as the current one.
        engine::Engine::Scope current(engine);

        engine.CreateNode("Camera").AddComponent<engine::Camera>().orthographicSize = 5;
        cow = &engine.CreateNode("Cow");
        cow->transform.localPosition = {-1.5f, 2, 0};
        cow->transform.localScale = {2, 2, 1};
        cow->AddComponent<engine::WorldSprite>().sprite = "cow";

        // The data holds just a name and one idle animation; what the test expects to see for it
        // is the plain picture bull.svg.
        auto data = std::make_shared<engine::SkeletonData>();
        data->name = "bull";
        data->animations = {{"idle", 1.0f}};
        bull = &engine.CreateNode("Bull");
        bull->transform.localPosition = {1.5f, 2, 0};
        bull->transform.localScale = {2, 2, 1};
        auto& skeleton = bull->AddComponent<engine::WorldSkeleton>();
        skeleton.skeletonDataAsset = data;
        skeleton.startingAnimation = "idle";

        engine::Node& canvas = engine.CreateNode("Overlay");
        canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);

        engine::Node& buttonNode = engine.CreateNode("Play", &canvas);
        buttonNode.transform.localPosition = {0, -400, 0};
        // UI sizes are in reference pixels, four to each window pixel, so this button covers about
        // 100 by 50 pixels of the window.
        buttonNode.AddComponent<ui::Rect>(Vector2{400, 200});
        buttonNode.AddComponent<ui::Image>("button");
        button = &buttonNode.AddComponent<ui::Button>();
        // Capturing this is sound because the button belongs to the engine, which is itself a
        // member of the fixture.
        button->onClick.AddListener([this] { ++clicks; });

        engine::Node& title = engine.CreateNode("Title", &canvas);
        title.transform.localPosition = {0, 0, 0};
        title.AddComponent<ui::Rect>(Vector2{800, 200});
        label = &title.AddComponent<ui::Label>("Pasture");
        // About 35 window pixels high, thick enough for strokes with solid red inside rather than
        // just blended edges.
        label->fontSize = 140;
        label->color = {1, 0, 0, 1};

        engine::Node& fieldNode = engine.CreateNode("Code", &canvas);
        fieldNode.transform.localPosition = {0, 600, 0};
        fieldNode.AddComponent<ui::Rect>(Vector2{400, 120});
        fieldNode.AddComponent<ui::Image>();
        field = &fieldNode.AddComponent<ui::InputField>();

        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        art = std::filesystem::temp_directory_path() /
              ("window-test-art-" + std::to_string(::getpid()));
        std::filesystem::create_directories(art);
        WriteSquare("cow", kCowColour);
        WriteSquare("bull", kBullColour);

        WindowOptions options;
        options.artFolder = art.string();
        options.width = kWidth;
        options.height = kHeight;
        window = std::make_unique<Window>(engine, options);
    }

    void TearDown() override {
        // The window closes before its art folder is deleted. A test may already have closed it,
        // and resetting an empty pointer does nothing.
        window.reset();
        std::filesystem::remove_all(art);
    }

    // A square picture of one colour.
    void WriteSquare(const char* name, SDL_Color c) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the window can read it. The rectangle fills the whole view box, which
        // leaves no transparent margin.
        std::ofstream(art / (std::string(name) + ".svg"))
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
               "height=\"10\" fill=\"rgb("
            << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")\"/></svg>";
    }

    // Window coordinates (origin top left) of a UI node's centre.
    SDL_Point WindowPoint(const engine::Node& node) {
        engine::Engine::Scope current(engine);
        const Vector2 screen = *node.Get<ui::Rect>()->CentreOnScreen();
        // Engine screen y counts up and window y counts down: a screen y of 140 in the 480-pixel
        // window becomes 340. The rectangle must have a place on screen, as the result is
        // dereferenced unchecked.
        return {static_cast<int>(screen.x), kHeight - static_cast<int>(screen.y)};
    }

    // Window pixel of a world point.
    SDL_Point WorldPixel(Vector3 world) {
        engine::Engine::Scope current(engine);
        const Vector3 s = engine.MainCamera()->WorldToScreenPoint(world);
        // The extra 1 turns a height into a row index: rows run from 0 to 479, so a screen y of 0
        // is row 479 and not 480, which would lie outside the picture.
        return {static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y)};
    }

    void Mouse(Uint32 type, SDL_Point at) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            // Motion carries the held left button in its state, so it reads as a drag and not as a
            // hover.
            e.motion.x = at.x, e.motion.y = at.y, e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = at.x, e.button.y = at.y;
        }
        // SDL copies the event into its queue, so the local one may go out of scope at once.
        SDL_PushEvent(&e);
    }

    void Finger(Uint32 type, SDL_Point at) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = 7;
        // SDL gives finger positions as fractions of the window, so x = 135 of 270 is sent as 0.5
        // and the window has to scale it back to pixels.
        e.tfinger.x = static_cast<float>(at.x) / kWidth;
        e.tfinger.y = static_cast<float>(at.y) / kHeight;
        SDL_PushEvent(&e);
    }

    static SDL_Color Pixel(const SDL_Surface& s, SDL_Point at) {
        // The pitch is in bytes and may include padding, so the row is found with byte arithmetic
        // before it is read as pixels. This needs a format of 32 bits a pixel and a point inside
        // the surface.
        const auto* row = static_cast<const Uint8*>(s.pixels) + at.y * s.pitch;
        Uint8 r, g, b, a;
        SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[at.x], s.format, &r, &g, &b, &a);
        return {r, g, b, a};
    }

    // Declared first and so destroyed last, after the window that uses it. The raw pointers below
    // refer to nodes and components the engine owns.
    engine::Engine engine{std::make_unique<engine::FixedClock>()};
    engine::Node* cow = nullptr;
    engine::Node* bull = nullptr;
    ui::Button* button = nullptr;
    ui::Label* label = nullptr;
    ui::InputField* field = nullptr;
    int clicks = 0;
    std::filesystem::path art;
    std::unique_ptr<Window> window;
};

TEST_F(WindowTest, PointerEventsFromMouseAndTouchReachTheButton) {
    struct Case {
        bool touch;
        bool releaseAway;
        int clicks;
        const char* why;
    };
    const Case cases[] = {
        {false, false, 1, "mouse press and release on the button"},
        {true, false, 1, "a finger's tap on the button"},
        {false, true, 0, "mouse pressed on the button, released far from it"},
        {true, true, 0, "a finger that slides off the button"},
    };
    const SDL_Point on = WindowPoint(button->node());
    // Straight above the button near the window's top edge, so moving there changes y alone and
    // ends well outside the button.
    const SDL_Point away{on.x, 20};
    for (const Case& c : cases) {
        clicks = 0;
        const SDL_Point release = c.releaseAway ? away : on;
        c.touch ? Finger(SDL_FINGERDOWN, on) : Mouse(SDL_MOUSEBUTTONDOWN, on);
        // The press gets a frame of its own, so the button has seen it before the move and the
        // release arrive together in the next one.
        ASSERT_TRUE(window->Frame());
        c.touch ? Finger(SDL_FINGERMOTION, release) : Mouse(SDL_MOUSEMOTION, release);
        // Queued after the motion, so the pointer is already at the release point when it lifts.
        // Both kinds of input take the same path and should give the same number of clicks.
        c.touch ? Finger(SDL_FINGERUP, release) : Mouse(SDL_MOUSEBUTTONUP, release);
        ASSERT_TRUE(window->Frame());
        EXPECT_EQ(clicks, c.clicks) << c.why;
    }
}

TEST_F(WindowTest, TypedTextAndBackspaceReachTheFocusedField) {
    {
        engine::Engine::Scope current(engine);
        field->ActivateInputField();
    }
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "hé");
    SDL_PushEvent(&text);
    // The same text twice makes "héhé". Backspace has to remove the last character whole: é takes
    // two bytes in UTF-8, and dropping a single byte would leave broken text instead of "héh".
    SDL_PushEvent(&text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&key);
    ASSERT_TRUE(window->Frame());
    EXPECT_EQ(field->text(), "héh");
}

TEST_F(WindowTest, DrawsSpritesSkeletonsAndLabels) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(window->Frame());
    frontend::SurfacePtr frame = window->Capture();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->w, kWidth);
    ASSERT_EQ(frame->h, kHeight);

    // Each picture's own colour at its centre, from its SVG file.
    struct Picture {
        Vector3 at;
        const char* sprite;
        SDL_Color want;
    };
    for (const Picture& p : {Picture{{-1.5f, 2, 0}, "cow", kCowColour},
                             Picture{{1.5f, 2, 0}, "bull", kBullColour}}) {
        const SDL_Color want = p.want;
        const SDL_Color got = Pixel(*frame, WorldPixel(p.at));
        EXPECT_NEAR(got.r, want.r, 3) << p.sprite;
        EXPECT_NEAR(got.g, want.g, 3) << p.sprite;
        EXPECT_NEAR(got.b, want.b, 3) << p.sprite;
    }

    // The red title: strongly red pixels inside its rectangle, none when it is empty.
    auto redPixels = [&](const SDL_Surface& s) {
        const SDL_Point c = WindowPoint(label->node());
        int red = 0;
        // The area of 201 by 51 pixels matches the title's 800 by 200 rectangle at quarter scale,
        // centred on the label.
        for (int y = c.y - 25; y <= c.y + 25; ++y)
            for (int x = c.x - 100; x <= c.x + 100; ++x) {
                const SDL_Color p = Pixel(s, {x, y});
                // The comparison adds 1 or 0. Its limits leave out edge pixels blended far into
                // the background.
                red += p.r > 180 && p.g < 80 && p.b < 80;
            }
        return red;
    };
    EXPECT_GT(redPixels(*frame), 100);
    label->text.clear();
    // No Frame runs after the text is cleared, so this also relies on Capture drawing the current
    // scene anew.
    EXPECT_EQ(redPixels(*window->Capture()), 0);
}

TEST_F(WindowTest, ScreenFollowsTheWindowSizeAndALandscapeWindowIsLetterboxed) {
    // At a height of 540 a 9 to 16 field is about 304 pixels wide, from x = 328 to 632 when
    // centred. The sample at x = 3 is therefore in the left bar, and the one at x = 480 is in the
    // middle of the field.
    SDL_SetWindowSize(window->handle(), 960, 540);
    ASSERT_TRUE(window->Frame());
    EXPECT_EQ(engine.screenWidth(), 960);
    EXPECT_EQ(engine.screenHeight(), 540);
    frontend::SurfacePtr frame = window->Capture();
    ASSERT_TRUE(frame);
    const SDL_Color bar = Pixel(*frame, {3, 270});
    const SDL_Color field = Pixel(*frame, {480, 3});
    EXPECT_LT(bar.r + bar.g + bar.b, 48) << "beside the portrait field";
    EXPECT_GT(field.r + field.g + field.b, 96) << "inside the portrait field";
}

TEST_F(WindowTest, SoundGoesToTheDeviceWhileTheWindowIsOpen) {
    engine::SoundSystem& sound = engine::SoundSystem::Of(engine);
    ASSERT_NE(window->audio(), nullptr);
    ASSERT_TRUE(window->audio()->open());
    EXPECT_EQ(sound.sinkRate(), window->audio()->sampleRate());
    // The sound system outlives the window, so it can still be asked for its rate; 0 shows that
    // closing the window detached the device.
    window.reset();
    EXPECT_EQ(sound.sinkRate(), 0);
}

TEST_F(WindowTest, EscapeAndCloseEndTheLoop) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_QUIT)}) {
        // Closed before the next one is built: assigning straight away would construct the new
        // window while the old one was still open.
        window.reset();
        window = std::make_unique<Window>(engine, WindowOptions{});
        ASSERT_TRUE(window->Frame());
        SDL_Event e{};
        e.type = type;
        // Set for both kinds, though it matters to the key press alone, as a quit event has no
        // key.
        e.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&e);
        // Taken after one good frame, so an unchanged count shows that the closing call returned
        // before stepping the engine.
        const long before = engine.time().frame;
        EXPECT_FALSE(window->Frame());
        EXPECT_EQ(engine.time().frame, before) << "no frame is stepped after the close";
    }
}

}  // namespace

#endif
