#pragma once
// The scalar steps of the recursive filters both wide builds share: the output limit, a section's and a fused
// pair's per-sample steps, the soft-clipping section, the pair product, and the two ways a cascade reaches its
// sections. Double precision with the products fused into the sums. AVX2 and FMA translation units only (the
// 512-bit build's included).
//
// Everything here has internal linkage: each build compiles its own copy for its own instructions, so that the
// linker never lets the 512-bit build's copy stand in for the 256-bit build's.

#include "library/kernels/ZFilterKernels.h"

#include <immintrin.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ZSectionSteps
{
namespace
{
constexpr double kFilterLimit = 100000.0;

// min, then max: a NaN becomes the upper limit, as the vector minimum takes its second operand.
inline double LimitSample(double y)
{
    y = y < kFilterLimit ? y : kFilterLimit;
    return y > -kFilterLimit ? y : -kFilterLimit;
}

// The per-sample step of a section: b0*x, then + b1*x1, + b2*x2, + a1*y1, + a2*y2, each fused, then limited.
inline double SectionSample(const ZFilterCoefficients& c, ZFilterSectionState& s, double x)
{
    double y = c.b0 * x;
    y = __builtin_fma(c.b1, s.x1, y);
    y = __builtin_fma(c.b2, s.x2, y);
    y = __builtin_fma(c.a1, s.y1, y);
    y = LimitSample(__builtin_fma(c.a2, s.y2, y));
    s.y2 = s.y1;
    s.x2 = s.x1;
    s.y1 = y;
    s.x1 = x;
    return y;
}

// The fused pair's per-sample fourth-order step, b0*x first and the feedback terms last, each fused, then limited.
// history: x1, x2, x3, x4, y1, y2, y3, y4.
inline double FusedSample(const ZSharedKernelState& p, double* h, double x)
{
    double y = p.b0 * x;
    y = __builtin_fma(p.b1, h[0], y);
    y = __builtin_fma(p.b2, h[1], y);
    y = __builtin_fma(p.b3, h[2], y);
    y = __builtin_fma(p.b4, h[3], y);
    y = __builtin_fma(p.a1, h[4], y);
    y = __builtin_fma(p.a2, h[5], y);
    y = __builtin_fma(p.a3, h[6], y);
    y = LimitSample(__builtin_fma(p.a4, h[7], y));
    h[3] = h[2], h[2] = h[1], h[1] = h[0], h[0] = x;
    h[7] = h[6], h[6] = h[5], h[5] = h[4], h[4] = y;
    return y;
}

// The soft-clipping section, sample by sample: one recursion through a saturation has nothing to put side by side.
inline void SoftClipSection(const ZFilterCoefficients& c, ZFilterSectionState& state, const float* src, float* dst,
                            int32_t n, double amount)
{
    ZFilterSectionState s = state;
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = static_cast<double>(src[i]);
        const double feedback = __builtin_fma(c.a1, s.y1, c.a2 * s.y2);
        const double feedForward = __builtin_fma(c.b1, s.x1, c.b2 * s.x2);
        const double y = LimitSample(__builtin_fma(c.b0, x, feedback + feedForward));
        dst[i] = static_cast<float>(y);
        // The saturation acts on the remembered output only: it tames the resonance that feeds back.
        const double t = y < 0.0 ? -y : y;
        double saturated;
        if (t < 2.65)
        {
            double p = __builtin_fma(0.006991251452063807, t, -0.07531478194505326);
            p = __builtin_fma(p, t, 0.3059115174837643);
            p = __builtin_fma(p, t, -0.5168815521901706);
            p = __builtin_fma(p, t, 0.04239076087833382);
            p = __builtin_fma(p, t, 0.9987566805102688);
            saturated = p * t;
        }
        else
            saturated = __builtin_fma(0.016643047382363805, t, 0.9461024711289657);
        if (y < 0.0)
            saturated = -saturated;
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = __builtin_fma(amount, saturated - y, y);
        s.x1 = x;
    }
    state = s;
}

// The fourth-order record of two sections in series.
inline void MultiplySectionRecords(ZSharedKernelState& pair, const ZFilterCoefficients& first,
                                   const ZFilterCoefficients& second)
{
    const double b0 = first.b0, b1 = first.b1, b2 = first.b2, a1 = first.a1, a2 = first.a2;
    const double c0 = second.b0, c1 = second.b1, c2 = second.b2, d1 = second.a1, d2 = second.a2;
    pair.b0 = b0 * c0;
    pair.b1 = __builtin_fma(b0, c1, c0 * b1);
    pair.b2 = __builtin_fma(b0, c2, __builtin_fma(b1, c1, c0 * b2));
    pair.b3 = __builtin_fma(b1, c2, c1 * b2);
    pair.b4 = b2 * c2;
    // Feedback weights carry the sign with which they are added, hence the sign changes of the product.
    pair.a1 = a1 + d1;
    pair.a2 = __builtin_fma(-a1, d1, a2 + d2);
    pair.a3 = -__builtin_fma(a1, d2, d1 * a2);
    pair.a4 = -(a2 * d2);
    pair.changed = 1;
}

// The prepared record of the pair of sections a and b, or null: the pair then runs as its two sections.
inline ZSharedKernelState* PreparedPair(ZFilterCoefficients& a, ZFilterCoefficients& b)
{
    ZSharedKernelState* pair = ZSharedKernelState::Find(a, b);
    assert(pair != nullptr && "a cascade with pairs runs after ZVectorKernels::PrepareCascade");
    return pair;
}

// Sections in one array, or reached through arrays of pointers.
struct CascadeArray
{
    ZFilterCoefficients* sections;
    ZFilterSectionState* states;
    ZFilterCoefficients& Section(int32_t k) const { return sections[k]; }
    ZFilterSectionState& State(int32_t k) const { return states[k]; }
};

struct CascadePointers
{
    ZFilterCoefficients* const* sections;
    ZFilterSectionState* const* states;
    ZFilterCoefficients& Section(int32_t k) const { return *sections[k]; }
    ZFilterSectionState& State(int32_t k) const { return *states[k]; }
};
// Zeroes a lanes record by 32-byte stores in straight line: the plain assignment becomes a string store that
// costs more than the pass's loads on short blocks.
template <typename Lanes>
inline void ClearCascadeLanes(Lanes& lanes)
{
    typedef double Block __attribute__((vector_size(32), may_alias));
    static_assert(sizeof(Lanes) % sizeof(Block) == 0 && alignof(Lanes) >= alignof(Block));
    Block* blocks = reinterpret_cast<Block*>(&lanes);
#pragma GCC unroll 128
    for (size_t i = 0; i < sizeof(Lanes) / sizeof(Block); ++i)
        blocks[i] = Block{};
}

// Zeroes the first four lanes of every per-lane array and the fused flag: all that a pass of at most four lanes
// run by one 256-bit group reads (first and count are written for the lanes in use).
template <typename Lanes>
inline void ClearCascadeFirstFourLanes(Lanes& lanes)
{
    typedef double Block __attribute__((vector_size(32), may_alias));
    const auto zero = [](void* p) { *static_cast<Block*>(p) = Block{}; };
    zero(lanes.b0), zero(lanes.b1), zero(lanes.b2), zero(lanes.b3), zero(lanes.b4);
    zero(lanes.c1), zero(lanes.c2), zero(lanes.c3), zero(lanes.c4);
    zero(lanes.x1), zero(lanes.x2), zero(lanes.x3), zero(lanes.x4);
    zero(lanes.y1), zero(lanes.y2), zero(lanes.y3), zero(lanes.y4);
    zero(lanes.fourth);
    lanes.anyFused = false;
}

// Fills a pass's lanes (arrays of the same length; half of them where pairs fuse) from section k on (a fused
// pair takes one lane) and returns the section after the last one taken. firstFour: the pass takes at most four
// lanes and its kernel reads no others, so only those are cleared.
template <typename Access, typename Lanes>
[[gnu::always_inline]] inline int32_t LoadCascadeLanes(const Access& access, int32_t k, int32_t sectionCount,
                                                       bool pairs, Lanes& lanes, bool firstFour = false)
{
    if (firstFour)
        ClearCascadeFirstFourLanes(lanes);
    else
        ClearCascadeLanes(lanes);
    int32_t s = 0;
    constexpr int32_t kLanes = static_cast<int32_t>(std::extent_v<decltype(Lanes::first)>);
    const int32_t most = pairs ? kLanes / 2 : kLanes;
    for (; s < most && k < sectionCount; ++s)
    {
        lanes.first[s] = k;
        ZSharedKernelState* pair =
            pairs && k + 1 < sectionCount ? PreparedPair(access.Section(k), access.Section(k + 1)) : nullptr;
        const ZFilterSectionState& a = access.State(k);
        lanes.x1[s] = a.x1, lanes.x2[s] = a.x2, lanes.y1[s] = a.y1, lanes.y2[s] = a.y2;
        if (pair != nullptr)
        {
            const ZSharedKernelState& p = *pair;
            const ZFilterSectionState& b = access.State(k + 1);
            lanes.b0[s] = p.b0, lanes.b1[s] = p.b1, lanes.b2[s] = p.b2, lanes.b3[s] = p.b3, lanes.b4[s] = p.b4;
            lanes.c1[s] = p.a1, lanes.c2[s] = p.a2, lanes.c3[s] = p.a3, lanes.c4[s] = p.a4;
            lanes.x3[s] = b.x1, lanes.x4[s] = b.x2, lanes.y3[s] = b.y1, lanes.y4[s] = b.y2;
            lanes.fourth[s] = ~uint64_t{0};
            lanes.anyFused = true;
            k += 2;
        }
        else
        {
            // A section alone, or the two sections of a pair without a prepared record.
            const ZFilterCoefficients& c = access.Section(k);
            lanes.b0[s] = c.b0, lanes.b1[s] = c.b1, lanes.b2[s] = c.b2, lanes.c1[s] = c.a1, lanes.c2[s] = c.a2;
            k += 1;
        }
    }
    lanes.count = s;
    return k;
}

// Gives the lanes' states back to their sections.
template <typename Access, typename Lanes>
void SaveCascadeLanes(const Access& access, const Lanes& lanes)
{
    for (int32_t s = 0; s < lanes.count; ++s)
    {
        ZFilterSectionState& a = access.State(lanes.first[s]);
        a.x1 = lanes.x1[s], a.x2 = lanes.x2[s], a.y1 = lanes.y1[s], a.y2 = lanes.y2[s];
        if (lanes.fourth[s] != 0)
        {
            ZFilterSectionState& b = access.State(lanes.first[s] + 1);
            b.x1 = lanes.x3[s], b.x2 = lanes.x4[s], b.y1 = lanes.y3[s], b.y2 = lanes.y4[s];
        }
    }
}

// The section's all-pole response h0 = 1, h1 = a1, hk = a1 h(k-1) + a2 h(k-2), each product rounded.
inline void SectionImpulse(double a1, double a2, double* h, int count)
{
    h[0] = 1.0;
    h[1] = a1;
    for (int k = 2; k < count; ++k)
        h[k] = a1 * h[k - 1] + a2 * h[k - 2];
}

// g0 to g(lanes - 1) of a fused pair's all-pole response: g0 = 1, gk the fused sum of a_j g(k-j) over j = 1..k.
inline void PairResponse(const double* a, double* g, int lanes)
{
    for (int k = 0; k < lanes; ++k)
    {
        g[k] = k == 0 ? 1.0 : 0.0;
        for (int j = 1; j <= k; ++j)
            g[k] = __builtin_fma(a[j], g[k - j], g[k]);
    }
}

// A section's four-lane look-ahead table, 24 doubles: a2 h0..h3 and h1..h4 (the rows of y[n-2] and y[n-1]), then
// h shifted by one lane more for each of u[n] to u[n+3]. Marks the section's cache current.
inline void SectionLookAheadTable(ZFilterCoefficients* section)
{
    alignas(32) double behindZeros[8] = {};
    double* h = behindZeros + 3;
    SectionImpulse(section->a1, section->a2, h, 5);
    double* t = section->lookAheadStorage;
    const __m256d first = _mm256_loadu_pd(h);
    _mm256_storeu_pd(t, _mm256_mul_pd(_mm256_set1_pd(section->a2), first));
    _mm256_storeu_pd(t + 4, _mm256_loadu_pd(h + 1));
    for (int j = 0; j < 4; ++j)
        _mm256_storeu_pd(t + 8 + 4 * j, _mm256_loadu_pd(h - j));
    section->lookAhead = t;
    section->changed = 0;
}

// A fused pair's four-lane look-ahead table, rows of four doubles: x[n-1] to x[n-4], x[n] to x[n+3], y[n-1] to
// y[n-4]. Lane i of x[n-p] sums g(i-m) b(m+p) over m, of y[n-p] g(i-m) a(m+p), of x[n+j] b(d) g(i-j-d) over d, each
// fused in that order from zero (coefficients beyond the fourth zero); a term a lane lacks adds a zero product,
// which leaves the sum as it is. The 48 doubles go to t.
inline void FusedSectionRows(const ZSharedKernelState* pair, double* t)
{
    const double b[8] = {pair->b0, pair->b1, pair->b2, pair->b3, pair->b4};
    const double a[8] = {0.0, pair->a1, pair->a2, pair->a3, pair->a4};
    alignas(32) double behindZeros[8] = {};
    double* g = behindZeros + 4;
    PairResponse(a, g, 4);
    __m256d shifted[4];  // lane i of shifted[s]: g(i - s), zero for i < s
    for (int m = 0; m < 4; ++m)
        shifted[m] = _mm256_loadu_pd(g - m);
    for (int p = 1; p <= 4; ++p)
    {
        __m256d fromInput = _mm256_setzero_pd(), fromOutput = _mm256_setzero_pd();
        for (int m = 0; m < 4; ++m)
        {
            fromInput = _mm256_fmadd_pd(shifted[m], _mm256_set1_pd(b[m + p]), fromInput);
            fromOutput = _mm256_fmadd_pd(shifted[m], _mm256_set1_pd(a[m + p]), fromOutput);
        }
        _mm256_storeu_pd(t + (p - 1) * 4, fromInput);
        _mm256_storeu_pd(t + (8 + p - 1) * 4, fromOutput);
    }
    for (int j = 0; j < 4; ++j)
    {
        __m256d fromBlock = _mm256_setzero_pd();
        for (int d = 0; j + d < 4; ++d)
            fromBlock = _mm256_fmadd_pd(_mm256_set1_pd(b[d]), shifted[j + d], fromBlock);
        _mm256_storeu_pd(t + (4 + j) * 4, fromBlock);
    }
}

// The one-pole recursion y = f*y(-1) + g*x, four outputs per step from the rows f^(k-j)*g and f^(k+1), then a
// pair and a single sample. The 512-bit build runs the same steps: eight outputs per step cost twice the fused
// products per sample, which processors that split 512-bit operations in two pay in full.
inline double OnePoleRecursion(float* dst, const float* src, int32_t n, double inputGain, double feedback, double start)
{
    if (n <= 0)
        return start;
    const double g = inputGain, f = feedback;
    const double f2 = f * f, f3 = f2 * f, f4 = f3 * f;
    const double fg = f * g, f2g = f2 * g, f3g = f3 * g;
    double y = start;
    int32_t i = 0;
    if (n >= 4)
    {
        const __m256d c0 = _mm256_setr_pd(g, fg, f2g, f3g);
        const __m256d c1 = _mm256_setr_pd(0.0, g, fg, f2g);
        const __m256d c2 = _mm256_setr_pd(0.0, 0.0, g, fg);
        const __m256d c3 = _mm256_setr_pd(0.0, 0.0, 0.0, g);
        const __m256d cy = _mm256_setr_pd(f, f2, f3, f4);
        // The recursion waits on one fused step per group: the broadcast of the group's last output is formed
        // by the same step as its lane 3 (f4 * y + the inputs' part), not by a shuffle of the outputs.
        const __m256d cyLast = _mm256_set1_pd(f4);
        __m256d last = _mm256_set1_pd(start);
        alignas(32) double x[4];
        for (; i + 4 <= n; i += 4)
        {
            _mm256_store_pd(x, _mm256_cvtps_pd(_mm_loadu_ps(src + i)));
            __m256d v = _mm256_mul_pd(c0, _mm256_broadcast_sd(x));
            v = _mm256_fmadd_pd(c1, _mm256_broadcast_sd(x + 1), v);
            v = _mm256_fmadd_pd(c2, _mm256_broadcast_sd(x + 2), v);
            v = _mm256_fmadd_pd(c3, _mm256_broadcast_sd(x + 3), v);
            const __m256d inputsLast = _mm256_permute4x64_pd(v, 0xFF);
            v = _mm256_fmadd_pd(cy, last, v);
            _mm_storeu_ps(dst + i, _mm256_cvtpd_ps(v));
            last = _mm256_fmadd_pd(cyLast, last, inputsLast);
        }
        y = _mm256_cvtsd_f64(last);
    }
    if (n - i >= 2)
    {
        const double x0 = static_cast<double>(src[i]), x1 = static_cast<double>(src[i + 1]);
        const double v0 = __builtin_fma(f, y, g * x0);
        double v1 = fg * x0;
        v1 = __builtin_fma(g, x1, v1);
        v1 = __builtin_fma(f2, y, v1);
        dst[i] = static_cast<float>(v0);
        dst[i + 1] = static_cast<float>(v1);
        y = v1;
        i += 2;
    }
    if (i < n)
    {
        y = __builtin_fma(f, y, g * static_cast<double>(src[i]));
        dst[i] = static_cast<float>(y);
    }
    return y;
}

// The pair's own table, marked current.
inline void FusedSectionTable(ZSharedKernelState* pair)
{
    FusedSectionRows(pair, pair->lookAheadStorage);
    pair->lookAhead = pair->lookAheadStorage;
    pair->changed = 0;
}
}
}
