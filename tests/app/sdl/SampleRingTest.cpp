/*
 * Checks the sample ring on one thread, where wrap, overflow and underrun have exact counts, and
 * then between two threads, where order and completeness are what can be checked.
 */
#if __has_include(<SDL.h>)

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/sdl/SampleRing.h"

namespace {

using frontend::SampleRing;

TEST(SampleRing, KeepsOrderAcrossTheWrapRefusesOverflowAndPadsWithSilence) {
    SampleRing ring(5);
    ASSERT_EQ(ring.capacity(), 8u);
    std::vector<float> out(3);
    // The third round pushes samples 6 to 8 of the run, so it straddles the end of the 8-sample
    // ring.
    for (int round = 0; round < 4; ++round) {  // indices run past the capacity
        const float base = round * 10.0f;
        const std::vector<float> in{base + 1, base + 2, base + 3};
        ASSERT_EQ(ring.Push(in), 3u);
        ASSERT_EQ(ring.Pop(out), 3u);
        EXPECT_EQ(out, in) << "round " << round;
    }
    const std::vector<float> many(12, 0.5f);
    EXPECT_EQ(ring.Push(many), 8u) << "a full ring refuses what does not fit";
    EXPECT_EQ(ring.Push(many), 0u);
    std::vector<float> drain(10, 9.0f);
    EXPECT_EQ(ring.Pop(drain), 8u);
    EXPECT_EQ(drain[7], 0.5f);
    EXPECT_EQ(drain[8], 0.0f) << "an underrun plays silence";
    EXPECT_EQ(drain[9], 0.0f);
}

TEST(SampleRing, OneProducerAndOneConsumerThreadSeeEverySampleInOrder) {
    SampleRing ring(256);
    // Below 2^24, so a float holds each counter value exactly and the comparison can be exact.
    constexpr int kCount = 200000;
    std::thread producer([&] {
        int next = 0;
        std::vector<float> chunk;
        while (next < kCount) {
            chunk.clear();
            for (int i = next; i < std::min(next + 100, kCount); ++i) chunk.push_back(float(i));
            // A nearly full ring may take part of a chunk; advancing by the accepted count makes
            // the next chunk start at the first refused sample.
            next += static_cast<int>(ring.Push(chunk));
        }
    });
    int expected = 0;
    bool ordered = true;
    std::vector<float> out(64);
    while (expected < kCount && ordered) {
        const size_t n = ring.Pop(out);
        for (size_t i = 0; i < n; ++i) ordered = ordered && out[i] == float(expected++);
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(expected, kCount);
}

}  // namespace

#endif
