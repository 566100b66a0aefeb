/*
 * Checks how decibel settings turn into linear gains and how those gains reach the samples given
 * to the sink. A setting becomes 10^(dB/20), and the master's gain multiplies that of the music
 * and effects groups. The last test adds the source's own volume and follows a clip through whole
 * frames.
 */
#include <cmath>

#include "SoundFixture.h"
#include "platform/sound/Mixer.h"

TEST(Mixer, GainIsVolumeTimesEveryGroupAlongTheChain) {
    struct Case {
        float masterDb, musicDb, effectsDb;
        float musicGain, effectsGain;
        const char* why;
    };
    // -6.0206 dB is a gain of 0.5, so two such groups in a row give 0.25. In the last row -200 is
    // held at -80 (0.0001) and 40 at +20 (10), which makes 0.001 for effects.
    const Case cases[] = {
        {0, 0, 0, 1, 1, "unity"},
        {-20, 0, 0, 0.1f, 0.1f, "master applies to both"},
        {0, -20, 0, 0.1f, 1, "music alone"},
        {-6.0206f, -6.0206f, 0, 0.25f, 0.5f, "halves multiply"},
        {-80, 0, 0, 1e-4f, 1e-4f, "the floor of a stored 0"},
        {-200, 0, 40, 1e-4f, 1e-3f, "clamped to -80 and +20"},
    };
    for (const auto& c : cases) {
        engine::Mixer mixer;
        EXPECT_TRUE(mixer.SetFloat("masterVolume", c.masterDb));
        EXPECT_TRUE(mixer.SetFloat("musicVolume", c.musicDb));
        EXPECT_TRUE(mixer.SetFloat("SFXVolume", c.effectsDb));
        // The tolerance is a thousandth of the expected gain; a fixed one could let 0 pass for
        // 0.0001.
        EXPECT_NEAR(mixer.music()->Gain(), c.musicGain, c.musicGain * 1e-3) << c.why;
        EXPECT_NEAR(mixer.effects()->Gain(), c.effectsGain, c.effectsGain * 1e-3) << c.why;
    }
}

TEST(Mixer, UnknownParameterIsRefusedAndChangesNothing) {
    engine::Mixer mixer;
    EXPECT_FALSE(mixer.SetFloat("MasterVolume", -20)) << "names are exact";
    EXPECT_FALSE(mixer.GetFloat("volume").has_value());
    EXPECT_EQ(mixer.GetFloat("masterVolume"), 0.0f);
    mixer.SetFloat("SFXVolume", std::nanf(""));
    EXPECT_EQ(mixer.GetFloat("SFXVolume"), 0.0f) << "not a number is ignored";
}

TEST_F(SoundFixture, FrameMixReachesTheSinkScaledByVolumeAndGroups) {
    auto& sound = engine::SoundSystem::Current();
    std::vector<std::vector<float>> frames;
    sound.SetSink([&](std::span<const float> s) { frames.emplace_back(s.begin(), s.end()); },
                  kRate);
    sound.mixer().SetFloat("masterVolume", -6.0206f);
    auto& source = Source(Clip("tone", 0.25, 0.8f));
    source.outputAudioMixerGroup = sound.mixer().effects();
    source.SetVolume(0.5f);
    source.Play();
    engine.RunFor(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 100u) << "a 0.1 s frame at 1000 Hz";
    EXPECT_NEAR(frames[0][0], 0.8f * 0.5f * 0.5f, 1e-4);
    EXPECT_NEAR(frames[2][49], 0.2f, 1e-4) << "still inside the clip";
    // The clip's 250 samples fill two frames of 100 and then places 0 to 49 of the third, so place
    // 50 is the first silent one.
    EXPECT_EQ(frames[2][50], 0) << "silence after the clip's 250th sample";
    EXPECT_FALSE(source.isPlaying());
}
