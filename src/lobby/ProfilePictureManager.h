// lobby/ProfilePictureManager.h — the match display's two avatar frames, showing the pictures the
// last lobby announced; the tutorial removes them.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

namespace ui {
class Image;
}

class ProfilePictureManager : public engine::Component {
public:
    // Written by the lobby's avatar exchange; kept for the whole run, never cleared.
    static inline engine::PerCopy<std::string> myPFPSprite;
    static inline engine::PerCopy<std::string> opponentPFPSprite;

    engine::Ref<ui::Image> myPFP;
    engine::Ref<ui::Image> opponentPFP;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ProfilePictureManager>(*this);
    }

protected:
    void OnStart() override;
};
