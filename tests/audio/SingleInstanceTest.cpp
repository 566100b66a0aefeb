/*
 * Runs two scenes that each create both audio managers, and checks that the pair from the first
 * scene lives on while the second scene's pair is gone.
 */
#include "AudioWorld.h"

namespace {

TEST(AudioManagers, FirstKeepsItselfAcrossScenesAndLaterCopiesGo) {
    AudioWorld w;
    w.engine.RegisterScene("Title", [&](engine::Engine&) {
        w.Music();
        w.Effects();
    });
    w.engine.RegisterScene("Lobby", [&](engine::Engine&) {
        w.Music();
        w.Effects();
    });
    w.engine.LoadSceneNow("Title");
    // The addresses taken here let the checks after the scene change tell the same object from a
    // new one of the same type.
    AudioBgmManager* music = AudioBgmManager::m_instance.Get().get();
    AudioSfxManager* effects = AudioSfxManager::m_instance.Get().get();
    ASSERT_TRUE(music && effects);

    w.engine.LoadScene("Lobby");
    w.engine.Step();
    w.engine.Step();
    EXPECT_EQ(w.engine.FindAll<AudioBgmManager>().size(), 1u)
        << "the Lobby's copy destroyed itself";
    EXPECT_EQ(w.engine.FindAll<AudioSfxManager>().size(), 1u);
    EXPECT_EQ(AudioBgmManager::m_instance.Get().get(), music);
    EXPECT_EQ(AudioSfxManager::m_instance.Get().get(), effects);
    EXPECT_EQ(effects->audio_sources.size(), 10u) << "the first pool carries on";
}

}  // namespace
