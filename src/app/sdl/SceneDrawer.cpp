#include "app/sdl/SceneDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <typeinfo>

#include "app/sdl/SkeletonPose.h"
#include "app/sdl/SpriteAtlas.h"
#include "app/sdl/TextRenderer.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/UiSkeleton.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace frontend {

namespace {
constexpr SDL_Color kBackground{34, 52, 38, 255};
const Color kBars{0.04f, 0.05f, 0.04f, 1};
// A sprite or skeleton at scale 1 covers one world unit; a label outside any canvas takes one
// world unit for ten of its font size, so an HP figure of size 3 stands 0.3 units tall.
constexpr Vector2 kWorldSpriteSize{1, 1};
constexpr float kWorldTextUnit = 0.1f;
// A slider's knob is this much taller than its track.
constexpr float kKnobScale = 1.4f;
const Color kSliderFillColour{0.45f, 0.75f, 0.35f, 1};

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// The colour without its alpha, which the copy applies.
SDL_Color Rgb(const Color& c) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), 255};
}

bool HasCanvasAbove(const engine::Node& node) {
    for (const engine::Node* at = &node; at; at = at->transform.parent())
        if (at->Get<ui::Canvas>()) return true;
    return false;
}

bool IsOutermost(const ui::Canvas& canvas) {
    const engine::Node* parent = canvas.node().transform.parent();
    return !parent || !HasCanvasAbove(*parent);
}

// The point of a UI node's space in its canvas's space (the canvas node's own transform is the
// canvas's business).
Vector3 ToCanvasSpace(const engine::Node& node, const ui::Canvas& canvas, Vector3 point) {
    for (const engine::Node* at = &node; at && at != &canvas.node(); at = at->transform.parent()) {
        const auto& t = at->transform;
        point = engine::RotateZ(Vector3::Scale(point, t.localScale), t.localRotation) + t.localPosition;
    }
    return point;
}

std::optional<SDL_FRect> Intersect(const SDL_FRect& a, const SDL_FRect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return SDL_FRect{x0, y0, x1 - x0, y1 - y0};
}

void Mix(uint64_t& hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;  // FNV-1a
}

// The size of a UI node without a Rect of its own: its parent's (a card's skeleton fills the card).
Vector2 SizeOf(const engine::Node& node) {
    for (const engine::Node* at = &node; at; at = at->transform.parent())
        if (const auto* rect = at->Get<ui::Rect>()) return rect->size;
    return {};
}
}  // namespace

SceneDrawer::SceneDrawer(SDL_Renderer* renderer, SpriteAtlas& atlas, TextRenderer& text)
    : renderer_(renderer), atlas_(atlas), text_(text) {}

bool SceneDrawer::List(engine::Engine& engine) {
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    atlas_.NextFrame();
    commands_.clear();
    drawn_.clear();
    clip_.reset();

    camera_ = engine.MainCamera();
    // One pass over the world sorts out what is drawn; exact types are compared, far cheaper
    // than casting every component of every node.
    std::vector<const engine::Component*> world;
    std::vector<const ui::Canvas*> canvases;
    for (const engine::Component* c : engine.FindAll<engine::Component>()) {
        if (!c->enabled) continue;
        const std::type_info& type = typeid(*c);
        if (type == typeid(ui::Canvas)) {
            if (IsOutermost(static_cast<const ui::Canvas&>(*c)))
                canvases.push_back(static_cast<const ui::Canvas*>(c));
        } else if (type == typeid(engine::WorldSprite) || type == typeid(engine::WorldSkeleton) ||
                   type == typeid(ui::Label)) {
            world.push_back(c);
        }
    }
    if (camera_) ListWorld(world, *camera_);

    // Drawn in the reverse of the order in which they take pointers: what is hit first is on top.
    std::stable_sort(canvases.begin(), canvases.end(), [](const ui::Canvas* a, const ui::Canvas* b) {
        return a->PointerOrder() < b->PointerOrder();
    });
    for (const ui::Canvas* c : canvases) {
        if (c->kind == ui::CanvasKind::Board && !camera_) continue;
        ListUiNode(c->node(), *c);
    }
    Letterbox();

    uint64_t signature = 14695981039346656037ull;
    Mix(signature, &width_, sizeof width_);
    Mix(signature, &height_, sizeof height_);
    for (const Command& c : commands_) {
        Mix(signature, &c.texture, sizeof c.texture);
        Mix(signature, c.vertices.data(), sizeof c.vertices);
        Mix(signature, &c.fill, sizeof c.fill);
        Mix(signature, &c.flipX, sizeof c.flipX);
        if (c.clip) Mix(signature, &*c.clip, sizeof *c.clip);
    }
    const bool changed = signature != signature_;
    signature_ = signature;
    return changed;
}

