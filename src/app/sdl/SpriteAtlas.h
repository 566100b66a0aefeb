// app/sdl/SpriteAtlas.h — the pictures behind sprite names: the game's SVG art, rasterised at the
// size it is shown and kept as textures.
#pragma once
#include <SDL.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "app/sdl/SdlPtr.h"

namespace frontend {

class SpriteAtlas {
public:
    // Pictures are the files <artFolder>/<sprite name>.svg.
    SpriteAtlas(SDL_Renderer* renderer, std::filesystem::path artFolder);
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // The picture rasterised at width x height pixels (rounded), mirrored left to right when
    // asked, so that drawing it is a plain copy: scaled, turned or flipped copies are slow in the
    // software renderer. Null when the name has no picture (the start-up art check makes that a
    // content fault).
    SDL_Texture* Get(const std::string& name, float width, float height, bool mirrored = false);
    // A white texture for images without a sprite, which paint their colour.
    SDL_Texture* Plain();

private:
    const std::string* Source(const std::string& name);

    SDL_Renderer* renderer_;
    std::filesystem::path folder_;
    // The SVG text of each name read so far; empty when there is no file.
    std::unordered_map<std::string, std::string> sources_;
    std::map<std::tuple<std::string, int, int, bool>, TexturePtr> textures_;
    TexturePtr plain_;
};

}  // namespace frontend
