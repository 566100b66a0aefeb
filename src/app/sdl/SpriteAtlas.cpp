#include "app/sdl/SpriteAtlas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace frontend {

namespace {
constexpr int kLargest = 4096;
// Textures are dropped all together when this many are kept (a resize makes a new set).
constexpr size_t kMaxTextures = 600;
}  // namespace

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer, std::filesystem::path artFolder)
    : renderer_(renderer), folder_(std::move(artFolder)) {}

bool Opaque(SDL_Surface& surface) {
    if (!surface.format->Amask) return true;
    SDL_LockSurface(&surface);
    bool opaque = true;
    for (int y = 0; y < surface.h && opaque; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w && opaque; ++x) opaque = (row[x] & surface.format->Amask) == surface.format->Amask;
    }
    SDL_UnlockSurface(&surface);
    return opaque;
}

// Left to right, in place.
void Mirror(SDL_Surface& surface) {
    SDL_LockSurface(&surface);
    for (int y = 0; y < surface.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) + y * surface.pitch);
        std::reverse(row, row + surface.w);
    }
    SDL_UnlockSurface(&surface);
}

const std::string* SpriteAtlas::Source(const std::string& name) {
    auto it = sources_.find(name);
    if (it == sources_.end()) {
        std::ifstream file(folder_ / (name + ".svg"), std::ios::binary);
        std::ostringstream text;
        if (file) text << file.rdbuf();
        it = sources_.emplace(name, text.str()).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

SDL_Texture* SpriteAtlas::Get(const std::string& name, float width, float height, bool mirrored) {
    if (width < 1 || height < 1) return nullptr;
    const int w = std::min(kLargest, static_cast<int>(std::lround(width)));
    const int h = std::min(kLargest, static_cast<int>(std::lround(height)));
    auto key = std::make_tuple(name, w, h, mirrored);
    if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();

    const std::string* svg = Source(name);
    if (!svg) return nullptr;
    if (textures_.size() >= kMaxTextures) textures_.clear();
    SDL_RWops* in = SDL_RWFromConstMem(svg->data(), static_cast<int>(svg->size()));
    // The loader keeps the picture's own aspect inside w x h; drawing stretches it to the rect.
    SurfacePtr surface(in ? IMG_LoadSizedSVG_RW(in, w, h) : nullptr);
    if (in) SDL_RWclose(in);
    // The loader keeps the picture's aspect; stretched here once, the texture is drawn 1:1.
    if (surface && (surface->w != w || surface->h != h)) {
        SurfacePtr exact(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, surface->format->format));
        if (exact) {
            SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
            SDL_BlitScaled(surface.get(), nullptr, exact.get(), nullptr);
            surface = std::move(exact);
        }
    }
    if (surface && mirrored) Mirror(*surface);
    TexturePtr texture(surface ? SDL_CreateTextureFromSurface(renderer_, surface.get()) : nullptr);
    // An opaque picture (the board, a backdrop) is copied without blending, which is far cheaper.
    if (texture)
        SDL_SetTextureBlendMode(texture.get(), Opaque(*surface) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return textures_.emplace(std::move(key), std::move(texture)).first->second.get();
}

SDL_Texture* SpriteAtlas::Plain() {
    if (!plain_) {
        // Uniform, so scaling it up blurs nothing.
        SurfacePtr white(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32));
        if (!white) return nullptr;
        SDL_FillRect(white.get(), nullptr, SDL_MapRGBA(white->format, 255, 255, 255, 255));
        plain_.reset(SDL_CreateTextureFromSurface(renderer_, white.get()));
        if (plain_) SDL_SetTextureBlendMode(plain_.get(), SDL_BLENDMODE_BLEND);
    }
    return plain_.get();
}

}  // namespace frontend
