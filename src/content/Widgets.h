// content/Widgets.h — the controls the screen builders place, in canvas units (1080 x 1920,
// origin at the centre): a framed image, a text, a button with its caption, a slider.
#pragma once
#include <string>

#include "platform/engine/Math.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine
namespace ui {
class Button;
class Image;
class Label;
class Slider;
}  // namespace ui

class Widgets {
public:
    // Text on the light panels.
    static constexpr Color kInk{0.25f, 0.18f, 0.1f, 1};

    static engine::Node& Node(engine::Engine& engine, engine::Node& parent, const char* name,
                              Vector3 at, Vector2 size);
    static ui::Image& Image(engine::Engine& engine, engine::Node& parent, const char* name,
                            Vector3 at, Vector2 size, const std::string& sprite,
                            Color colour = Color::white());
    // Texts take no pointers, so they never stand in front of a control.
    static ui::Label& Text(engine::Engine& engine, engine::Node& parent, const char* name,
                           Vector3 at, Vector2 size, const std::string& text, float fontSize = 48);
    // The caption is the first label among the button's children.
    static ui::Button& Button(engine::Engine& engine, engine::Node& parent, const char* name,
                              Vector3 at, Vector2 size, const std::string& caption);
    // A panel's title in the display face, in ink.
    static ui::Label& Heading(engine::Engine& engine, engine::Node& parent, Vector3 at,
                              Vector2 size, const std::string& text, float fontSize);
    static ui::Slider& Slider(engine::Engine& engine, engine::Node& parent, const char* name,
                              Vector3 at, const std::string& caption);
};
