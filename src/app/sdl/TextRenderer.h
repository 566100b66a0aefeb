// app/sdl/TextRenderer.h — text in DejaVu Sans through SDL_ttf, kept as textures.
#pragma once
#include <SDL.h>

#include <map>
#include <string>
#include <unordered_map>

#include "app/sdl/SdlPtr.h"

namespace engine {
class Log;
}

namespace frontend {

class TextRenderer {
public:
    struct Texture {
        SDL_Texture* texture = nullptr;  // white text, to be colour-modulated; null: nothing to draw
        int width = 0;
        int height = 0;
    };

    // A font that cannot be opened is one warning; text is then left out.
    TextRenderer(SDL_Renderer* renderer, const std::string& fontPath, engine::Log& log);
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;
    ~TextRenderer();

    bool hasFont() const { return available_; }
    // The text at a pixel size, wrapped at wrapWidth pixels (0: one line); kept until the cache
    // fills up, since most labels show the same text frame after frame.
    Texture Text(const std::string& utf8, int pixelSize, int wrapWidth);
    // A surface of the text (white, blended), for pictures built once.
    SurfacePtr Surface(const std::string& utf8, int pixelSize);

private:
    TTF_Font* Font(int pixelSize);

    SDL_Renderer* renderer_;
    std::string path_;
    engine::Log& log_;
    bool available_ = false;
    std::map<int, FontPtr> fonts_;
    struct Cached {
        TexturePtr texture;
        int width = 0;
        int height = 0;
    };
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace frontend
