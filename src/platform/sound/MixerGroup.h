// platform/sound/MixerGroup.h — one bus of the mixer.
#pragma once
#include <memory>
#include <string>

namespace engine {

// A group's level in decibels applies to everything routed through it and through the groups
// below it: a source's gain is its volume times the gains of its group and every parent.
class MixerGroup {
public:
    static constexpr float kMinDecibels = -80;  // silence, as a stored volume of 0 asks
    static constexpr float kMaxDecibels = 20;

    MixerGroup(std::string name, std::shared_ptr<const MixerGroup> parent);

    const std::string& name() const { return name_; }
    const std::shared_ptr<const MixerGroup>& parent() const { return parent_; }

    float decibels() const { return decibels_; }
    // Clamped to [kMinDecibels, kMaxDecibels]; a value that is not a number is ignored.
    void SetDecibels(float decibels);

    // 10^(dB/20) of this group times that of every parent.
    float Gain() const;

    static float DecibelsToGain(float decibels);

private:
    std::string name_;
    std::shared_ptr<const MixerGroup> parent_;
    float decibels_ = 0;
};

}  // namespace engine
