// app/sdl/SceneDrawer.h — one copy's frame as a picture: the main camera's world, then the board
// canvases and the overlays.
#pragma once
#include <SDL.h>

#include <array>
#include <functional>
#include <optional>

#include "platform/engine/Math.h"

namespace engine {
class Camera;
class Engine;
class Node;
class Skeleton;
}  // namespace engine
namespace ui {
class Canvas;
class Label;
}  // namespace ui

namespace frontend {

class SpriteAtlas;
class TextRenderer;

class SceneDrawer {
public:
    SceneDrawer(SDL_Renderer* renderer, SpriteAtlas& atlas, TextRenderer& text);

    // Clears and draws everything; the caller presents (or reads the pixels back).
    void Draw(engine::Engine& engine);

private:
    // A point of a node's own space on the screen (engine pixels: origin bottom left, y up).
    using ToScreen = std::function<std::optional<Vector2>(Vector3 local)>;

    // Covers the window beyond the letterboxed reference screen.
    void Letterbox(int width, int height);
    void DrawWorld(engine::Engine& engine, const engine::Camera& camera);
    void DrawCanvas(const ui::Canvas& canvas);
    void DrawUiNode(const engine::Node& node, const ui::Canvas& canvas);
    void DrawSkeleton(const engine::Skeleton& skeleton, const ToScreen& toScreen, Vector2 size);
    // wrapWidth in the node's units (0: one line); unit: how many node units one font unit is.
    void DrawText(const ui::Label& label, const ToScreen& toScreen, float unit, float wrapWidth,
                  float alpha);
    // A picture over the local rectangle centred at `centre`.
    // fill < 1 shows only the left part (a wipe); flipX mirrors the picture.
    void DrawRect(SDL_Texture* texture, const ToScreen& toScreen, Vector2 centre, Vector2 size,
                  Color color, float fill = 1, bool flipX = false, float rotation = 0);

    // The fast path of DrawRect; false when the quad is sheared.
    bool CopyAsRectangle(SDL_Texture* texture, const std::array<SDL_Vertex, 4>& vertices,
                         float fill, bool flipX);

    SDL_Renderer* renderer_;
    SpriteAtlas& atlas_;
    TextRenderer& text_;
    int height_ = 0;  // output pixels, to turn engine y (up) into SDL y (down)
};

}  // namespace frontend
