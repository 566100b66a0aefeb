// platform/engine/Random.h — a copy's shared random generator (xorshift128), seedable.
#pragma once
#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(uint32_t seed = 0x5eed1234u) { InitState(seed); }

    void InitState(uint32_t seed);
    // A whole number in [min, max); min when the range is empty.
    int Range(int min, int max);
    // A number in [min, max].
    float Range(float min, float max);
    // A number in [0, 1].
    float Value();

private:
    uint32_t Next();
    uint32_t x_ = 0, y_ = 0, z_ = 0, w_ = 0;
};

}  // namespace engine
