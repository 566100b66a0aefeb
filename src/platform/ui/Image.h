// platform/ui/Image.h — a sprite on a UI node, optionally filled only in part.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/Graphic.h"

namespace ui {

class Image : public Graphic {
public:
    Image() = default;
    explicit Image(std::string sprite_, Color color_ = Color::white())
        : sprite(std::move(sprite_)) {
        color = color_;
    }

    // The sprite's name in the front end's atlas; empty draws a plain rectangle of the colour.
    std::string sprite;

    // Share of the image drawn, in [0, 1]: wipes drive it and rely on the clamp.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Image>(*this);
    }

private:
    float fillAmount_ = 1;
};

}  // namespace ui
