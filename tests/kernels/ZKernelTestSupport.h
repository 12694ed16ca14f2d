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
