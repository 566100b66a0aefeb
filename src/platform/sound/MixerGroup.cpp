/*
 * Keeps one bus's level in decibels and converts it to linear gain on demand.
 */
#include "platform/sound/MixerGroup.h"

#include <algorithm>
#include <cmath>

namespace engine {

MixerGroup::MixerGroup(std::string name, std::shared_ptr<const MixerGroup> parent)
    : name_(std::move(name)), parent_(std::move(parent)) {}

void MixerGroup::SetDecibels(float decibels) {
    // std::clamp passes NaN through, which would then spoil Gain here and in the groups below.
    if (std::isnan(decibels)) return;
    decibels_ = std::clamp(decibels, kMinDecibels, kMaxDecibels);
}

float MixerGroup::DecibelsToGain(float decibels) {
    return std::pow(10.0f, decibels / 20.0f);
}

float MixerGroup::Gain() const {
    float gain = DecibelsToGain(decibels_);
    // Multiplying gains adds decibels: -20 dB under -20 dB gives 0.1 * 0.1 = 0.01, or -40 dB.
    for (const MixerGroup* g = parent_.get(); g; g = g->parent_.get())
        gain *= DecibelsToGain(g->decibels_);
    return gain;
}

}  // namespace engine