void SceneDrawer::Render() {
    SDL_SetRenderDrawColor(renderer_, kBackground.r, kBackground.g, kBackground.b, 255);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderClear(renderer_);
    static constexpr int kIndices[] = {0, 1, 2, 0, 2, 3};
    for (const Command& c : commands_) {
        SDL_RenderSetClipRect(renderer_, c.clip ? &*c.clip : nullptr);
        if (CopyAsRectangle(c)) continue;
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer_, c.texture, c.vertices.data(), 4, kIndices, 6);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneDrawer::Letterbox() {
    // The game is laid out for the portrait reference screen; what lies beyond it on a window of
    // another shape is covered, so every window shows the same field.
    const float scale = std::min(width_ / ui::Canvas::kReferenceWidth,
                                 height_ / ui::Canvas::kReferenceHeight);
    const float shownW = ui::Canvas::kReferenceWidth * scale;
    const float shownH = ui::Canvas::kReferenceHeight * scale;
    const float barX = std::floor((width_ - shownW) / 2), barY = std::floor((height_ - shownH) / 2);
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // Bars in engine pixels (origin bottom left), each drawn as a plain rectangle.
    auto bar = [&](float x, float y, float bw, float bh) {
        if (bw < 1 || bh < 1) return;
        const ToScreen at = [x, y](Vector3 local) -> std::optional<Vector2> {
            return Vector2(x + local.x, y + local.y);
        };
        Command c;
        c.texture = atlas_.Plain();
        const SDL_Color tint{Byte(kBars.r), Byte(kBars.g), Byte(kBars.b), 255};
        const Vector2 corners[] = {{0, 0}, {bw, 0}, {bw, bh}, {0, bh}};
        const SDL_FPoint uv[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (size_t i = 0; i < 4; ++i) {
            const Vector2 p = *at({corners[i].x, corners[i].y, 0});
            c.vertices[i] = {{p.x, h - p.y}, tint, uv[i]};
        }
        commands_.push_back(c);
    };
    if (barX > 0) {
        bar(0, 0, barX, h);
        bar(w - barX, 0, barX, h);
    }
    if (barY > 0) {
        bar(0, 0, w, barY);
        bar(0, h - barY, w, barY);
    }
}

void SceneDrawer::ListWorld(const std::vector<const engine::Component*>& components,
                            const engine::Camera& camera) {
    struct Item {
        const engine::Component* component;
        bool label;
        int order;
        float z;
        unsigned long long creation;
    };
    std::vector<Item> items;
    for (const engine::Component* c : components) {
        const std::type_info& type = typeid(*c);
        const bool label = type == typeid(ui::Label);
        int order = 0;
        if (type == typeid(engine::WorldSprite)) {
            const auto& sprite = static_cast<const engine::WorldSprite&>(*c);
            if (sprite.sprite.empty()) continue;
            order = sprite.sortingOrder;
        }
        // Labels on a canvas are the canvas's; sprites and skeletons never are.
        if (label && HasCanvasAbove(c->node())) continue;
        // A z that is not a number would break the sort's ordering: it draws on the board plane.
        const float z = c->transform().position().z;
        items.push_back({c, label, order, std::isfinite(z) ? z : 0.0f, c->node().creationIndex()});
    }
    // Lower sorting order first; within one, the farther (greater z) first, then creation order.
    // Labels in the world are captions (HP figures) and go over every picture.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tuple(a.label, a.order, -a.z, a.creation) <
               std::tuple(b.label, b.order, -b.z, b.creation);
    });

    for (const Item& item : items) {
        const engine::Transform& t = item.component->transform();
        ToScreen toScreen = [&t, &camera](Vector3 local) -> std::optional<Vector2> {
            const Vector3 s = camera.WorldToScreenPoint(t.TransformPoint(local));
            return Vector2(s.x, s.y);
        };
        if (item.label) {
            ListText(static_cast<const ui::Label&>(*item.component), toScreen, kWorldTextUnit, {}, 1);
        } else if (typeid(*item.component) == typeid(engine::WorldSprite)) {
            const auto* sprite = static_cast<const engine::WorldSprite*>(item.component);
            ListPicture(sprite->node(), sprite->sprite, toScreen, {}, kWorldSpriteSize, sprite->color,
                        1, sprite->flipX);
        } else {
            ListSkeleton(static_cast<const engine::Skeleton&>(*item.component), toScreen,
                         kWorldSpriteSize);
        }
    }
}

