#pragma once
// Helpers shared by the kernel tests: the flush-to-zero fixture, seeded random blocks and the binding check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "platform/ZProcessor.h"

// Kernels run with flush-to-zero and denormals-are-zero, as on the audio thread.
class ZKernelTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::SetFlushToZero(); }
};

// n values drawn uniformly from [lo, hi) by a generator seeded with seed, in order.
template <typename T>
std::vector<T> RandomValues(size_t n, uint32_t seed, T lo, T hi)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<T> dist(lo, hi);
    std::vector<T> v(n);
    for (T& x : v)
        x = dist(rng);
    return v;
}

// Every build this processor runs: 0 (the narrowest) and the 256- and 512-bit levels it offers.
inline std::vector<int32_t> BuildLevels()
{
    std::vector<int32_t> levels{0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    return levels;
}

// The table entry holds the kernel its slot picks for this processor (no longer the resolver). Wider names the
// slot's 256-bit and 512-bit kernels where it has them.
template <auto& Entry, auto Kernel, auto... Wider>
bool IsBound()
{
    return Entry == ZVectorKernels::ZKernelSlot<Entry, Kernel, Wider...>::KernelFor(GetCPUFeatureLevel());
}

namespace kerneltest_detail
{
template <auto& Entry, typename Fn>
struct EntryCaller;
template <auto& Entry, typename R, typename... A>
struct EntryCaller<Entry, R (*)(A...)>
{
    static R Call(A... args) { return Entry(args...); }
};
}

// A function of the entry's signature that calls through the table entry itself, so that every call reads it;
// lets tables of test cases hold entries of different slots.
template <auto& Entry>
constexpr typename std::remove_reference_t<decltype(Entry)>::Fn EntryCall =
    &kerneltest_detail::EntryCaller<Entry, typename std::remove_reference_t<decltype(Entry)>::Fn>::Call;

// What the entry holds now.
template <auto& Entry>
typename std::remove_reference_t<decltype(Entry)>::Fn EntryNow()
{
    return Entry.Load();
}

// Values equal to the bit (any NaN equals any NaN), or within tolerance relative to max(1, |want|) (infinities
// exactly).
inline bool SameBits(float x, float y)
{
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) && std::isnan(y);
    return std::memcmp(&x, &y, sizeof x) == 0;
}
inline bool SameBits(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) && std::isnan(y);
    return std::memcmp(&x, &y, sizeof x) == 0;
}
inline bool Near(double x, double y, double tolerance)
{
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) && std::isnan(y);
    if (std::isinf(x) || std::isinf(y))
        return x == y;
    return std::fabs(x - y) <= tolerance * std::max(1.0, std::fabs(y));
}

template <typename T>
inline std::string Describe(T x)
{
    char text[64];
    if constexpr (sizeof(T) == 4)
    {
        uint32_t b;
        std::memcpy(&b, &x, 4);
        std::snprintf(text, sizeof text, "%.9g (bits %08x)", double(x), b);
    }
    else
    {
        uint64_t b;
        std::memcpy(&b, &x, 8);
        std::snprintf(text, sizeof text, "%.17g (bits %016llx)", double(x), static_cast<unsigned long long>(b));
    }
    return text;
}

// Filter sections of the differential tests, k modulo 5: low-pass, peaking, high-pass, a resonant low-pass and a wide
// peaking design (a1 and a2 with the sign they are added with), marked changed; and a fixed start state for each.
inline void DesignFilterSection(ZFilterCoefficients& c, int32_t k)
{
    struct Design
    {
        int kind;
        double w, q;
    };
    constexpr Design designs[] = {{0, 0.05, 0.7}, {2, 0.2, 2.0}, {1, 0.01, 0.9}, {0, 0.3, 5.0}, {2, 0.6, 1.0}};
    const Design d = designs[k % 5];
    const double cw = std::cos(d.w), alpha = std::sin(d.w) / (2.0 * d.q), gain = 1.8;
    double b0, b1, b2, a0, a1, a2;
    if (d.kind == 0)
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = b0, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    else if (d.kind == 1)
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = b0, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    else
        b0 = 1 + alpha * gain, b1 = -2 * cw, b2 = 1 - alpha * gain, a0 = 1 + alpha / gain, a1 = -2 * cw,
        a2 = 1 - alpha / gain;
    c.b0 = b0 / a0, c.b1 = b1 / a0, c.b2 = b2 / a0, c.a1 = -a1 / a0, c.a2 = -a2 / a0;
    c.changed = 1;
}

inline ZFilterSectionState StartFilterState(int32_t k)
{
    return {0.1 * (k + 1), -0.2 + 0.05 * k, 0.05 - 0.01 * k, 0.3};
}
