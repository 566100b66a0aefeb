// A copy of the game on a fixed clock, and clips of exact lengths made sample by sample.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "platform/sound/SoundClip.h"
#include "platform/sound/SoundSource.h"
#include "platform/sound/SoundSystem.h"

struct SoundFixture : ::testing::Test {
    static constexpr int kRate = 1000;

    SoundFixture() : engine(std::make_unique<engine::FixedClock>(0.1)), scope(engine) {
        engine.log().SetEcho(false);
        engine.log().StartCapture();
    }

    // A clip of `seconds` at a constant level, so a mix shows its gain directly.
    static engine::SoundClipPtr Clip(const std::string& name, double seconds, float level = 0.5f) {
        return std::make_shared<const engine::SoundClip>(
            name, kRate, std::vector<float>(static_cast<size_t>(seconds * kRate), level));
    }

    engine::SoundSource& Source(const engine::SoundClipPtr& clip) {
        auto& source = engine.CreateNode("source").AddComponent<engine::SoundSource>();
        source.playOnAwake = false;
        source.SetClip(clip);
        return source;
    }

    engine::Engine engine;
    engine::Engine::Scope scope;
};
