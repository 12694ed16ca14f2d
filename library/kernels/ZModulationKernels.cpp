/*
 * Blends a modulation source into a buffer in place, at a given depth, by adding, subtracting,
 * multiplying, or taking the maximum or minimum. The source is either one constant or a second
 * array read in step with the buffer. The SSE2 bodies come first; the slots at the end pair each
 * with its AVX2 and AVX-512 counterparts under one public name.
 */
#include "library/kernels/ZModulationKernels.h"

#include "library/kernels/ZKernelSimd.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"

namespace ZKernelsSSE2
{
using namespace simd;

// Max(a, x) and Min(a, x) give x when either is NaN, so a NaN source leaves x unchanged.

void AddConstDepth(float* x, int32_t n, float a, float depth)
{
    // The product is the same for the whole run, so it is formed once: a = 0.4 at depth 0.5 shifts
    // each value by 0.2.
    const float k = depth * a;
    Map(x, x, n, [=](auto v) { return v + k; });
}

void SubConstDepth(float* x, int32_t n, float a, float depth)
{
    const float k = depth * a;
    Map(x, x, n, [=](auto v) { return v - k; });
}

void MaxConstDepth(float* x, int32_t n, float a, float depth)
{
    // v must stay the second operand for a NaN a to drop out. With a = 1 and depth 0.5, 0.5
    // becomes 0.75 while 2 stays 2.
    Map(x, x, n, [=](auto v) { return (Max(decltype(v)(a), v) - v) * depth + v; });
}

void MinConstDepth(float* x, int32_t n, float a, float depth)
{
    Map(x, x, n, [=](auto v) { return (Min(decltype(v)(a), v) - v) * depth + v; });
}

void MulDepth(float* x, const float* m, int32_t n, float depth)
{
    // A NaN in m does reach x here, even at depth 0.
    Map2(x, x, m, n, [=](auto v, auto s) { return (s * v - v) * depth + v; });
}

void AddDepth(float* x, const float* m, int32_t n, float depth)
{
    Map2(x, x, m, n, [=](auto v, auto s) { return s * depth + v; });
}

void SubDepth(float* x, const float* m, int32_t n, float depth)
{
    Map2(x, x, m, n, [=](auto v, auto s) { return v - s * depth; });
}

void MaxDepth(float* x, const float* m, int32_t n, float depth)
{
    Map2(x, x, m, n, [=](auto v, auto s) { return (Max(s, v) - v) * depth + v; });
}

void MinDepth(float* x, const float* m, int32_t n, float depth)
{
    Map2(x, x, m, n, [=](auto v, auto s) { return (Min(s, v) - v) * depth + v; });
}
}

namespace ZVectorKernels
{
// constinit forces compile-time initialisation, so static constructors elsewhere can already use
// these objects.
constinit decltype(AddConstDepth) AddConstDepth{
    ZKernelSlot<AddConstDepth, ZKernelsSSE2::AddConstDepth ZAVX2(AddConstDepth) ZAVX512(AddConstDepth)>{}};
constinit decltype(SubConstDepth) SubConstDepth{
    ZKernelSlot<SubConstDepth, ZKernelsSSE2::SubConstDepth ZAVX2(SubConstDepth) ZAVX512(SubConstDepth)>{}};
constinit decltype(MaxConstDepth) MaxConstDepth{
    ZKernelSlot<MaxConstDepth, ZKernelsSSE2::MaxConstDepth ZAVX2(MaxConstDepth) ZAVX512(MaxConstDepth)>{}};
constinit decltype(MinConstDepth) MinConstDepth{
    ZKernelSlot<MinConstDepth, ZKernelsSSE2::MinConstDepth ZAVX2(MinConstDepth) ZAVX512(MinConstDepth)>{}};
constinit decltype(MulDepth) MulDepth{
    ZKernelSlot<MulDepth, ZKernelsSSE2::MulDepth ZAVX2(MulDepth) ZAVX512(MulDepth)>{}};
constinit decltype(AddDepth) AddDepth{
    // The wide builds go by MulConstAdd here, so a change to AddDepth's formula must be matched
    // there.
    ZKernelSlot<AddDepth, ZKernelsSSE2::AddDepth ZAVX2(MulConstAdd) ZAVX512(MulConstAdd)>{}};
constinit decltype(SubDepth) SubDepth{
    ZKernelSlot<SubDepth, ZKernelsSSE2::SubDepth ZAVX2(SubDepth) ZAVX512(SubDepth)>{}};
constinit decltype(MaxDepth) MaxDepth{
    ZKernelSlot<MaxDepth, ZKernelsSSE2::MaxDepth ZAVX2(MaxDepth) ZAVX512(MaxDepth)>{}};
constinit decltype(MinDepth) MinDepth{
    ZKernelSlot<MinDepth, ZKernelsSSE2::MinDepth ZAVX2(MinDepth) ZAVX512(MinDepth)>{}};
}
