// app/sdl/SpriteAtlas.h — the pictures behind sprite names.
#pragma once
#include <SDL.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "app/sdl/SdlPtr.h"

namespace frontend {

class TextRenderer;

// No image assets ship: each sprite name becomes a rounded tile in a colour taken from the name,
// with the name's initials on it, so every picture on screen can be told apart and named.
class SpriteAtlas {
public:
    static constexpr int kSize = 128;  // pixels of one tile

    SpriteAtlas(SDL_Renderer* renderer, TextRenderer& text);
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // Made on first use and kept; null only if SDL cannot make a texture.
    SDL_Texture* Get(const std::string& name);
    // A white texture for images without a sprite, which paint their colour.
    SDL_Texture* Plain();

    // The same name always gives the same colour.
    static SDL_Color ColourOf(std::string_view name);
    // "hp_bar" -> "HB", "CowCard" -> "CC", "milk" -> "MI".
    static std::string InitialsOf(std::string_view name);

private:
    SurfacePtr Paint(const std::string& name);

    SDL_Renderer* renderer_;
    TextRenderer& text_;
    std::unordered_map<std::string, TexturePtr> tiles_;
    TexturePtr plain_;
};

}  // namespace frontend
