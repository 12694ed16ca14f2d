#pragma once
// White noise in [-1, 1) from a seeded generator: the same input on every run of a benchmark.
#include <cstdint>
#include <random>
#include <vector>

namespace benchnoise
{
inline std::vector<float> Uniform(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}
}  // namespace benchnoise
