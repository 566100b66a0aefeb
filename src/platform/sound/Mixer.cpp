/*
 * Builds a fixed tree of three groups and offers two separate lookups into it: by group name, and
 * by the parameter keys through which levels are set and read.
 */
#include "platform/sound/Mixer.h"

namespace engine {

// Members are built in declaration order, so master_ is ready when the other two take it as
// parent; declared after them, it would still be unconstructed here.
Mixer::Mixer()
    : master_(std::make_shared<MixerGroup>("Master", nullptr)),
      music_(std::make_shared<MixerGroup>("Music", master_)),
      effects_(std::make_shared<MixerGroup>("SFX", master_)) {}

std::shared_ptr<MixerGroup> Mixer::FindGroup(std::string_view name) const {
    for (const auto* group : {&master_, &music_, &effects_})
        if ((*group)->name() == name) return *group;
    return nullptr;
}

MixerGroup* Mixer::Exposed(std::string_view parameter) const {
    if (parameter == kMasterParameter) return master_.get();
    if (parameter == kMusicParameter) return music_.get();
    if (parameter == kEffectsParameter) return effects_.get();
    return nullptr;
}

bool Mixer::SetFloat(std::string_view parameter, float decibels) {
    MixerGroup* group = Exposed(parameter);
    if (!group) return false;
    group->SetDecibels(decibels);
    return true;
}

std::optional<float> Mixer::GetFloat(std::string_view parameter) const {
    const MixerGroup* group = Exposed(parameter);
    if (!group) return std::nullopt;
    return group->decibels();
}

}  // namespace engine
