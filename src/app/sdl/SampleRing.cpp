/*
 * Keeps two running counters that are masked only to index the buffer, so their difference is the
 * number queued and a full ring differs from an empty one.
 */
#include "app/sdl/SampleRing.h"

#include <algorithm>
#include <bit>

namespace frontend {

SampleRing::SampleRing(size_t minCapacity)
    : buffer_(std::bit_ceil(std::max<size_t>(minCapacity, 2))), mask_(buffer_.size() - 1) {}

size_t SampleRing::Push(std::span<const float> samples) {
    const size_t write = write_.load(std::memory_order_relaxed);
    const size_t read = read_.load(std::memory_order_acquire);
    // With capacity 8, write 10 and read 4, six are queued and two fit, at slots 2 and 3.
    const size_t n = std::min(samples.size(), buffer_.size() - (write - read));
    for (size_t i = 0; i < n; ++i) buffer_[(write + i) & mask_] = samples[i];
    // Published after the copy, so Pop never sees an index ahead of its samples.
    write_.store(write + n, std::memory_order_release);
    return n;
}

size_t SampleRing::Pop(std::span<float> out) {
    const size_t read = read_.load(std::memory_order_relaxed);
    const size_t write = write_.load(std::memory_order_acquire);
    const size_t n = std::min(out.size(), write - read);
    for (size_t i = 0; i < n; ++i) out[i] = buffer_[(read + i) & mask_];
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0.0f);
    // Slots are given back only once they have been copied out.
    read_.store(read + n, std::memory_order_release);
    return n;
}

size_t SampleRing::Size() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

}  // namespace frontend
