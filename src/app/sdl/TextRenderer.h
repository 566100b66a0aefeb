// app/sdl/TextRenderer.h — text through SDL_ttf in two faces (DejaVu Sans for body text, a rounded
// display face for titles and buttons), fitted to its box and kept as textures.
#pragma once
#include <SDL.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/sdl/SdlPtr.h"

namespace engine {
class Log;
}

namespace frontend {

class TextRenderer {
public:
    enum class Face { Body, Display };

    struct Texture {
        SDL_Texture* texture = nullptr;  // null: nothing to draw
        int width = 0;
        int height = 0;
        int pixelSize = 0;  // the size it was rendered at, after fitting
    };

    // A face that cannot be opened is one warning: the display face then falls back to the body
    // face, and without a body face text is left out.
    TextRenderer(SDL_Renderer* renderer, const std::string& bodyPath, const std::string& displayPath,
                 engine::Log& log);
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;
    ~TextRenderer();

    bool hasFont() const { return available_; }
    // The text wrapped at boxWidth pixels and shrunk from pixelSize until it fits the box (down
    // to a floor); boxWidth 0: one line, no fitting. Kept until the cache fills up, since most
    // labels show the same text frame after frame. Drawn in `colour` (its alpha is left to the
    // copy): a colour-modulated copy is several times slower in the software renderer.
    Texture Text(const std::string& utf8, Face face, int pixelSize, int boxWidth, int boxHeight,
                 SDL_Color colour);

private:
    TTF_Font* Font(Face face, int pixelSize);
    SurfacePtr Render(const std::string& utf8, Face face, int pixelSize, int wrapWidth,
                      SDL_Color colour);

    SDL_Renderer* renderer_;
    std::string paths_[2];
    engine::Log& log_;
    bool available_ = false;
    std::map<std::pair<int, int>, FontPtr> fonts_;  // (face, pixel size)
    struct Cached {
        TexturePtr texture;
        int width = 0;
        int height = 0;
        int pixelSize = 0;
    };
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace frontend
