// A copy of the game stepping 1/50 s frames, clips of exact lengths, and the two audio managers
// built as a template builds them (fields set before their creation runs).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioBgmManager.h"
#include "audio/AudioSfxManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/sound/SoundClip.h"
#include "platform/sound/SoundSource.h"

// A clip of exact length (1000 samples a second).
inline engine::SoundClipPtr Clip(const std::string& name, double seconds) {
    return std::make_shared<const engine::SoundClip>(
        name, 1000, std::vector<float>(static_cast<size_t>(seconds * 1000), 0.1f));
}

struct AudioWorld {
    static constexpr double kFrame = 0.02;

    AudioWorld() : AudioWorld(std::make_unique<engine::FixedClock>(kFrame)) {}
    explicit AudioWorld(std::unique_ptr<engine::FixedClock> c)
        : clock(c.get()), engine(std::move(c)), scope(engine) {
        engine.log().SetEcho(false);
        engine.log().StartCapture();
    }

    // Two music sources, the second silent at first, as the game's scenes author them.
    AudioBgmManager& Music(const std::function<void(AudioBgmManager&)>& setup = {}) {
        const auto& t = engine.RegisterTemplate(
            {"music", 0, [&](engine::Node& root) {
                 auto& m = root.AddComponent<AudioBgmManager>();
                 for (int i = 0; i < 2; ++i) {
                     auto& s =
                         engine.CreateNode("source", &root).AddComponent<engine::SoundSource>();
                     s.playOnAwake = false;
                     s.loop = false;
                     s.SetVolume(i == 0 ? 1.0f : 0.0f);
                     m.audio_source[static_cast<size_t>(i)] = s;
                 }
                 if (setup) setup(m);
             }});
        return *engine.Create(t, {}).Get<AudioBgmManager>();
    }

    AudioSfxManager& Effects(const std::function<void(AudioSfxManager&)>& setup = {}) {
        const auto& t = engine.RegisterTemplate({"effects", 0, [&](engine::Node& root) {
                                                     auto& m = root.AddComponent<AudioSfxManager>();
                                                     if (setup) setup(m);
                                                 }});
        return *engine.Create(t, {}).Get<AudioSfxManager>();
    }

    void Seconds(double s) { engine.RunFor(static_cast<int>(s / kFrame + 0.5)); }

    engine::FixedClock* clock;  // owned by the engine
    engine::Engine engine;
    engine::Engine::Scope scope;
};

struct AudioFixture : ::testing::Test, AudioWorld {};
