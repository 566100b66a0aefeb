/*
 * Checks the music manager's cross-fades, track order and refusals by stepping a game with two
 * music sources and reading their volumes and clips. A request that is accepted starts its track
 * on the other source and makes that one current. Source 0 is current at first, so the first track
 * lands on source 1, the next on source 0, and so on. The last two tests build their own worlds,
 * to set the clock before a manager exists or to start a scene without one.
 */
#include <cstdint>

#include "AudioWorld.h"
#include "audio/BgmScene.h"
#include "platform/engine/Random.h"

namespace {

using MusicPlayback = AudioFixture;
using engine::SoundClipPtr;

engine::SoundSource& Source(AudioBgmManager& m, int i) {
    return *m.audio_source[static_cast<size_t>(i)];
}

TEST_F(MusicPlayback, SceneOfTheKindAlreadyPlayingChangesNothing) {
    const auto a = Clip("menu_a", 20), b = Clip("menu_b", 20);
    auto& m = Music([&](AudioBgmManager& m) {
        m.menu_audio = {a, b};
        m.randomise_music_menu = true;
    });
    m.PlayBgmType(AUDIO_BGM_TYPE::MENU);
    // 4 s clears the 3 s fade yet stays inside the 20 s track, so a change seen below could come
    // only from the second request.
    Seconds(4);
    ASSERT_FALSE(m.fading_in_process);
    const SoundClipPtr playing = Source(m, 1).clip();
    const float at = Source(m, 1).time();
    m.PlayBgmType(AUDIO_BGM_TYPE::MENU);
    EXPECT_FALSE(m.fading_in_process);
    EXPECT_EQ(m.audio_source_current, 1);
    EXPECT_EQ(Source(m, 1).clip(), playing);
    EXPECT_FLOAT_EQ(Source(m, 1).time(), at) << "the track goes on";
}

// A full fade moves each volume by 1/3 a second. After 1 s they stand at 2/3 and 1/3, and the
// second request turns both round from there: 0.5 s later they are 5/6 and 1/6, and after 1 s the
// fade is over, which the further 0.54 s covers with two frames to spare.
TEST_F(MusicPlayback, RequestDuringAFadeReversesItFromTheVolumesReached) {
    auto& m = Music([&](AudioBgmManager& m) {
        m.ambient_audio = {Clip("ambient", 30)};
        m.action_audio = {Clip("action", 30)};
        m.randomise_music_ambient = m.randomise_music_action = true;
    });
    m.PlayBgmType(AUDIO_BGM_TYPE::AMBIENT);
    EXPECT_EQ(m.audio_source_current, 1);
    Seconds(1);
    EXPECT_NEAR(Source(m, 0).volume(), 2.0f / 3, 0.01f) << "source 0 fades out";
    EXPECT_NEAR(Source(m, 1).volume(), 1.0f / 3, 0.01f) << "source 1 fades in";

    m.PlayBgmType(AUDIO_BGM_TYPE::ACTION);
    EXPECT_EQ(m.audio_source_current, 0);
    EXPECT_EQ(Source(m, 0).clip()->name(), "action");
    Seconds(0.5);
    EXPECT_NEAR(Source(m, 0).volume(), 2.0f / 3 + 0.5f / 3, 0.01f) << "rising from where it was";
    EXPECT_NEAR(Source(m, 1).volume(), 1.0f / 3 - 0.5f / 3, 0.01f);
    Seconds(0.54);
    EXPECT_FALSE(m.fading_in_process);
    EXPECT_EQ(Source(m, 0).volume(), 1.0f);
    EXPECT_EQ(Source(m, 1).volume(), 0.0f);
    EXPECT_TRUE(Source(m, 1).isPlaying()) << "the faded-out track plays on, silent";
}

TEST_F(MusicPlayback, FullCrossFadeTakesThreeSeconds) {
    auto& m = Music([&](AudioBgmManager& m) {
        m.menu_audio = {Clip("menu", 30)};
        m.randomise_music_menu = true;
    });
    m.PlayMenu();
    // 145 frames here and 7 more below bracket the end of the fade: 2.9 s is short of it, 3.04 s
    // just past.
    Seconds(2.9);
    EXPECT_TRUE(m.fading_in_process);
    Seconds(0.14);
    EXPECT_FALSE(m.fading_in_process);
    EXPECT_EQ(Source(m, 1).volume(), 1.0f);
    EXPECT_EQ(Source(m, 0).volume(), 0.0f);
}

TEST_F(MusicPlayback, KindWithOneTrackPlaysItAgainOnTheOtherSource) {
    auto& m = Music([&](AudioBgmManager& m) {
        m.menu_audio = {Clip("only", 4)};
        m.randomise_music_menu = true;
    });
    m.PlayMenu();
    Seconds(4.1);
    EXPECT_EQ(m.audio_source_current, 0);
    EXPECT_EQ(Source(m, 0).clip()->name(), "only");
    EXPECT_TRUE(Source(m, 0).isPlaying());
    EXPECT_LT(Source(m, 0).time(), 0.1f) << "from its start";
    EXPECT_TRUE(m.fading_in_process);
}

TEST_F(MusicPlayback, SelectedTrackFirstThenTheCycle) {
    auto& m = Music([&](AudioBgmManager& m) {
        m.action_audio = {Clip("t0", 2), Clip("t1", 2), Clip("t2", 2)};
        m.selected_action_index = 2;
    });
    // Set after creation, because the manager draws this index while it is created. Playing the
    // selected t2 does not move it, so the tracks that follow are 1, 2 and then 0.
    m.random_action_index = 0;
    m.PlayAction();
    EXPECT_EQ(Source(m, 1).clip()->name(), "t2");
    Seconds(2.1);
    EXPECT_EQ(Source(m, 0).clip()->name(), "t1") << "the cycle moves on from its own place";
    Seconds(2.1);
    EXPECT_EQ(Source(m, 1).clip()->name(), "t2");
    Seconds(2.1);
    EXPECT_EQ(Source(m, 0).clip()->name(), "t0") << "wraps after the last track";
}

TEST_F(MusicPlayback, SkipWithACustomTrackRestartsIt) {
    auto& m = Music([&](AudioBgmManager& m) { m.menu_audio = {Clip("menu", 30)}; });
    m.PlaySelected(Clip("custom", 10));
    EXPECT_EQ(m.audio_source_current, 1);
    EXPECT_EQ(m.audio_type_current, AUDIO_BGM_TYPE::NUM_BGM_TYPES) << "a custom track is no kind";
    Seconds(1);
    m.Skip();
    engine.Step();
    EXPECT_EQ(m.audio_source_current, 0);
    EXPECT_EQ(Source(m, 0).clip()->name(), "custom");
    EXPECT_LT(Source(m, 0).time(), 0.05f);

    m.StopPlayCustom();
    m.Skip();
    Seconds(0.2);
    EXPECT_EQ(m.audio_source_current, 0) << "no kind asked for: nothing follows";
}

TEST_F(MusicPlayback, NothingAskedForPlaysNothingAndSaysNothing) {
    auto& m = Music([&](AudioBgmManager& m) { m.menu_audio = {Clip("menu", 30)}; });
    Seconds(1);
    EXPECT_FALSE(Source(m, 0).isPlaying());
    EXPECT_FALSE(Source(m, 1).isPlaying());
    EXPECT_TRUE(engine.log().Lines().empty());
}

TEST_F(MusicPlayback, UnselectedOrMissingTrackPlaysNothing) {
    const struct {
        AUDIO_BGM_TYPE kind;
        bool warns;
    } cases[] = {
        {AUDIO_BGM_TYPE::AMBIENT, true},        // index -1
        {AUDIO_BGM_TYPE::NUM_BGM_TYPES, true},  // no kind
        {AUDIO_BGM_TYPE::ACTION, false},        // index beyond the list
    };
    auto& m = Music([&](AudioBgmManager& m) {
        m.action_audio = {Clip("action", 30)};
        m.selected_action_index = 5;
    });
    for (const auto& c : cases) {
        // One manager serves all the rows, so a warning from an earlier row must be cleared or it
        // would count for the last one, which expects none.
        engine.log().ClearCapture();
        m.PlaySelected(c.kind);
        EXPECT_EQ(engine.log().Contains("Music not selected", engine::LogLevel::Warning), c.warns);
        EXPECT_EQ(m.audio_source_current, 0);
        EXPECT_EQ(m.audio_type_current, AUDIO_BGM_TYPE::NUM_BGM_TYPES);
    }
}

TEST_F(MusicPlayback, TrackCountdownRunsOnUnscaledTime) {
    auto& m = Music([&](AudioBgmManager& m) {
        m.menu_audio = {Clip("a", 1), Clip("b", 1)};
        m.randomise_music_menu = true;
    });
    m.PlayMenu();
    engine.SetTimeScale(0);
    // 1.1 s of unscaled time outlasts the 1 s track. Source 0 is the one fading out during that
    // track, so a fade that moved would show as a volume below 1.
    Seconds(1.1);
    EXPECT_EQ(m.audio_source_current, 0) << "the next track started with the game's clock stopped";
    EXPECT_EQ(Source(m, 0).volume(), 1.0f) << "the fade, on scaled time, did not move";
}

TEST(MusicManagers, EveryManagerReseedsFromLocalTimeAlsoOneThatGoes) {
    const int64_t ticks[] = {639028224000000000, 0x1234567890ABCDEF, 42};
    for (int64_t t : ticks) {
        AudioWorld w;
        // The seed is the low 32 bits of the local ticks: 0x1234567890ABCDEF gives 0x90ABCDEF.
        const auto seed = static_cast<uint32_t>(static_cast<uint64_t>(t) & 0xFFFFFFFFu);
        w.clock->SetLocalTicks(t);
        auto& first = w.Music([&](AudioBgmManager& m) {
            m.ambient_audio = {Clip("a", 1), Clip("b", 1), Clip("c", 1)};
            m.menu_audio = {Clip("d", 1), Clip("e", 1)};
        });
        // A generator with the same seed replays the manager's draws, so their order is part of
        // the check: ambient, then menu, with no draw for the empty action list between them. A
        // surplus draw would shift the numbers that follow.
        engine::Random expected(seed);
        EXPECT_EQ(first.random_ambient_index, expected.Range(0, 3));
        EXPECT_EQ(first.random_action_index, 0) << "an empty list draws nothing";
        EXPECT_EQ(first.random_menu_index, expected.Range(0, 2));
        EXPECT_EQ(w.engine.random().Value(), expected.Value())
            << "the game draws on from that sequence";

        w.clock->SetLocalTicks(t + 1);
        // This copy has empty lists and draws nothing, so the next value is the first of the new
        // sequence.
        w.Music();  // a later copy reseeds, then destroys itself
        engine::Random again(seed + 1);
        EXPECT_EQ(w.engine.random().Value(), again.Value());
    }
}

TEST(MusicManagers, BgmSceneAsksForItsKindWhenTheSceneStarts) {
    AudioWorld w;
    w.engine.CreateNode("scene").AddComponent<BgmScene>().bgm_type = AUDIO_BGM_TYPE::MENU;
    // No music manager exists in this world yet, so this step can show only the log line; the
    // second scene object finds a manager and asks it for the kind.
    w.engine.Step();
    EXPECT_TRUE(w.engine.log().Contains("What the", engine::LogLevel::Info));

    auto& m = w.Music([&](AudioBgmManager& m) {
        m.menu_audio = {Clip("menu", 30)};
        m.randomise_music_menu = true;
    });
    w.engine.CreateNode("next").AddComponent<BgmScene>().bgm_type = AUDIO_BGM_TYPE::MENU;
    EXPECT_EQ(m.audio_type_current, AUDIO_BGM_TYPE::NUM_BGM_TYPES) << "not before the scene starts";
    w.engine.Step();
    EXPECT_TRUE(w.engine.log().Contains("Found the", engine::LogLevel::Info));
    EXPECT_EQ(m.audio_type_current, AUDIO_BGM_TYPE::MENU);
}

}  // namespace
