// app/sdl/SceneDrawer.h — one copy's frame as a picture: the main camera's world, then the board
// canvases and the overlays. The frame is first listed (what is drawn where), then rendered, so an
// unchanged frame costs no drawing and the list can be checked.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {
class Camera;
class Component;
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

// One thing on screen, in window pixels (origin top left, y down).
struct DrawnItem {
    enum class What { Picture, Plain, Text };
    const engine::Node* node = nullptr;
    What what = What::Plain;
    std::string name;   // the sprite of a picture, the text of a label
    SDL_FRect bounds{};  // what is drawn, after masks have cut it
    SDL_FRect box{};     // a label's Rect (else the same as bounds)
    int pixelSize = 0;   // a label's rendered text size
    bool missing = false;  // a picture whose sprite has no art
};

class SceneDrawer {
public:
    // The pictures the drawer itself shows over controls: a slider's fill and knob, a switch's
    // tick; they need art like every content sprite.
    static constexpr const char* kSliderFill = "slider_fill";
    static constexpr const char* kSliderKnob = "slider_knob";
    static constexpr const char* kToggleCheck = "toggle_check";

    SceneDrawer(SDL_Renderer* renderer, SpriteAtlas& atlas, TextRenderer& text);

    // Lists the frame; true when it differs from the frame listed before.
    bool List(engine::Engine& engine);
    // Clears and renders the listed frame; the caller presents (or reads the pixels back).
    void Render();
    // Both, for a picture taken now.
    void Draw(engine::Engine& engine) {
        List(engine);
        Render();
    }

    const std::vector<DrawnItem>& Drawn() const { return drawn_; }

private:
    // A point of a node's own space on the screen (engine pixels: origin bottom left, y up).
    using ToScreen = std::function<std::optional<Vector2>(Vector3 local)>;
    struct Command {
        SDL_Texture* texture = nullptr;
        std::array<SDL_Vertex, 4> vertices{};
        float fill = 1;
        bool flipX = false;
        bool mirroredTexture = false;  // the texture is already mirrored as the quad is
        std::optional<SDL_Rect> clip;
    };

    void ListWorld(const std::vector<const engine::Component*>& components,
                   const engine::Camera& camera);
    void ListUiNode(const engine::Node& node, const ui::Canvas& canvas);
    void ListControl(const engine::Component& control, const ToScreen& toScreen, Vector2 size);
    void ListSkeleton(const engine::Skeleton& skeleton, const ToScreen& toScreen, Vector2 size);
    // wrap: the box text is wrapped and fitted to, in the node's units (zero: one line);
    // unit: how many node units one font unit is.
    void ListText(const ui::Label& label, const ToScreen& toScreen, float unit, Vector2 wrap,
                  float alpha);
    // A named picture over the local rectangle centred at `centre`, rasterised at its size.
    void ListPicture(const engine::Node& node, const std::string& sprite, const ToScreen& toScreen,
                     Vector2 centre, Vector2 size, Color color, float fill = 1, bool flipX = false,
                     float rotation = 0);
    // fill < 1 shows only the left part (a wipe); flipX mirrors the picture. Returns the item
    // when something is drawn.
    DrawnItem* ListRect(const engine::Node& node, DrawnItem::What what, SDL_Texture* texture,
                        const ToScreen& toScreen, Vector2 centre, Vector2 size, Color color,
                        float fill = 1, bool flipX = false, float rotation = 0);
    // The window rectangle of a local rectangle (its bounding box when turned).
    std::optional<SDL_FRect> ScreenBox(const ToScreen& toScreen, Vector2 size, float fill = 1) const;
    void Letterbox();

    // The fast path of rendering; false when the quad is sheared.
    bool CopyAsRectangle(const Command& command);

    SDL_Renderer* renderer_;
    SpriteAtlas& atlas_;
    TextRenderer& text_;
    int width_ = 0, height_ = 0;  // output pixels, to turn engine y (up) into SDL y (down)
    std::vector<Command> commands_;
    std::vector<DrawnItem> drawn_;
    std::optional<SDL_FRect> clip_;
    const engine::Camera* camera_ = nullptr;  // the main camera of the frame being listed  // the masks above the node being listed
    uint64_t signature_ = 0;
};

}  // namespace frontend
