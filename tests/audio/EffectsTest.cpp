/*
 * Plays clips of known length through the effects manager and reads back which pool sources are
 * busy and how loud they are. A play takes effect at once, so the checks after it need no step;
 * the steps are there to let clips run out. A play goes to the first idle source in pool order, so
 * once earlier clips have ended the new one is found at index 0.
 */
#include "AudioWorld.h"
#include "audio/AudioReference.h"
#include "platform/sound/SoundSystem.h"

namespace {

using SoundEffects = AudioFixture;

size_t Busy(const AudioSfxManager& m) {
    size_t busy = 0;
    for (const auto& s : m.audio_sources) busy += s->isPlaying() ? 1 : 0;
    return busy;
}

TEST_F(SoundEffects, EleventhOverlappingEffectGrowsThePoolToEleven) {
    auto& sound = engine::SoundSystem::Current();
    auto& m = Effects([&](AudioSfxManager& m) { m.output_group = sound.mixer().effects(); });
    ASSERT_EQ(m.audio_sources.size(), 10u);
    m.OnPlayNewAudioClip(Clip("short", 0.5));
    for (int i = 1; i < 10; ++i) m.OnPlayNewAudioClip(Clip("long", 3));
    EXPECT_EQ(m.audio_sources.size(), 10u) << "ten plays in one frame take ten sources";
    m.OnPlayNewAudioClip(Clip("eleventh", 3));
    ASSERT_EQ(m.audio_sources.size(), 11u);
    EXPECT_EQ(m.audio_sources[10]->clip()->name(), "eleventh");
    EXPECT_EQ(m.audio_sources[10]->outputAudioMixerGroup, sound.mixer().effects());

    // 0.6 s is 30 frames, past the 0.5 s clip but well short of the 3 s ones, so source 0 is the
    // only idle one.
    Seconds(0.6);  // the first effect has ended
    m.OnPlayNewAudioClip(Clip("next", 1));
    EXPECT_EQ(m.audio_sources[0]->clip()->name(), "next") << "the first idle source in pool order";
    Seconds(4);
    m.OnPlayNewAudioClip(Clip("later", 1));
    EXPECT_EQ(m.audio_sources.size(), 11u) << "the pool never shrinks";
    EXPECT_EQ(Busy(m), 1u);
}

TEST_F(SoundEffects, KeyPlaysEveryRowWithThatKey) {
    const struct {
        const char* key;
        size_t plays;
    } cases[] = {{"hit", 2}, {"ui", 1}, {"HIT", 0}, {"none", 0}};
    auto& m = Effects([&](AudioSfxManager& m) {
        m.audioclip_common_list = {
            {"hit", Clip("hit_a", 1)}, {"ui", Clip("click", 1)}, {"hit", Clip("hit_b", 1)}};
    });
    auto& reference = engine.CreateNode("button").AddComponent<AudioReference>();
    for (const auto& c : cases) {
        reference.audioclip_key = c.key;
        reference.PlayAudio();
        EXPECT_EQ(Busy(m), c.plays) << c.key;
        // 1.1 s outlasts the 1 s clips, so the next row counts from an idle pool.
        Seconds(1.1);
    }
    reference.audioclip_key = "hit";
    reference.PlayAudio();
    EXPECT_EQ(m.audio_sources[0]->clip()->name(), "hit_a") << "in table order";
    EXPECT_EQ(m.audio_sources[1]->clip()->name(), "hit_b");
}

// Full volume holds up to and including 4 units; beyond that each stretch of 2 units, once begun,
// takes off a tenth. At 22 that is (22 - 4) / 2 = 9 stretches, so 0.1 is left; at 22.01 the tenth
// stretch has begun, so 0, and the row at 100 shows that it goes no lower.
TEST_F(SoundEffects, DistanceFadeStepsByATenthEveryTwoUnitsPastFour) {
    const struct {
        float distance, volume;
    } cases[] = {{0, 1},        {4, 1},     {4.01f, 0.9f}, {6, 0.9f},
                 {6.01f, 0.8f}, {22, 0.1f}, {22.01f, 0},   {100, 0}};
    auto& listener = engine.CreateNode("camera");
    listener.transform.localPosition = {1, 2, 0};
    auto& m = Effects([&](AudioSfxManager& m) { m.SetListener(listener); });
    for (const auto& c : cases) {
        m.OnPlayNewAudioClip3D(Clip("moo", 0.1), Vector3(1, 2 + c.distance, 0));
        const auto& source = *m.audio_sources[0];
        EXPECT_FLOAT_EQ(source.volume(), c.volume) << "at " << c.distance;
        EXPECT_TRUE(source.isPlaying()) << "a silent effect still plays";
        EXPECT_EQ(m.sfx_type_current, SFX_TYPE::_3D);
        Seconds(0.2);
    }
    m.OnPlayNewAudioClip(Clip("merge", 0.1));
    EXPECT_EQ(m.audio_sources[0]->volume(), 1.0f) << "every 2D play is at full volume";
}

TEST_F(SoundEffects, DistanceFadeWithoutListenerOrWithAZeroRatio) {
    auto& noListener = Effects();
    noListener.OnPlayNewAudioClip3D(Clip("far", 0.1), Vector3(50, 0, 0));
    EXPECT_EQ(noListener.audio_sources[0]->volume(), 1.0f) << "no listener: full volume";

    // A second manager in one world would destroy itself as a later copy, so the zero ratio is
    // tried in a world of its own.
    AudioWorld w;
    auto& listener = w.engine.CreateNode("camera");
    auto& zero = w.Effects([&](AudioSfxManager& m) {
        m.SetListener(listener);
        m.distance_per_fade_ratio = 0;
    });
    zero.OnPlayNewAudioClip3D(Clip("far", 0.1), Vector3(3, 0, 0));  // must end, not loop for ever
    EXPECT_EQ(zero.audio_sources[0]->volume(), 0.0f);
}

}  // namespace
