// app/sdl/SampleRing.h — audio samples handed from the frame loop to the device's thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

namespace frontend {

// One producer (the frame's mix) and one consumer (the audio callback), no lock: each side owns
// one index. A full ring refuses new samples rather than growing, which keeps the delay between
// a frame and its sound bounded by the capacity.
class SampleRing {
public:
    // The capacity is rounded up to a power of two.
    explicit SampleRing(size_t minCapacity);
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    // Producer: stores what fits; returns how many were stored.
    size_t Push(std::span<const float> samples);
    // Consumer: fills `out`, with silence past what is queued; returns how many were real.
    size_t Pop(std::span<float> out);
    size_t Size() const;
    size_t capacity() const { return buffer_.size(); }

private:
    std::vector<float> buffer_;
    size_t mask_;
    std::atomic<size_t> read_{0};   // advanced by the consumer only
    std::atomic<size_t> write_{0};  // advanced by the producer only
};

}  // namespace frontend