void SceneDrawer::ListUiNode(const engine::Node& node, const ui::Canvas& canvas) {
    if (!node.activeInHierarchy() || node.IsDestroying()) return;
    const engine::Camera* camera = camera_;
    ToScreen toScreen = [&node, &canvas, camera](Vector3 local) -> std::optional<Vector2> {
        const Vector3 p = ToCanvasSpace(node, canvas, local);
        if (canvas.kind == ui::CanvasKind::Overlay) return canvas.CanvasToScreen(p);
        // A board canvas stands in the world: through the camera found once for the frame.
        const Vector3 s = camera->WorldToScreenPoint(canvas.transform().TransformPoint(p));
        return Vector2(s.x, s.y);
    };
    const ui::Rect* rect = node.Get<ui::Rect>();
    const bool isCanvasRoot = &node == &canvas.node();
    // An overlay's root without a Rect covers the reference screen.
    Vector2 size = rect ? rect->size : Vector2{};
    if (!rect && isCanvasRoot && canvas.kind == ui::CanvasKind::Overlay)
        size = {ui::Canvas::kReferenceWidth, ui::Canvas::kReferenceHeight};
    const float groupAlpha = ui::CanvasGroup::EffectiveAlpha(node);

    bool masks = false;
    for (const auto& component : node.components()) {
        if (!component->enabled) continue;
        const std::type_info& type = typeid(*component);
        if (type == typeid(ui::Mask)) {
            masks = true;
        } else if (type == typeid(ui::Slider) || type == typeid(ui::Toggle)) {
            if (groupAlpha > 0) ListControl(*component, toScreen, size);
        } else if (type == typeid(ui::Image)) {
            const auto* image = static_cast<const ui::Image*>(component.get());
            Color color = image->color;
            color.a *= groupAlpha;
            if (image->sprite.empty())
                ListRect(node, DrawnItem::What::Plain, atlas_.Plain(), toScreen, {}, size, color,
                         image->fillAmount());
            else
                ListPicture(node, image->sprite, toScreen, {}, size, color, image->fillAmount());
        } else if (type == typeid(ui::Label)) {
            ListText(static_cast<const ui::Label&>(*component), toScreen, 1, size, groupAlpha);
        } else if (type == typeid(engine::UiSkeleton)) {
            ListSkeleton(static_cast<const engine::UiSkeleton&>(*component), toScreen, SizeOf(node));
        }
    }

    // A mask cuts its children to the part of its own picture that is shown.
    const std::optional<SDL_FRect> outer = clip_;
    if (masks) {
        const auto* image = node.Get<ui::Image>();
        const auto box = ScreenBox(toScreen, size, image ? image->fillAmount() : 1);
        const auto cut = box && clip_ ? Intersect(*box, *clip_) : box;
        if (!cut) return;
        clip_ = cut;
    }
    for (const engine::Node* child : node.transform.children()) ListUiNode(*child, canvas);
    clip_ = outer;
}

