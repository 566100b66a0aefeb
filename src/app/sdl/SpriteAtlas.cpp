#include "app/sdl/SpriteAtlas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace frontend {

namespace {
constexpr int kSmallest = 8;
constexpr int kLargest = 2048;
constexpr float kStepRatio = 1.2f;
// Textures are dropped all together when this many are kept (a resize makes a new set).
constexpr size_t kMaxTextures = 600;
}  // namespace

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer, std::filesystem::path artFolder)
    : renderer_(renderer), folder_(std::move(artFolder)) {}

int SpriteAtlas::Step(float pixels) {
    float step = kSmallest;
    while (step < pixels && step < kLargest) step = std::ceil(step * kStepRatio);
    return static_cast<int>(std::min<float>(step, kLargest));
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

SDL_Texture* SpriteAtlas::Get(const std::string& name, float width, float height) {
    if (width < 1 || height < 1) return nullptr;
    // The longer side decides the step; the other keeps the shown aspect.
    const float longer = std::max(width, height);
    const float scale = static_cast<float>(Step(longer)) / longer;
    const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
    auto key = std::make_tuple(name, w, h);
    if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();

    const std::string* svg = Source(name);
    if (!svg) return nullptr;
    if (textures_.size() >= kMaxTextures) textures_.clear();
    SDL_RWops* in = SDL_RWFromConstMem(svg->data(), static_cast<int>(svg->size()));
    // The loader keeps the picture's own aspect inside w x h; drawing stretches it to the rect.
    SurfacePtr surface(in ? IMG_LoadSizedSVG_RW(in, w, h) : nullptr);
    if (in) SDL_RWclose(in);
    TexturePtr texture(surface ? SDL_CreateTextureFromSurface(renderer_, surface.get()) : nullptr);
    if (texture) SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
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
