#pragma once
// White noise in [-peak, peak) from a seeded generator: the same input on every run of a benchmark.
#include <cstdint>
#include <random>
#include <vector>

namespace benchnoise
{
inline std::vector<float> Uniform(size_t n, uint32_t seed, float peak = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-peak, peak);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}
}  // namespace benchnoise