void SceneDrawer::ListControl(const engine::Component& control, const ToScreen& toScreen,
                              Vector2 size) {
    // The value of a slider and the state of a switch, over the control's own picture (listed
    // before it: a control follows its picture on its node).
    const engine::Node& node = control.node();
    if (const auto* slider = dynamic_cast<const ui::Slider*>(&control)) {
        const float v = slider->value();
        ListPicture(node, kSliderFill, toScreen, {}, size, kSliderFillColour, v);
        const float knob = size.y * kKnobScale;
        ListPicture(node, kSliderKnob, toScreen, {size.x * (v - 0.5f), 0}, {knob, knob},
                    Color::white());
    }
    if (const auto* toggle = dynamic_cast<const ui::Toggle*>(&control); toggle && toggle->isOn())
        ListPicture(node, kToggleCheck, toScreen, {}, size, Color::white());
}

void SceneDrawer::ListSkeleton(const engine::Skeleton& skeleton, const ToScreen& toScreen,
                               Vector2 size) {
    // Without data (a preview that holds no card) there is nothing to show.
    if (!skeleton.skeletonDataAsset) return;
    SkeletonPose pose;
    if (auto entry = skeleton.animationState().GetCurrent(0))
        pose = SkeletonPose::For(entry->animation, entry->trackTime, entry->duration);
    Color color = skeleton.color;
    color.a *= pose.alpha;
    const Vector2 posed{size.x * pose.scale.x, size.y * pose.scale.y};
    const Vector2 centre{pose.offset.x * size.x, pose.offset.y * size.y};
    ListPicture(skeleton.node(), skeleton.skeletonDataAsset->name, toScreen, centre, posed, color, 1,
                false, pose.rotation);
    if (pose.flash > 0)
        ListPicture(skeleton.node(), skeleton.skeletonDataAsset->name, toScreen, centre, posed,
                    Color{1, 0.3f, 0.25f, pose.flash * color.a}, 1, false, pose.rotation);
}

void SceneDrawer::ListText(const ui::Label& label, const ToScreen& toScreen, float unit,
                           Vector2 wrap, float alpha) {
    const auto origin = toScreen({0, 0, 0});
    const auto up = toScreen({0, 1, 0});
    if (!origin || !up) return;
    // Screen pixels per unit of the node, so text is rendered at the size it is shown.
    const float pixels = Vector2::Distance(*origin, *up);
    if (pixels <= 0) return;
    const std::string text = label.PlainText();
    const auto face = label.face == ui::Label::Face::Display ? TextRenderer::Face::Display
                                                             : TextRenderer::Face::Body;
    const auto t = text_.Text(text, face, static_cast<int>(std::lround(label.fontSize * unit * pixels)),
                              static_cast<int>(std::floor(wrap.x * pixels)),
                              static_cast<int>(std::floor(wrap.y * pixels)), Rgb(label.color));
    if (!t.texture) return;
    const Color color{1, 1, 1, label.color.a * alpha};  // the colour is the texture's
    if (DrawnItem* item = ListRect(label.node(), DrawnItem::What::Text, t.texture, toScreen, {},
                                   {t.width / pixels, t.height / pixels}, color)) {
        item->name = text;
        item->pixelSize = t.pixelSize;
        if (wrap.x > 0)
            if (const auto box = ScreenBox(toScreen, wrap)) item->box = *box;
    }
}

