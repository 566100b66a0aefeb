// app/sdl/SpriteAtlas.h — the pictures behind sprite names: the game's SVG art, rasterised at the
// size it is shown and kept as textures.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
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
    // A size that is new while its picture is already changing size (growing in, squashing) is
    // stretched from a raster of a nearby step size: rasterising the SVG for every frame of an
    // animation is far slower. A size asked for on two frames running is rasterised exactly.
    // Tinted by `tint` (its alpha is ignored): a colour-modulated copy is several times slower.
    SDL_Texture* Get(const std::string& name, float width, float height, bool mirrored = false,
                     SDL_Color tint = {255, 255, 255, 255});
    // Starts the next frame's asks.
    void NextFrame();
    // The part of a texture of Get() that is not fully transparent (empty when none is); null for
    // other textures. Copying only that part spares blending the empty margins.
    const SDL_Rect* Content(SDL_Texture* texture) const;
    // A white texture for images without a sprite, which paint their colour.
    SDL_Texture* Plain();

private:
    // Name, width, height, mirrored, tint as 0xRRGGBB.
    using Key = std::tuple<std::string, int, int, bool, Uint32>;
    const std::string* Source(const std::string& name);
    // The SVG picture at exactly the key's size.
    SurfacePtr Rasterise(const Key& key);
    SDL_Texture* Keep(const Key& key, SurfacePtr surface);

    SDL_Renderer* renderer_;
    std::filesystem::path folder_;
    // The SVG text of each name read so far; empty when there is no file.
    std::unordered_map<std::string, std::string> sources_;
    std::map<Key, TexturePtr> textures_;
    std::unordered_map<const SDL_Texture*, SDL_Rect> content_;
    // The exact sizes asked for this frame and the one before, to tell steady sizes from passing
    // ones, and the frame each picture (name, mirrored) last changed size in.
    std::set<Key> asked_, askedBefore_;
    std::map<Key, SurfacePtr> steps_;  // rasters at step sizes, stretched for passing sizes
    std::map<std::pair<std::string, bool>, uint64_t> resized_;
    uint64_t frame_ = 2;  // past the default 0 of resized_, which must not look recent
    TexturePtr plain_;
};

}  // namespace frontend
