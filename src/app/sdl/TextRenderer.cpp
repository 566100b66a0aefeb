#include "app/sdl/TextRenderer.h"

#include <algorithm>
#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace frontend {

namespace {
constexpr int kMinSize = 4;
constexpr int kMaxSize = 256;
// Fitting shrinks text this far and no further: below it a label is unreadable anyway, and the
// scene check reports the layout instead.
constexpr int kFitFloor = 12;
constexpr size_t kMaxCached = 512;  // textures; cleared whole when reached

int Index(TextRenderer::Face face) { return face == TextRenderer::Face::Display ? 1 : 0; }
}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer, const std::string& bodyPath,
                           const std::string& displayPath, engine::Log& log)
    : renderer_(renderer), paths_{bodyPath, displayPath}, log_(log) {
    if (TTF_Init() != 0) {
        log_.Warning("No text: {0}", TTF_GetError());
        return;
    }
    for (int i : {0, 1}) {
        FontPtr probe(TTF_OpenFont(paths_[i].c_str(), 16));
        if (!probe) {
            log_.Warning("Cannot open the font {0}: {1}", paths_[i], TTF_GetError());
            continue;
        }
        fonts_[{i, 16}] = std::move(probe);
    }
    if (!fonts_.count({0, 16})) {
        log_.Warning("No text without the body font");
        fonts_.clear();
        TTF_Quit();
        return;
    }
    if (!fonts_.count({1, 16})) paths_[1] = paths_[0];
    available_ = true;
}

TextRenderer::~TextRenderer() {
    cache_.clear();
    fonts_.clear();
    if (available_) TTF_Quit();
}

TTF_Font* TextRenderer::Font(Face face, int pixelSize) {
    auto& font = fonts_[{Index(face), pixelSize}];
    if (!font) {
        font.reset(TTF_OpenFont(paths_[Index(face)].c_str(), pixelSize));
        // Labels are centred on their Rect, every line of them too.
        if (font) TTF_SetFontWrappedAlign(font.get(), TTF_WRAPPED_ALIGN_CENTER);
    }
    return font.get();
}

SurfacePtr TextRenderer::Render(const std::string& utf8, Face face, int pixelSize, int wrapWidth,
                                SDL_Color colour) {
    TTF_Font* font = Font(face, pixelSize);
    if (!font) return nullptr;
    colour.a = 255;
    SurfacePtr text(wrapWidth > 0 ? TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), colour,
                                                                   static_cast<Uint32>(wrapWidth))
                                  : TTF_RenderUTF8_Blended(font, utf8.c_str(), colour));
    // In the art's format, which the software renderer blends far faster than a mixed pair.
    return SurfacePtr(text ? SDL_ConvertSurfaceFormat(text.get(), SDL_PIXELFORMAT_RGBA32, 0) : nullptr);
}

TextRenderer::Texture TextRenderer::Text(const std::string& utf8, Face face, int pixelSize,
                                         int boxWidth, int boxHeight, SDL_Color colour) {
    if (!available_ || utf8.empty()) return {};
    pixelSize = std::clamp(pixelSize, kMinSize, kMaxSize);
    boxWidth = std::max(boxWidth, 0);
    std::string key = fmt::format("{}/{}/{}/{}/{}/{}/{}/{}", Index(face), pixelSize, boxWidth,
                                  boxHeight, colour.r, colour.g, colour.b, utf8);
    if (auto it = cache_.find(key); it != cache_.end())
        return {it->second.texture.get(), it->second.width, it->second.height, it->second.pixelSize};
    if (cache_.size() >= kMaxCached) cache_.clear();

    SurfacePtr surface = Render(utf8, face, pixelSize, boxWidth, colour);
    int size = pixelSize;
    // Wrapped at the box's width, a text that is still too tall or has a word too long for a
    // line is drawn smaller.
    const auto fits = [&] {
        return surface && (boxWidth <= 0 || (surface->w <= boxWidth && surface->h <= boxHeight));
    };
    while (!fits() && size > std::min(kFitFloor, pixelSize)) {
        size = std::max(std::min(kFitFloor, pixelSize), size * 9 / 10);
        surface = Render(utf8, face, size, boxWidth, colour);
    }
    if (!surface) return {};
    Cached entry{TexturePtr(SDL_CreateTextureFromSurface(renderer_, surface.get())), surface->w,
                 surface->h, size};
    if (!entry.texture) return {};
    SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    Texture out{entry.texture.get(), entry.width, entry.height, size};
    cache_.emplace(std::move(key), std::move(entry));
    return out;
}

}  // namespace frontend
