#include "app/sdl/SceneDrawer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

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
#include "platform/ui/Rect.h"

namespace frontend {

namespace {
constexpr SDL_Color kBackground{34, 52, 38, 255};
constexpr SDL_Color kBars{10, 12, 10, 255};
// A sprite or skeleton at scale 1 covers one world unit; a label outside any canvas takes one
// world unit for ten of its font size, so an HP figure of size 3 stands 0.3 units tall.
constexpr Vector2 kWorldSpriteSize{1, 1};
constexpr float kWorldTextUnit = 0.1f;
// A skeleton on a canvas without a Rect of its own.
constexpr Vector2 kUiSkeletonSize{100, 100};

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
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
}  // namespace

SceneDrawer::SceneDrawer(SDL_Renderer* renderer, SpriteAtlas& atlas, TextRenderer& text)
    : renderer_(renderer), atlas_(atlas), text_(text) {}

void SceneDrawer::Draw(engine::Engine& engine) {
    int w = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &height_);
    SDL_SetRenderDrawColor(renderer_, kBackground.r, kBackground.g, kBackground.b, 255);
    SDL_RenderClear(renderer_);

    if (const engine::Camera* camera = engine.MainCamera()) DrawWorld(engine, *camera);

    std::vector<const ui::Canvas*> canvases;
    for (const ui::Canvas* c : engine.FindAll<ui::Canvas>())
        if (c->enabled && IsOutermost(*c)) canvases.push_back(c);
    // Drawn in the reverse of the order in which they take pointers: what is hit first is on top.
    std::stable_sort(canvases.begin(), canvases.end(), [](const ui::Canvas* a, const ui::Canvas* b) {
        return a->PointerOrder() < b->PointerOrder();
    });
    for (const ui::Canvas* c : canvases) DrawCanvas(*c);
    Letterbox(w, height_);
}

void SceneDrawer::Letterbox(int width, int height) {
    // The game is laid out for the portrait reference screen; what lies beyond it on a window of
    // another shape is covered, so every window shows the same field.
    const float scale = std::min(width / ui::Canvas::kReferenceWidth,
                                 height / ui::Canvas::kReferenceHeight);
    const int shownW = static_cast<int>(std::lround(ui::Canvas::kReferenceWidth * scale));
    const int shownH = static_cast<int>(std::lround(ui::Canvas::kReferenceHeight * scale));
    const int barX = (width - shownW) / 2, barY = (height - shownH) / 2;
    SDL_SetRenderDrawColor(renderer_, kBars.r, kBars.g, kBars.b, 255);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    if (barX > 0) {
        const SDL_Rect bars[] = {{0, 0, barX, height}, {barX + shownW, 0, width - barX - shownW, height}};
        SDL_RenderFillRects(renderer_, bars, 2);
    }
    if (barY > 0) {
        const SDL_Rect bars[] = {{0, 0, width, barY}, {0, barY + shownH, width, height - barY - shownH}};
        SDL_RenderFillRects(renderer_, bars, 2);
    }
}

void SceneDrawer::DrawWorld(engine::Engine& engine, const engine::Camera& camera) {
    struct Item {
        const engine::Component* component;
        bool label;
        int order;
        float z;
        unsigned long long creation;
    };
    std::vector<Item> items;
    auto add = [&](const engine::Component* c, bool label, int order) {
        if (!c->enabled || HasCanvasAbove(c->node())) return;
        // A z that is not a number would break the sort's ordering: it draws on the board plane.
        const float z = c->transform().position().z;
        items.push_back({c, label, order, std::isfinite(z) ? z : 0.0f, c->node().creationIndex()});
    };
    for (const auto* s : engine.FindAll<engine::WorldSprite>())
        if (!s->sprite.empty()) add(s, false, s->sortingOrder);
    for (const auto* s : engine.FindAll<engine::WorldSkeleton>()) add(s, false, 0);
    for (const auto* l : engine.FindAll<ui::Label>()) add(l, true, 0);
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
            DrawText(static_cast<const ui::Label&>(*item.component), toScreen, kWorldTextUnit, 0, 1);
        } else if (const auto* sprite = dynamic_cast<const engine::WorldSprite*>(item.component)) {
            DrawRect(atlas_.Get(sprite->sprite), toScreen, {}, kWorldSpriteSize, sprite->color, 1,
                     sprite->flipX);
        } else {
            DrawSkeleton(static_cast<const engine::Skeleton&>(*item.component), toScreen,
                         kWorldSpriteSize);
        }
    }
}

void SceneDrawer::DrawCanvas(const ui::Canvas& canvas) {
    if (canvas.kind == ui::CanvasKind::Board && !canvas.engine().MainCamera()) return;
    DrawUiNode(canvas.node(), canvas);
}

