/*
 * Turns JSON text into finished sample clips. Load reads the file into a string and Parse walks
 * it, wrapping each JSON object in a reader that checks fields and throws at the first fault, so a
 * caller gets a complete bank or none. Each clip is described, measured and only then synthesised,
 * at the one sample rate read before the clips.
 */
#include "platform/sound/SoundBank.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/sound/ClipSynth.h"

namespace engine {

namespace {

using nlohmann::json;

// Reads fields of one JSON object and names the field in every fault.
class FieldReader {
public:
    // Keeps a reference to the object and a view of the file name, so both must outlive the
    // reader; in Parse they are root's nodes and the caller's text.
    FieldReader(const json& object, std::string path, std::string_view file)
        : object_(object), path_(std::move(path)), file_(file) {
        if (!object_.is_object()) Fail("", "expected an object");
    }

    [[noreturn]] void Fail(std::string_view field, std::string_view why) const {
        const std::string where = field.empty() ? path_ : fmt::format("{}.{}", path_, field);
        throw std::runtime_error(
            fmt::format("{}: {}: {}", file_, where.empty() ? "(top)" : where, why));
    }

    // An absent field yields the fallback without a range check. The range test is written negated
    // so that NaN, which fails both comparisons, is rejected too.
    double Number(const char* field, double fallback, double min, double max) const {
        if (!object_.contains(field)) return fallback;
        const json& v = object_.at(field);
        if (!v.is_number()) Fail(field, "expected a number");
        const double d = v.get<double>();
        if (!(d >= min && d <= max))
            Fail(field, fmt::format("{} is outside {} to {}", d, min, max));
        return d;
    }

    const json& Array(const char* field, bool required) const {
        // Static because a reference to it is returned; callers can loop over an absent optional
        // array as over an empty one.
        static const json kEmpty = json::array();
        if (!object_.contains(field)) {
            if (required) Fail(field, "missing");
            return kEmpty;
        }
        const json& v = object_.at(field);
        if (!v.is_array()) Fail(field, "expected an array");
        return v;
    }

    std::string Text(const char* field) const {
        if (!object_.contains(field)) Fail(field, "missing");
        const json& v = object_.at(field);
        if (!v.is_string() || v.get<std::string>().empty())
            Fail(field, "expected a non-empty string");
        return v.get<std::string>();
    }

