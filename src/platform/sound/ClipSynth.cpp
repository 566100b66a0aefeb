#include "platform/sound/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace engine {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// xorshift32: a fixed sequence, so noise is the same in every run and every copy.
class NoiseSource {
public:
    explicit NoiseSource(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t state_;
};

// A sine period in a table with linear steps between entries: start-up makes millions of samples,
// and the table's error (below 1e-6) is far under what 16-bit output can show.
class SineTable {
public:
    static constexpr size_t kSize = 4096;

    static const SineTable& Get() {
        static const SineTable table;
        return table;
    }
    // sin(2 pi phase) for any phase >= 0.
    double operator()(double phase) const {
        const double at = (phase - std::floor(phase)) * kSize;
        const auto i = static_cast<size_t>(at);
        const double f = at - static_cast<double>(i);
        return values_[i] + (values_[i + 1] - values_[i]) * f;
    }

private:
    SineTable() {
        for (size_t i = 0; i <= kSize; ++i)
            values_[i] = std::sin(kTwoPi * static_cast<double>(i) / kSize);
    }
    double values_[kSize + 1];
};

// One period of the wave at phase in [0, 1).
double Wave(Waveform wave, double phase, const std::vector<float>& harmonics) {
    switch (wave) {
        case Waveform::Sine: {
            const SineTable& sine = SineTable::Get();
            double v = 0;
            for (size_t h = 0; h < harmonics.size(); ++h)
                v += harmonics[h] * sine(phase * static_cast<double>(h + 1));
            return v;
        }
        case Waveform::Square:
            return phase < 0.5 ? 1.0 : -1.0;
        case Waveform::Triangle:
            return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        case Waveform::Saw:
            return 2 * phase - 1;
        case Waveform::Noise:
            return 0;  // the noise share carries it
    }
    return 0;
}

// Attack and release shape each note; the decay factor is applied by the caller, one
// multiplication a sample.
double Ramp(const ClipDescription::Voice& voice, double t, double noteLength) {
    double level = 1;
    if (voice.attack > 0 && t < voice.attack) level = t / voice.attack;
    const double untilEnd = noteLength - t;
    if (voice.release > 0 && untilEnd < voice.release)
        level *= std::max(0.0, untilEnd / voice.release);
    return level;
}

void AddVoice(const ClipDescription::Voice& voice, int sampleRate, uint32_t seed,
              std::vector<float>& out) {
    NoiseSource noise(seed);
    const double noiseShare =
        voice.wave == Waveform::Noise ? 1.0 : std::clamp<double>(voice.noise, 0, 1);
    size_t at = 0;
    double elapsed = 0;
    for (const auto& note : voice.notes) {
        elapsed += note.seconds;
        const size_t end =
            std::min(out.size(), static_cast<size_t>(std::llround(elapsed * sampleRate)));
        const size_t count = end > at ? end - at : 0;
        const double length = static_cast<double>(count) / sampleRate;
        // Per-sample factors, so the loop needs no exp or pow of its own.
        const double decayStep =
            voice.decay > 0 ? std::exp(-1.0 / (voice.decay * sampleRate)) : 1.0;
        const double glideStep =
            voice.slide != 1 && count > 0
                ? std::pow(static_cast<double>(voice.slide), 1.0 / static_cast<double>(count))
                : 1.0;
        double phase = 0, decay = 1, glide = 1;
        const size_t sounding = note.frequency > 0 ? count : 0;  // a rest adds nothing
        for (size_t i = 0; i < sounding; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            phase += note.frequency * glide / sampleRate;
            phase -= std::floor(phase);
            const double tone = noiseShare < 1 ? Wave(voice.wave, phase, voice.harmonics) : 0;
            const double v =
                (1 - noiseShare) * tone + (noiseShare > 0 ? noiseShare * noise.Next() : 0);
            out[at + i] += static_cast<float>(voice.gain * decay * Ramp(voice, t, length) * v);
            decay *= decayStep;
            glide *= glideStep;
        }
        at = end;
    }
}

}  // namespace

double ClipSynth::Duration(const ClipDescription& description) {
    double longest = 0;
    for (const auto& voice : description.voices) {
        double sum = 0;
        for (const auto& note : voice.notes) sum += note.seconds;
        longest = std::max(longest, sum);
    }
    return longest;
}

SoundClipPtr ClipSynth::Synthesise(const ClipDescription& description, int sampleRate) {
    std::vector<float> samples(
        static_cast<size_t>(std::llround(Duration(description) * sampleRate)), 0.0f);
    uint32_t seed = 0x2545F491u;
    for (const auto& voice : description.voices) AddVoice(voice, sampleRate, seed++, samples);
    for (float& s : samples) s = std::clamp(s, -1.0f, 1.0f);
    return std::make_shared<const SoundClip>(description.name, sampleRate, std::move(samples));
}

}  // namespace engine
