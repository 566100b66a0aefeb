// platform/ui/Label.h — rich text on a UI node.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace ui {

// Text is UTF-8 and may carry rich-text tags (<b>, <color=#ff0000>); the front end draws the
// plain text. Labels do not take pointers unless asked, so a button's caption never hides it.
class Label : public Graphic {
public:
    Label() : Graphic(false) {}
    explicit Label(std::string text_) : Graphic(false), text(std::move(text_)) {}

    // Display: the rounded face of titles and buttons; Body: the plain face of everything else.
    enum class Face { Body, Display };

    std::string text;
    float fontSize = 36;  // in the units of the canvas; the front end shrinks it to fit the Rect
    Face face = Face::Body;

    // The text without its tags.
    std::string PlainText() const;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Label>(*this);
    }
};

}  // namespace ui