    const std::string& path() const { return path_; }

private:
    const json& object_;
    std::string path_;
    std::string_view file_;
};

Waveform ParseWave(const FieldReader& reader, const std::string& name) {
    if (name == "sine") return Waveform::Sine;
    if (name == "square") return Waveform::Square;
    if (name == "triangle") return Waveform::Triangle;
    if (name == "saw") return Waveform::Saw;
    if (name == "noise") return Waveform::Noise;
    reader.Fail("wave", fmt::format("unknown waveform \"{}\"", name));
}

// The fallbacks are the freshly built voice's own values, so the defaults live only in
// ClipDescription. "wave" and "notes" must be present.
ClipDescription::Voice ParseVoice(const FieldReader& r, double secondsPerBeat) {
    ClipDescription::Voice voice;
    voice.wave = ParseWave(r, r.Text("wave"));
    voice.gain = static_cast<float>(r.Number("gain", voice.gain, 0, 1));
    voice.attack = static_cast<float>(r.Number("attack", voice.attack, 0, 10));
    voice.decay = static_cast<float>(r.Number("decay", voice.decay, 0, 60));
    voice.release = static_cast<float>(r.Number("release", voice.release, 0, 10));
    voice.slide = static_cast<float>(r.Number("slide", voice.slide, 0.01, 100));
    voice.noise = static_cast<float>(r.Number("noise", voice.noise, 0, 1));
    const json& harmonics = r.Array("harmonics", false);
    // An absent or empty list keeps the default single partial, so a sine voice is never left
    // without a tone.
    if (!harmonics.empty()) {
        voice.harmonics.clear();
        if (harmonics.size() > 16) r.Fail("harmonics", "more than 16 partials");
        for (const auto& h : harmonics) {
            if (!h.is_number()) r.Fail("harmonics", "expected numbers");
            voice.harmonics.push_back(h.get<float>());
        }
    }
    const json& notes = r.Array("notes", true);
    if (notes.empty()) r.Fail("notes", "no notes");
    for (size_t i = 0; i < notes.size(); ++i) {
        const std::string field = fmt::format("notes[{}]", i);
        if (!notes[i].is_string()) r.Fail(field, "expected a text like \"C4:1\"");
        const std::string text = notes[i].get<std::string>();
        const auto colon = text.find(':');
        // With no colon, substr takes the whole text and the length stays one beat, so "C4" equals
        // "C4:1".
        const float frequency = SoundBank::PitchFrequency(std::string_view(text).substr(0, colon));
        if (frequency < 0) r.Fail(field, fmt::format("\"{}\" is not a pitch", text));
        double beats = 1;
        if (colon != std::string::npos) {
            std::istringstream in(text.substr(colon + 1));
            // The number must run to the very end of the text: "C4:" fails the extraction, and
            // "C4:1x" leaves the stream short of eof.
            if (!(in >> beats) || !in.eof() || !(beats > 0 && beats <= 64))
                r.Fail(field, fmt::format("\"{}\" has no length in beats", text));
        }
        // At tempo 240 a beat is 0.25 s, so "B5:2" lasts 0.5 s.
        voice.notes.push_back({frequency, static_cast<float>(beats * secondsPerBeat)});
    }
    return voice;
}

}  // namespace

// Keeps three outcomes apart: negative for text that is no pitch, 0 for a rest, and a positive
// frequency otherwise. ParseVoice relies on the sign.
float SoundBank::PitchFrequency(std::string_view pitch) {
    if (pitch == "-") return 0;
    if (pitch.size() < 2) return -1;
    // Semitones above C, because octave numbers change at C and not at A; the index still starts
    // at A.
    static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = pitch[0];
    if (letter < 'A' || letter > 'G') return -1;
    int semitone = kSemitone[letter - 'A'];
    size_t at = 1;
    if (pitch[at] == '#')
        ++semitone, ++at;
    else if (pitch[at] == 'b')
        --semitone, ++at;
    // Exactly one character, an octave digit 0 to 8, may remain. The length is compared first, so
    // "C#" is refused before pitch[at] would read past its end.
    if (at + 1 != pitch.size() || pitch[at] < '0' || pitch[at] > '8') return -1;
    const int octave = pitch[at] - '0';
    // This numbering puts C4 at 60 and A4 at 69. F#5 is 12 * 6 + 6 = 78, nine semitones above A4,
    // so 440 * 2^(9/12) gives about 740 Hz.
    const int midi = 12 * (octave + 1) + semitone;
    return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

SoundBank SoundBank::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string name = file.filename().string();
    if (!in) throw std::runtime_error(fmt::format("{}: cannot be read", name));
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), name);
}

SoundBank SoundBank::Parse(std::string_view text, std::string_view fileName) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        throw std::runtime_error(fmt::format("{}: not JSON: {}", fileName, e.what()));
    }
    const FieldReader top(root, "", fileName);
    SoundBank bank;
    // Read before any clip, since each one is synthesised at this rate; the cast drops a fraction.
    bank.sampleRate_ = static_cast<int>(
        top.Number("sampleRate", bank.sampleRate_, kMinSampleRate, kMaxSampleRate));
    const json& clips = top.Array("clips", true);
    for (size_t c = 0; c < clips.size(); ++c) {
        const FieldReader clipReader(clips[c], fmt::format("clips[{}]", c), fileName);
        ClipDescription description;
        description.name = clipReader.Text("name");
        // The bank holds only the clips before this one, so the fault lands on the later of two
        // equal names.
        if (bank.Find(description.name))
            clipReader.Fail("name", fmt::format("\"{}\" twice", description.name));
        // The lower bound of 1 keeps the division away from zero.
        const double secondsPerBeat = 60.0 / clipReader.Number("tempo", 60, 1, 2000);
        const json& voices = clipReader.Array("voices", true);
        if (voices.empty()) clipReader.Fail("voices", "no voices");
        for (size_t v = 0; v < voices.size(); ++v) {
            const FieldReader voiceReader(
                voices[v], fmt::format("{}.voices[{}]", clipReader.path(), v), fileName);
            description.voices.push_back(ParseVoice(voiceReader, secondsPerBeat));
        }
        // Checked before Synthesise, which allocates duration times rate samples: 60 s at 48000 Hz
        // is 2,880,000 floats at most per clip. Exactly 60 s still passes.
        if (ClipSynth::Duration(description) > kMaxClipSeconds)
            clipReader.Fail("voices", fmt::format("longer than {} s", kMaxClipSeconds));
        bank.clips_.push_back(ClipSynth::Synthesise(description, bank.sampleRate_));
    }
    return bank;
}

// A linear, case-sensitive search; Parse also runs it once per clip to detect duplicates.
SoundClipPtr SoundBank::Find(std::string_view name) const {
    for (const auto& clip : clips_)
        if (clip->name() == name) return clip;
    return nullptr;
}

}  // namespace engine
