// platform/sound/SoundClip.h — one sound in memory.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Mono samples in [-1, 1] at one sample rate. A clip never changes once made, so every source
// that plays it shares the one copy.
class SoundClip {
public:
    SoundClip(std::string name, int sampleRate, std::vector<float> samples);

    const std::string& name() const { return name_; }
    int sampleRate() const { return sampleRate_; }
    std::span<const float> samples() const { return samples_; }
    // Seconds; what a countdown of the whole clip starts from.
    float length() const { return length_; }

private:
    std::string name_;
    int sampleRate_;
    std::vector<float> samples_;
    float length_;
};

using SoundClipPtr = std::shared_ptr<const SoundClip>;

}  // namespace engine
