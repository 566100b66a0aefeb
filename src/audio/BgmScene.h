// audio/BgmScene.h — the kind of music a scene wants, asked for when the scene starts.
#pragma once
#include <memory>

#include "audio/AUDIO_BGM_TYPE.h"
#include "platform/engine/Component.h"

class BgmScene : public engine::Component {
public:
    AUDIO_BGM_TYPE bgm_type = AUDIO_BGM_TYPE::AMBIENT;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<BgmScene>(*this);
    }

protected:
    void OnStart() override;
};
