/*
 * Keeps one sound system per engine copy and runs it from a frame hook in the Present stage. A
 * source enters the playing list through Started; each Advance mixes the list into the sink, moves
 * the sources on and then drops those that have stopped. The listed_ flag in each source mirrors
 * its place in the list and must change together with it.
 */
#include "platform/sound/SoundSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/sound/SoundSource.h"

namespace engine {

namespace {
// Shared with the frame hook, so the hook never outlives what it calls.
PerCopy<std::shared_ptr<SoundSystem>> current;
}  // namespace

SoundSystem& SoundSystem::Current() {
    auto& system = current.Get();
    if (!system) {
        Engine& engine = Engine::Current();
        system = std::make_shared<SoundSystem>(engine);
        engine.AddFrameHook(FrameStage::Present, [system = system, &engine] {
            system->Advance(engine.time().realDelta);
        });
    }
    return *system;
}

SoundSystem& SoundSystem::Of(Engine& engine) {
    // Makes the given engine current while Current() looks up its system.
    Engine::Scope scope(engine);
    return Current();
}

SoundSystem::SoundSystem(Engine& engine) : engine_(engine), mixer_(std::make_shared<Mixer>()) {}

void SoundSystem::SetSink(Sink sink, int sampleRate) {
    sink_ = std::move(sink);
    // MixInto returns without output for a rate of 0, so a set sink gets at least 1.
    sinkRate_ = sink_ ? std::max(sampleRate, 1) : 0;
    sinkCarry_ = 0;
}

size_t SoundSystem::playingCount() const {
    // The list can hold sources stopped since the last Advance, so each is asked.
    return static_cast<size_t>(
        std::count_if(playing_.begin(), playing_.end(),
                      [](const Ref<SoundSource>& s) { return s && s->isPlaying(); }));
}

void SoundSystem::Started(SoundSource& source) {
    if (source.listed_) return;
    source.listed_ = true;
    playing_.emplace_back(&source);
}

void SoundSystem::Advance(double seconds) {
    // Mixing comes first because MixInto reads from where the frame starts; after the advance, a
    // clip's first frame would be skipped.
    if (sink_) Mix(seconds);
    for (const auto& source : playing_)
        if (source) source->Advance(seconds);
    // Removal waits until the loop is done, since a source that ends only stops itself.
    std::erase_if(playing_, [](const Ref<SoundSource>& s) {
        if (s && s->isPlaying()) return false;
        // Lets a later Play list the source again.
        if (s) s->listed_ = false;
        return true;
    });
}

void SoundSystem::Mix(double seconds) {
    const double want = sinkCarry_ + seconds * sinkRate_;
    // Whole samples only: 44100 per second for 0.0125 s is 551.25, so 551 go out and 0.25 is
    // carried. The fourth such frame gives 552.
    const auto count = static_cast<size_t>(std::floor(want));
    sinkCarry_ = want - static_cast<double>(count);
    // MixInto adds to the buffer, so it must start at zero.
    buffer_.assign(count, 0.0f);
    for (const auto& source : playing_)
        if (source && source->isPlaying()) source->MixInto(buffer_, sinkRate_);
    // Sources that are each in range can still sum beyond it.
    for (float& s : buffer_) s = std::clamp(s, -1.0f, 1.0f);
    sink_(buffer_);
}

}  // namespace engine
