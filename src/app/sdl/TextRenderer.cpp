#include "app/sdl/TextRenderer.h"

#include <algorithm>
#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace frontend {

namespace {
constexpr int kMinSize = 4;
constexpr int kMaxSize = 256;
constexpr size_t kMaxCached = 512;  // textures; cleared whole when reached
}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer, const std::string& fontPath, engine::Log& log)
    : renderer_(renderer), path_(fontPath), log_(log) {
    if (TTF_Init() != 0) {
        log_.Warning("No text: {0}", TTF_GetError());
        return;
    }
    FontPtr probe(TTF_OpenFont(path_.c_str(), 16));
    if (!probe) {
        log_.Warning("No text: cannot open the font {0}: {1}", path_, TTF_GetError());
        TTF_Quit();
        return;
    }
    fonts_[16] = std::move(probe);
    available_ = true;
}

TextRenderer::~TextRenderer() {
    cache_.clear();
    fonts_.clear();
    if (available_) TTF_Quit();
}

TTF_Font* TextRenderer::Font(int pixelSize) {
    auto& font = fonts_[pixelSize];
    if (!font) font.reset(TTF_OpenFont(path_.c_str(), pixelSize));
    return font.get();
}

SurfacePtr TextRenderer::Surface(const std::string& utf8, int pixelSize) {
    if (!available_ || utf8.empty()) return nullptr;
    TTF_Font* font = Font(std::clamp(pixelSize, kMinSize, kMaxSize));
    if (!font) return nullptr;
    return SurfacePtr(TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255}));
}

TextRenderer::Texture TextRenderer::Text(const std::string& utf8, int pixelSize, int wrapWidth) {
    if (!available_ || utf8.empty()) return {};
    pixelSize = std::clamp(pixelSize, kMinSize, kMaxSize);
    wrapWidth = std::max(wrapWidth, 0);
    std::string key = fmt::format("{}/{}/{}", pixelSize, wrapWidth, utf8);
    if (auto it = cache_.find(key); it != cache_.end())
        return {it->second.texture.get(), it->second.width, it->second.height};
    if (cache_.size() >= kMaxCached) cache_.clear();

    TTF_Font* font = Font(pixelSize);
    if (!font) return {};
    const SDL_Color white{255, 255, 255, 255};
    SurfacePtr surface(wrapWidth > 0
                           ? TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), white,
                                                            static_cast<Uint32>(wrapWidth))
                           : TTF_RenderUTF8_Blended(font, utf8.c_str(), white));
    if (!surface) return {};
    Cached entry{TexturePtr(SDL_CreateTextureFromSurface(renderer_, surface.get())), surface->w,
                 surface->h};
    if (!entry.texture) return {};
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    Texture out{entry.texture.get(), entry.width, entry.height};
    cache_.emplace(std::move(key), std::move(entry));
    return out;
}

}  // namespace frontend