void SceneDrawer::ListPicture(const engine::Node& node, const std::string& sprite,
                              const ToScreen& toScreen, Vector2 centre, Vector2 size, Color color,
                              float fill, bool flipX, float rotation) {
    // Rasterised at the size shown: the distance across the rectangle's edges on screen.
    const auto a = toScreen(Vector3(centre)), right = toScreen(Vector3(centre) + Vector3{size.x, 0}),
               top = toScreen(Vector3(centre) + Vector3{0, size.y});
    if (!a || !right || !top) return;
    const float w = Vector2::Distance(*a, *right), h = Vector2::Distance(*a, *top);
    // A node mirrored by a negative scale gets a mirrored texture, so it is still a plain copy.
    const Vector2 ex = *right - *a, ey = *top - *a;
    const bool mirrored = ex.x * ey.y - ex.y * ey.x < 0;
    SDL_Texture* texture = atlas_.Get(sprite, w, h, mirrored, Rgb(color));
    if (DrawnItem* item = ListRect(node, DrawnItem::What::Picture, texture, toScreen, centre, size,
                                   {1, 1, 1, color.a}, fill, flipX, rotation)) {
        item->name = sprite;
        item->missing = !texture;
        if (texture) commands_.back().mirroredTexture = mirrored;
    }
}

