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

    // The picture for a rectangle of about width x height pixels. Sizes are rounded up to steps a
    // fifth apart, so a card growing in does not rasterise a texture every frame. Null when the
    // name has no picture (the start-up art check makes that a content fault).
    SDL_Texture* Get(const std::string& name, float width, float height);
    // A white texture for images without a sprite, which paint their colour.
    SDL_Texture* Plain();

    // The pixel size a request is rasterised at (exposed for the tests).
    static int Step(float pixels);

private:
    const std::string* Source(const std::string& name);

    SDL_Renderer* renderer_;
    std::filesystem::path folder_;
    // The SVG text of each name read so far; empty when there is no file.
    std::unordered_map<std::string, std::string> sources_;
    std::map<std::tuple<std::string, int, int>, TexturePtr> textures_;
    TexturePtr plain_;
};

}  // namespace frontend
