#include "app/sdl/SpriteAtlas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "app/sdl/TextRenderer.h"

namespace frontend {

namespace {
constexpr int kRadius = 24;  // corner radius, pixels of the tile
constexpr int kBorder = 5;

SDL_Color Darker(SDL_Color c) {
    return {static_cast<Uint8>(c.r * 0.55f), static_cast<Uint8>(c.g * 0.55f),
            static_cast<Uint8>(c.b * 0.55f), 255};
}

// Distance outside a rounded square of kSize (negative inside).
float Outside(int x, int y) {
    const float half = SpriteAtlas::kSize * 0.5f;
    const float inner = half - kRadius;
    const float dx = std::max(std::abs(x + 0.5f - half) - inner, 0.0f);
    const float dy = std::max(std::abs(y + 0.5f - half) - inner, 0.0f);
    return std::sqrt(dx * dx + dy * dy) - kRadius;
}
}  // namespace

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer, TextRenderer& text)
    : renderer_(renderer), text_(text) {}

SDL_Color SpriteAtlas::ColourOf(std::string_view name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    // A hue from the name at fixed saturation and value: bright, never grey.
    const float h = static_cast<float>(hash % 360) / 60.0f;
    const float s = 0.6f, v = 0.88f;
    const float c = v * s;
    const float x = c * (1 - std::abs(std::fmod(h, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    const float m = v - c;
    auto byte = [m](float f) { return static_cast<Uint8>(std::lround((f + m) * 255)); };
    return {byte(r), byte(g), byte(b), 255};
}

std::string SpriteAtlas::InitialsOf(std::string_view name) {
    std::string initials;
    bool wordStart = true;
    char previous = 0;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c)) {
            wordStart = true;
        } else {
            const bool camel = std::isupper(c) && std::islower(static_cast<unsigned char>(previous));
            if ((wordStart || camel) && initials.size() < 2)
                initials += static_cast<char>(std::toupper(c));
            wordStart = false;
        }
        previous = ch;
    }
    // One word: its first two letters, so "milk" and "mana" differ.
    if (initials.size() == 1) {
        for (size_t i = 0; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (std::isalnum(c) && static_cast<char>(std::toupper(c)) == initials[0] &&
                i + 1 < name.size() && std::isalnum(static_cast<unsigned char>(name[i + 1]))) {
                initials += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i + 1])));
                break;
            }
        }
    }
    return initials;
}

SurfacePtr SpriteAtlas::Paint(const std::string& name) {
    SurfacePtr tile(SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32));
    if (!tile) return nullptr;
    const SDL_Color fill = ColourOf(name);
    const SDL_Color edge = Darker(fill);
    SDL_LockSurface(tile.get());
    for (int y = 0; y < kSize; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(tile->pixels) + y * tile->pitch);
        for (int x = 0; x < kSize; ++x) {
            const float d = Outside(x, y);
            const SDL_Color c = d > -kBorder ? edge : fill;
            // One pixel of soft edge keeps the corners from looking jagged when scaled.
            const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            row[x] = SDL_MapRGBA(tile->format, c.r, c.g, c.b, static_cast<Uint8>(cover * 255));
        }
    }
    SDL_UnlockSurface(tile.get());

    if (SurfacePtr letters = text_.Surface(InitialsOf(name), kSize * 2 / 5)) {
        SDL_Rect at{(kSize - letters->w) / 2, (kSize - letters->h) / 2, letters->w, letters->h};
        SDL_SetSurfaceBlendMode(letters.get(), SDL_BLENDMODE_BLEND);
        // Half-strong, so a caption drawn over a button still reads.
        SDL_SetSurfaceAlphaMod(letters.get(), 150);
        SDL_BlitSurface(letters.get(), nullptr, tile.get(), &at);
    }
    return tile;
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

SDL_Texture* SpriteAtlas::Get(const std::string& name) {
    if (auto it = tiles_.find(name); it != tiles_.end()) return it->second.get();
    SurfacePtr tile = Paint(name);
    TexturePtr texture(tile ? SDL_CreateTextureFromSurface(renderer_, tile.get()) : nullptr);
    if (texture) SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return tiles_.emplace(name, std::move(texture)).first->second.get();
}

}  // namespace frontend
