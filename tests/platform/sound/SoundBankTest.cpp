/*
 * Checks that sound descriptions in JSON become playable clips. The shipped file is loaded and its
 * clips are measured for length and loudness, pitch names are compared with their frequencies, and
 * broken texts must be refused with a message that leads to the faulty field.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/sound/SoundBank.h"

TEST(SoundBank, ShippedFileMakesEveryClipTheGameNames) {
    const auto bank = engine::SoundBank::Load(std::string(PD_SOURCE_DIR) + "/data/sounds.json");
    for (const char* name : {"merge", "error", "deploy", "fight_1", "fight_2", "fight_3", "readyup",
                             "win", "lose", "bgm_menu_1", "bgm_menu_2", "bgm_ambient_1",
                             "bgm_ambient_2", "bgm_action_1", "bgm_action_2"}) {
        const auto clip = bank.Find(name);
        ASSERT_TRUE(clip) << name;
        EXPECT_GT(clip->length(), 0.05f) << name;
        const auto samples = clip->samples();
        // The comparison goes by magnitude but returns the sample itself, which may be negative,
        // hence the outer abs: of 0.5 and -0.9 it picks -0.9, and the peak is 0.9.
        const float peak =
            std::abs(*std::max_element(samples.begin(), samples.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_GT(peak, 0.05f) << name << " is audible";
        EXPECT_LE(peak, 1.0f) << name;
    }
    // One beat at 480 per minute lasts 60 / 480 = 0.125 s, so five last 0.625 s. The menu tune
    // below has 16 beats at 96 per minute, which is 10 s.
    EXPECT_NEAR(bank.Find("merge")->length(), 5 * 0.125f, 1e-3) << "five beats at 480 per minute";
    EXPECT_NEAR(bank.Find("bgm_menu_1")->length(), 16 * 60.0f / 96, 1e-3);
}

// Pitches are equal-tempered from A4 at 440 Hz: C4 lies nine semitones lower, and 440 * 2^(-9/12)
// is 261.626. A dash gives 0, while a name that cannot be read gives -1, so callers can tell the
// two apart.
TEST(SoundBank, PitchNames) {
    const struct {
        const char* pitch;
        float hz;
    } cases[] = {{"A4", 440}, {"A5", 880}, {"C4", 261.626f}, {"C#4", 277.183f}, {"Bb3", 233.082f},
                 {"-", 0},    {"H4", -1},  {"A", -1},        {"A44", -1},       {"A#", -1}};
    for (const auto& c : cases)
        EXPECT_NEAR(engine::SoundBank::PitchFrequency(c.pitch), c.hz, 0.01) << c.pitch;
}

TEST(SoundBank, BrokenDescriptionNamesTheFileAndTheField) {
    // The third text lacks a name and also has no voices; the name is the fault expected in the
    // message, so it must be checked first. In the text with tempo 1 a beat lasts 60 s, so
    // anything beyond one beat is over the limit.
    const struct {
        const char* text;
        const char* names;
    } cases[] = {
        {"{", "not JSON"},
        {R"({"clips": 3})", "clips: expected an array"},
        {R"({"clips": [{"voices": []}]})", "clips[0].name: missing"},
        {R"({"clips": [{"name": "a", "voices": []}]})", "clips[0].voices: no voices"},
        {R"({"clips": [{"name": "a", "voices": [{"wave": "sinus", "notes": ["A4"]}]}]})",
         "clips[0].voices[0].wave: unknown waveform \"sinus\""},
        {R"({"clips": [{"name": "a", "voices": [{"wave": "sine", "notes": ["Q4"]}]}]})",
         "clips[0].voices[0].notes[0]"},
        {R"({"clips": [{"name": "a", "voices": [{"wave": "sine", "gain": 3, "notes": ["A4"]}]}]})",
         "clips[0].voices[0].gain: 3 is outside 0 to 1"},
        {R"({"sampleRate": 100000000, "clips": []})", "sampleRate"},
        {R"({"clips": [{"name": "long", "tempo": 1, "voices": [{"wave": "sine", "notes": ["A4:64", "A4:64"]}]}]})",
         "clips[0].voices: longer than 60 s"},
        {R"({"clips": [{"name": "a", "voices": [{"wave": "sine", "notes": ["A4"]}]},
                       {"name": "a", "voices": [{"wave": "sine", "notes": ["A4"]}]}]})",
         "clips[1].name: \"a\" twice"},
    };
    for (const auto& c : cases) {
        try {
            engine::SoundBank::Parse(c.text, "sounds.json");
            // Reached only if Parse accepted the text. The failure is recorded and the loop goes
            // on to the remaining cases.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // rfind with position 0 can match only at the very start, so this asks that the
            // message begin with the file name.
            EXPECT_EQ(what.rfind("sounds.json: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.names), std::string::npos) << what;
        }
    }
}
