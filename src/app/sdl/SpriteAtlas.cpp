#include "app/sdl/SpriteAtlas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace frontend {

namespace {
constexpr int kLargest = 4096;
// Textures are dropped all together when this many are kept (a resize makes a new set); only
// between frames, as the listed frame still holds the textures it draws.
constexpr size_t kMaxTextures = 600;
}  // namespace

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer, std::filesystem::path artFolder)
    : renderer_(renderer), folder_(std::move(artFolder)) {}

struct Coverage {
    bool opaque = true;
    SDL_Rect content{};  // the box around every pixel that is not fully transparent
};

Coverage Cover(SDL_Surface& surface) {
    if (!surface.format->Amask) return {true, {0, 0, surface.w, surface.h}};
    const Uint32 amask = surface.format->Amask;
    SDL_LockSurface(&surface);
    Coverage cover;
    int x0 = surface.w, y0 = surface.h, x1 = -1, y1 = -1;
    for (int y = 0; y < surface.h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            const Uint32 alpha = row[x] & amask;
            if (alpha != amask) cover.opaque = false;
            if (alpha == 0) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = y;
        }
    }
    SDL_UnlockSurface(&surface);
    if (x1 >= 0) cover.content = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return cover;
}

constexpr Uint32 kUntinted = 0xffffff;

// Each colour channel times the tint's (0xRRGGBB), in place, as a colour-modulated copy would.
void Tint(SDL_Surface& surface, Uint32 tint) {
    const Uint8 by[] = {static_cast<Uint8>(tint >> 16), static_cast<Uint8>(tint >> 8), static_cast<Uint8>(tint)};
    SDL_LockSurface(&surface);
    for (int y = 0; y < surface.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            Uint8 c[4];
            SDL_GetRGBA(row[x], surface.format, &c[0], &c[1], &c[2], &c[3]);
            for (int i = 0; i < 3; ++i) c[i] = static_cast<Uint8>(c[i] * by[i] / 255);
            row[x] = SDL_MapRGBA(surface.format, c[0], c[1], c[2], c[3]);
        }
    }
    SDL_UnlockSurface(&surface);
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

// The step size nearest to a passing size: steps 6 % apart, so a passing size is stretched from a
// picture at most 3 % larger or smaller.
int StepSize(int size) {
    constexpr double kStep = 1.06;
    return std::max(1, static_cast<int>(std::lround(std::pow(kStep, std::round(std::log(size) / std::log(kStep))))));
}

void SpriteAtlas::NextFrame() {
    ++frame_;
    if (textures_.size() >= kMaxTextures) {
        textures_.clear();
        content_.clear();
    }
    if (steps_.size() >= kMaxTextures) steps_.clear();
    askedBefore_.swap(asked_);
    asked_.clear();
}

SDL_Texture* SpriteAtlas::Get(const std::string& name, float width, float height, bool mirrored,
                              SDL_Color tint) {
    if (width < 1 || height < 1) return nullptr;
    const int w = std::min(kLargest, static_cast<int>(std::lround(width)));
    const int h = std::min(kLargest, static_cast<int>(std::lround(height)));
    const Uint32 rgb = static_cast<Uint32>(tint.r) << 16 | static_cast<Uint32>(tint.g) << 8 | tint.b;
    Key key{name, w, h, mirrored, rgb};
    if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();
    asked_.insert(key);
    uint64_t& resized = resized_[{name, mirrored}];
    const bool passing = resized + 1 >= frame_ && !askedBefore_.count(key);
    resized = frame_;
    if (!passing) return Keep(key, Rasterise(key));

    // Stretching a kept raster is far cheaper than rasterising the SVG again.
    const Key step{name, StepSize(w), StepSize(h), mirrored, kUntinted};
    auto it = steps_.find(step);
    if (it == steps_.end()) it = steps_.emplace(step, Rasterise(step)).first;
    if (!it->second) return nullptr;
    SDL_Surface& from = *it->second;
    SurfacePtr exact(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, from.format->format));
    if (exact && SDL_SoftStretchLinear(&from, nullptr, exact.get(), nullptr) != 0) exact.reset();
    return Keep(key, std::move(exact));
}

SurfacePtr SpriteAtlas::Rasterise(const Key& key) {
    const std::string& name = std::get<0>(key);
    const int w = std::get<1>(key), h = std::get<2>(key);
    const bool mirrored = std::get<3>(key);
    const std::string* svg = Source(name);
    if (!svg) return nullptr;
    SDL_RWops* in = SDL_RWFromConstMem(svg->data(), static_cast<int>(svg->size()));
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
    return surface;
}

SDL_Texture* SpriteAtlas::Keep(const Key& key, SurfacePtr surface) {
    if (surface && std::get<4>(key) != kUntinted) Tint(*surface, std::get<4>(key));
    TexturePtr texture(surface ? SDL_CreateTextureFromSurface(renderer_, surface.get()) : nullptr);
    if (texture) {
        const Coverage cover = Cover(*surface);
        // An opaque picture (the board, a backdrop) is copied without blending, which is far cheaper.
        SDL_SetTextureBlendMode(texture.get(), cover.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        content_[texture.get()] = cover.content;
    }
    return textures_.emplace(key, std::move(texture)).first->second.get();
}

const SDL_Rect* SpriteAtlas::Content(SDL_Texture* texture) const {
    const auto it = content_.find(texture);
    return it == content_.end() ? nullptr : &it->second;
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
