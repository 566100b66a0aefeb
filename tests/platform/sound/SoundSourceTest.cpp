/*
 * Follows sound sources through playing, looping, changing clips, deactivation and destruction.
 * Each step of the fixed clock is 0.1 s, so the expected positions are the number of steps times
 * 0.1. Playing sources are also counted by the sound system of the engine copy they belong to,
 * which the last two tests watch.
 */
#include "SoundFixture.h"

TEST_F(SoundFixture, PlayingLastsTheClipsLengthInUnscaledTime) {
    // Time scale 0 freezes the game's clock but not the sound's.
    engine.SetTimeScale(0);
    auto& source = Source(Clip("half", 0.5));
    source.Play();
    EXPECT_TRUE(source.isPlaying()) << "playing at once, before any frame";
    engine.RunFor(4);
    EXPECT_TRUE(source.isPlaying()) << "0.4 s into a 0.5 s clip";
    EXPECT_NEAR(source.time(), 0.4f, 1e-4);
    engine.Step();
    EXPECT_FALSE(source.isPlaying()) << "ended at 0.5 s";
    EXPECT_EQ(source.time(), 0) << "an ended clip is rewound";
}

TEST_F(SoundFixture, LoopingSourceWrapsInsteadOfEnding) {
    auto& source = Source(Clip("loop", 0.3));
    source.loop = true;
    source.Play();
    engine.RunFor(4);
    EXPECT_TRUE(source.isPlaying());
    // Four steps make 0.4 s; taking off one pass of the 0.3 s clip leaves 0.1.
    EXPECT_NEAR(source.time(), 0.1f, 1e-4);
}

TEST_F(SoundFixture, GivingAClipStopsAndRewinds) {
    auto& source = Source(Clip("a", 1));
    source.Play();
    engine.RunFor(3);
    source.SetClip(Clip("b", 1));
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0);
    engine.Step();
    EXPECT_EQ(source.time(), 0) << "a stopped source does not advance";
    source.Play();
    engine.Step();
    EXPECT_NEAR(source.time(), 0.1f, 1e-4) << "plays the new clip from its start";
}

TEST_F(SoundFixture, NoClipPlaysNothingAndVolumeIsClamped) {
    // Made without the Source helper, because that always sets a clip.
    auto& source = engine.CreateNode("empty").AddComponent<engine::SoundSource>();
    source.Play();
    EXPECT_FALSE(source.isPlaying());
    const struct { float set, read; } cases[] = {{-0.5f, 0}, {0.25f, 0.25f}, {1.5f, 1}};
    for (const auto& c : cases) {
        source.SetVolume(c.set);
        EXPECT_EQ(source.volume(), c.read) << c.set;
    }
}

TEST_F(SoundFixture, PlayOnAwakeStartsAtCreationAndDeactivationStops) {
    // The template's builder captures this by reference, so the clip has to stay alive until
    // Create has run it.
    const auto clip = Clip("awake", 1);
    const auto& t = engine.RegisterTemplate({"jingle", 0, [&](engine::Node& root) {
                                                 // playOnAwake is left at its default here, whereas
                                                 // the Source helper turns it off. The sound must
                                                 // therefore start with no call to Play and no step.
                                                 auto& s = root.AddComponent<engine::SoundSource>();
                                                 s.SetClip(clip);
                                             }});
    engine::Node& node = engine.Create(t, {});
    auto* source = node.Get<engine::SoundSource>();
    EXPECT_TRUE(source->isPlaying());
    node.SetActive(false);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SoundFixture, DestroyedSourceLeavesThePlayingList) {
    auto& source = Source(Clip("gone", 1));
    source.Play();
    EXPECT_EQ(engine::SoundSystem::Current().playingCount(), 1u);
    engine.Destroy(source.node());
    // The count is read after a full step, so the test does not ask that the source leave the list
    // within Destroy. The source reference must not be used from here on.
    engine.Step();
    EXPECT_EQ(engine::SoundSystem::Current().playingCount(), 0u);
}

TEST_F(SoundFixture, SourceReachesItsOwnCopysSoundWhicheverCopyIsCurrent) {
    auto& source = Source(Clip("host", 1));
    engine::Engine other(std::make_unique<engine::FixedClock>(0.1));
    {
        // Makes the other copy current until the block ends; then the fixture's own copy is
        // current again, which the count after the block relies on.
        engine::Engine::Scope otherScope(other);
        source.Play();  // called while the other copy's frame runs
        // Current is the other copy here, and its list stays empty because the source registers
        // with the engine that created it.
        EXPECT_EQ(engine::SoundSystem::Current().playingCount(), 0u);
    }
    EXPECT_EQ(engine::SoundSystem::Current().playingCount(), 1u);
    engine.Step();
    EXPECT_NEAR(source.time(), 0.1f, 1e-4) << "advanced by its own copy's frame";
}
