/*
 * Builds interface controls as nodes under a given parent. Each helper goes through Node, which
 * creates the node, places it and gives it its size, then adds its own components on top. Text is
 * the base for headings and for the captions of buttons and sliders, which are child nodes.
 * Nothing is kept here between calls; the caller gets a reference to what was built.
 */
#include "content/Widgets.h"

#include <algorithm>

#include "content/Sprites.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Slider.h"

namespace {
const Vector2 kSliderSize{600, 60};
// Relative to the slider's node, so the caption moves with the track.
const Vector3 kSliderCaption{0, 70, 0};
const Color kTrack{0.45f, 0.35f, 0.25f, 1};
// Upper limit for button captions: a button 100 high gets 50, half its height, while one 160 high
// stays at 56 instead of 80.
constexpr float kCaptionSize = 56;
}  // namespace

engine::Node& Widgets::Node(engine::Engine& engine, engine::Node& parent, const char* name,
                            Vector3 at, Vector2 size) {
    engine::Node& node = engine.CreateNode(name, &parent);
    // Local to the parent: the same position lands elsewhere under a parent that is itself offset.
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

ui::Label& Widgets::Heading(engine::Engine& engine, engine::Node& parent, Vector3 at, Vector2 size,
                            const std::string& text, float fontSize) {
    // The node name is fixed, so two headings under one parent share it.
    auto& label = Text(engine, parent, "Heading", at, size, text, fontSize);
    label.face = ui::Label::Face::Display;
    label.color = kInk;
    return label;
}

ui::Button& Widgets::Button(engine::Engine& engine, engine::Node& parent, const char* name,
                            Vector3 at, Vector2 size, const std::string& caption) {
    engine::Node& node = Node(engine, parent, name, at, size);
    node.AddComponent<ui::Image>(sprites::kButton);
    // The caption keeps clear of the picture's rounded edge.
    Text(engine, node, "Caption", {}, {size.x * 0.86f, size.y * 0.8f}, caption,
         std::min(kCaptionSize, size.y * 0.5f))
        .face = ui::Label::Face::Display;
    return node.AddComponent<ui::Button>();
}

ui::Slider& Widgets::Slider(engine::Engine& engine, engine::Node& parent, const char* name,
                            Vector3 at, const std::string& caption) {
    engine::Node& node = Node(engine, parent, name, at, kSliderSize);
    node.AddComponent<ui::Image>(sprites::kSlider, kTrack);
    // The caption's height and font size are fixed, as is the track's size; callers choose only
    // place and words.
    Text(engine, node, "Caption", kSliderCaption, {kSliderSize.x, 70}, caption, 44).color = kInk;
    return node.AddComponent<ui::Slider>(1.0f);
}
