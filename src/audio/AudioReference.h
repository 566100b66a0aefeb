// audio/AudioReference.h — plays a sound effect by key, for events wired in a template.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Component.h"

class AudioReference : public engine::Component {
public:
    std::string audioclip_key;

    void PlayAudio();

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<AudioReference>(*this);
    }
};