std::optional<SDL_FRect> SceneDrawer::ScreenBox(const ToScreen& toScreen, Vector2 size,
                                                float fill) const {
    const float left = -size.x * 0.5f, bottom = -size.y * 0.5f;
    const float right = left + size.x * std::clamp(fill, 0.0f, 1.0f), top = size.y * 0.5f;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vector3 corner : {Vector3{left, bottom}, Vector3{right, bottom}, Vector3{right, top},
                                 Vector3{left, top}}) {
        const auto p = toScreen(corner);
        if (!p) return std::nullopt;
        const float y = static_cast<float>(height_) - p->y;
        x0 = std::min(x0, p->x), x1 = std::max(x1, p->x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return std::nullopt;
    return SDL_FRect{x0, y0, x1 - x0, y1 - y0};
}

DrawnItem* SceneDrawer::ListRect(const engine::Node& node, DrawnItem::What what,
                                 SDL_Texture* texture, const ToScreen& toScreen, Vector2 centre,
                                 Vector2 size, Color color, float fill, bool flipX, float rotation) {
    if (fill <= 0 || size.x == 0 || size.y == 0 || color.a <= 0) return nullptr;
    fill = std::min(fill, 1.0f);
    const float left = -size.x * 0.5f, bottom = -size.y * 0.5f;
    const float right = left + size.x * fill, top = size.y * 0.5f;
    const float u0 = flipX ? 1 : 0;
    const float u1 = flipX ? 1 - fill : fill;
    const std::array<Vector3, 4> corners{Vector3{left, bottom}, Vector3{right, bottom},
                                         Vector3{right, top}, Vector3{left, top}};
    const std::array<SDL_FPoint, 4> uv{SDL_FPoint{u0, 1}, SDL_FPoint{u1, 1}, SDL_FPoint{u1, 0},
                                       SDL_FPoint{u0, 0}};
    const SDL_Color tint{Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a)};
    Command command;
    command.texture = texture;
    command.fill = fill;
    command.flipX = flipX;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (size_t i = 0; i < 4; ++i) {
        const Vector3 local = engine::RotateZ(corners[i], rotation) + Vector3(centre);
        const auto screen = toScreen(local);
        if (!screen) return nullptr;
        const SDL_FPoint p{screen->x, static_cast<float>(height_) - screen->y};
        command.vertices[i] = {p, tint, uv[i]};
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    SDL_FRect bounds{x0, y0, x1 - x0, y1 - y0};
    const SDL_FRect view{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    auto shown = Intersect(bounds, clip_ ? *clip_ : view);
    if (shown) shown = Intersect(*shown, view);
    if (!shown) return nullptr;
    if (clip_)
        command.clip = SDL_Rect{static_cast<int>(std::floor(clip_->x)), static_cast<int>(std::floor(clip_->y)),
                                static_cast<int>(std::ceil(clip_->w)), static_cast<int>(std::ceil(clip_->h))};
    if (texture) commands_.push_back(command);
    drawn_.push_back({&node, what, {}, *shown, *shown, 0, false});
    return &drawn_.back();
}

bool SceneDrawer::CopyAsRectangle(const Command& c) {
    // A rectangle (turned or mirrored, not sheared) is a plain texture copy, which renderers
    // draw far faster than triangles; the software renderer most of all.
    const auto& v = c.vertices;
    const SDL_FPoint ex{v[1].position.x - v[0].position.x, v[1].position.y - v[0].position.y};
    const SDL_FPoint ey{v[0].position.x - v[3].position.x, v[0].position.y - v[3].position.y};
    const float w = std::hypot(ex.x, ex.y), h = std::hypot(ey.x, ey.y);
    if (w < 0.5f || h < 0.5f) return true;  // under a pixel: nothing worth drawing
    if (std::abs(ex.x * ey.x + ex.y * ey.y) > 1e-3f * w * h) return false;
    const bool mirrored = ex.x * ey.y - ex.y * ey.x < 0;
    int tw = 0, th = 0;
    SDL_QueryTexture(c.texture, nullptr, nullptr, &tw, &th);
    const int shown = std::max(1, static_cast<int>(std::lround(tw * c.fill)));
    // A wipe shows the left part of the quad: of a mirrored texture, that is its right part.
    const bool fromRight = c.flipX != c.mirroredTexture;
    const SDL_Rect source{fromRight ? tw - shown : 0, 0, shown, th};
    const SDL_FPoint centre{(v[0].position.x + v[2].position.x) * 0.5f,
                            (v[0].position.y + v[2].position.y) * 0.5f};
    // The quad's own x axis; for a texture mirrored already, the way back along it.
    const SDL_FPoint axis = c.mirroredTexture ? SDL_FPoint{-ex.x, -ex.y} : ex;
    double angle = std::atan2(axis.y, axis.x) / engine::kDegToRad;
    int flip = c.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    if (mirrored && !c.mirroredTexture) flip ^= SDL_FLIP_VERTICAL;
    const SDL_Color tint = v[0].color;
    SDL_SetTextureColorMod(c.texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(c.texture, tint.a);
    // An opaque picture that fades is blended while it does.
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(c.texture, &mode);
    if (mode == SDL_BLENDMODE_NONE && tint.a < 255) SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
    const auto restore = [&] {
        if (mode == SDL_BLENDMODE_NONE) SDL_SetTextureBlendMode(c.texture, mode);
    };
    if (std::abs(angle) < 0.01 && flip == SDL_FLIP_NONE) {
        // The common case: a plain copy onto whole pixels, unscaled when the texture was made at
        // the size shown.
        SDL_Rect from = source;
        SDL_Rect at{static_cast<int>(std::lround(centre.x - w * 0.5f)),
                    static_cast<int>(std::lround(centre.y - h * 0.5f)),
                    static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
        // Unscaled, the transparent margins of a picture are left out of the copy.
        const SDL_Rect* content = atlas_.Content(c.texture);
        if (content && at.w == from.w && at.h == from.h) {
            SDL_Rect cut{};
            if (!SDL_IntersectRect(&from, content, &cut)) cut = {};
            at = {at.x + cut.x - from.x, at.y + cut.y - from.y, cut.w, cut.h};
            from = cut;
        }
        if (from.w > 0 && from.h > 0) SDL_RenderCopy(renderer_, c.texture, &from, &at);
        restore();
        return true;
    }
    const SDL_FRect target{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    SDL_RenderCopyExF(renderer_, c.texture, &source, &target, angle, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
    restore();
    return true;
}

}  // namespace frontend
