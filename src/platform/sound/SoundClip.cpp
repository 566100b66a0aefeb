/*
 * Takes over a clip's samples and works out its length once: 22050 samples at 44100 per second
 * last 0.5 seconds.
 */
#include "platform/sound/SoundClip.h"

#include <stdexcept>

namespace engine {

SoundClip::SoundClip(std::string name, int sampleRate, std::vector<float> samples)
    : name_(std::move(name)), sampleRate_(sampleRate), samples_(std::move(samples)) {
    // Checked before the division below, which needs a nonzero rate.
    if (sampleRate_ <= 0) throw std::invalid_argument("SoundClip: sample rate must be positive");
    length_ = static_cast<float>(static_cast<double>(samples_.size()) / sampleRate_);
}

}  // namespace engine