void SceneDrawer::DrawUiNode(const engine::Node& node, const ui::Canvas& canvas) {
    if (!node.activeInHierarchy() || node.IsDestroying()) return;
    ToScreen toScreen = [&node, &canvas](Vector3 local) {
        return canvas.CanvasToScreen(ToCanvasSpace(node, canvas, local));
    };
    const ui::Rect* rect = node.Get<ui::Rect>();
    const bool isCanvasRoot = &node == &canvas.node();
    // An overlay's root without a Rect covers the reference screen.
    Vector2 size = rect ? rect->size : Vector2{};
    if (!rect && isCanvasRoot && canvas.kind == ui::CanvasKind::Overlay)
        size = {ui::Canvas::kReferenceWidth, ui::Canvas::kReferenceHeight};
    const float groupAlpha = ui::CanvasGroup::EffectiveAlpha(node);

    for (const auto& component : node.components()) {
        if (!component->enabled) continue;
        if (const auto* image = dynamic_cast<const ui::Image*>(component.get())) {
            Color color = image->color;
            color.a *= groupAlpha;
            SDL_Texture* texture = image->sprite.empty() ? atlas_.Plain() : atlas_.Get(image->sprite);
            DrawRect(texture, toScreen, {}, size, color, image->fillAmount());
        } else if (const auto* label = dynamic_cast<const ui::Label*>(component.get())) {
            DrawText(*label, toScreen, 1, size.x, groupAlpha);
        } else if (const auto* skeleton = dynamic_cast<const engine::UiSkeleton*>(component.get())) {
            DrawSkeleton(*skeleton, toScreen, rect ? size : kUiSkeletonSize);
        }
    }
    for (const engine::Node* child : node.transform.children()) DrawUiNode(*child, canvas);
}

void SceneDrawer::DrawSkeleton(const engine::Skeleton& skeleton, const ToScreen& toScreen,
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
    DrawRect(atlas_.Get(skeleton.skeletonDataAsset->name), toScreen, centre, posed, color, 1,
             false, pose.rotation);
}

void SceneDrawer::DrawText(const ui::Label& label, const ToScreen& toScreen, float unit,
                           float wrapWidth, float alpha) {
    const auto origin = toScreen({0, 0, 0});
    const auto up = toScreen({0, 1, 0});
    if (!origin || !up) return;
    // Screen pixels per unit of the node, so text is rendered at the size it is shown.
    const float pixels = Vector2::Distance(*origin, *up);
    if (pixels <= 0) return;
    const std::string text = label.PlainText();
    const auto t = text_.Text(text, static_cast<int>(std::lround(label.fontSize * unit * pixels)),
                              static_cast<int>(std::lround(wrapWidth * pixels)));
    if (!t.texture) return;
    Color color = label.color;
    color.a *= alpha;
    DrawRect(t.texture, toScreen, {}, {t.width / pixels, t.height / pixels}, color);
}

void SceneDrawer::DrawRect(SDL_Texture* texture, const ToScreen& toScreen, Vector2 centre,
                           Vector2 size, Color color, float fill, bool flipX, float rotation) {
    if (fill <= 0 || size.x == 0 || size.y == 0 || color.a <= 0) return;
    const float left = -size.x * 0.5f, bottom = -size.y * 0.5f;
    const float right = left + size.x * fill, top = size.y * 0.5f;
    const float u0 = flipX ? 1 : 0;
    const float u1 = flipX ? 1 - fill : fill;
    const std::array<Vector3, 4> corners{Vector3{left, bottom}, Vector3{right, bottom},
                                         Vector3{right, top}, Vector3{left, top}};
    const std::array<SDL_FPoint, 4> uv{SDL_FPoint{u0, 1}, SDL_FPoint{u1, 1}, SDL_FPoint{u1, 0},
                                       SDL_FPoint{u0, 0}};
    const SDL_Color tint{Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a)};
    std::array<SDL_Vertex, 4> vertices{};
    for (size_t i = 0; i < 4; ++i) {
        const Vector3 local = engine::RotateZ(corners[i], rotation) + Vector3(centre);
        const auto screen = toScreen(local);
        if (!screen) return;
        vertices[i] = {{screen->x, static_cast<float>(height_) - screen->y}, tint, uv[i]};
    }
    if (texture && CopyAsRectangle(texture, vertices, fill, flipX)) return;
    static constexpr int kIndices[] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture, vertices.data(), 4, kIndices, 6);
}

bool SceneDrawer::CopyAsRectangle(SDL_Texture* texture, const std::array<SDL_Vertex, 4>& v,
                                  float fill, bool flipX) {
    // A rectangle (turned or mirrored, not sheared) is a plain texture copy, which renderers
    // draw far faster than triangles; the software renderer most of all.
    const SDL_FPoint ex{v[1].position.x - v[0].position.x, v[1].position.y - v[0].position.y};
    const SDL_FPoint ey{v[0].position.x - v[3].position.x, v[0].position.y - v[3].position.y};
    const float w = std::hypot(ex.x, ex.y), h = std::hypot(ey.x, ey.y);
    if (w < 0.5f || h < 0.5f) return true;  // under a pixel: nothing worth drawing
    if (std::abs(ex.x * ey.x + ex.y * ey.y) > 1e-3f * w * h) return false;
    const bool mirrored = ex.x * ey.y - ex.y * ey.x < 0;
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    const int shown = std::max(1, static_cast<int>(std::lround(tw * fill)));
    const SDL_Rect source{flipX ? tw - shown : 0, 0, shown, th};
    const SDL_FPoint centre{(v[0].position.x + v[2].position.x) * 0.5f,
                            (v[0].position.y + v[2].position.y) * 0.5f};
    const SDL_FRect target{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    const double angle = std::atan2(ex.y, ex.x) / engine::kDegToRad;
    int flip = flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    if (mirrored) flip ^= SDL_FLIP_VERTICAL;
    const SDL_Color tint = v[0].color;
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_RenderCopyExF(renderer_, texture, &source, &target, angle, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
    return true;
}

}  // namespace frontend
