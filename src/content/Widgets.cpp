#include "content/Widgets.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Slider.h"

namespace {
const Vector2 kSliderSize{600, 60};
const Vector3 kSliderCaption{0, 70, 0};
const Color kTrack{0.45f, 0.35f, 0.25f, 1};
}  // namespace

engine::Node& Widgets::Node(engine::Engine& engine, engine::Node& parent, const char* name,
                            Vector3 at, Vector2 size) {
    engine::Node& node = engine.CreateNode(name, &parent);
    node.transform.localPosition = at;
    node.AddComponent<ui::Rect>(size);
    return node;
}

ui::Image& Widgets::Image(engine::Engine& engine, engine::Node& parent, const char* name,
                          Vector3 at, Vector2 size, const std::string& sprite, Color colour) {
    return Node(engine, parent, name, at, size).AddComponent<ui::Image>(sprite, colour);
}

ui::Label& Widgets::Text(engine::Engine& engine, engine::Node& parent, const char* name,
                         Vector3 at, Vector2 size, const std::string& text, float fontSize) {
    auto& label = Node(engine, parent, name, at, size).AddComponent<ui::Label>(text);
    label.fontSize = fontSize;
    return label;
}

ui::Button& Widgets::Button(engine::Engine& engine, engine::Node& parent, const char* name,
                            Vector3 at, Vector2 size, const std::string& caption) {
    engine::Node& node = Node(engine, parent, name, at, size);
    node.AddComponent<ui::Image>("button");
    Text(engine, node, "Caption", {}, size, caption);
    return node.AddComponent<ui::Button>();
}

ui::Slider& Widgets::Slider(engine::Engine& engine, engine::Node& parent, const char* name,
                            Vector3 at, const std::string& caption) {
    engine::Node& node = Node(engine, parent, name, at, kSliderSize);
    node.AddComponent<ui::Image>("slider", kTrack);
    Text(engine, node, "Caption", kSliderCaption, kSliderSize, caption, 40);
    return node.AddComponent<ui::Slider>(1.0f);
}
