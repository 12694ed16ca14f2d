#include "library/dsp/filters/ZDirectFormLanes.h"

#include "library/kernels/ZKernelDispatch.h"

#include <algorithm>
#include <atomic>

#include <immintrin.h>

namespace
{
constexpr double kDirectFormLimit = 100000.0;

struct DirectFormPair
{
    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2;

    DirectFormPair() = default;
    DirectFormPair(const ZFilterCoefficients& f, const ZFilterSectionState& a, const ZFilterSectionState& b)
        : b0(_mm_set1_pd(f.b0)), b1(_mm_set1_pd(f.b1)), b2(_mm_set1_pd(f.b2)), a1(_mm_set1_pd(f.a1)),
          a2(_mm_set1_pd(f.a2)), x1(_mm_set_pd(b.x1, a.x1)), x2(_mm_set_pd(b.x2, a.x2)), y1(_mm_set_pd(b.y1, a.y1)),
          y2(_mm_set_pd(b.y2, a.y2))
    {
    }

    // min(hi, max(lo, y)) keeps std::clamp's answers: lo below, hi above, y itself when it is a NaN. Without the
    // limit (Clamp false) the step is exact only while y stays within it; the caller checks.
    template <bool Clamp = true>
    [[gnu::always_inline]] __m128d Step(__m128d in)
    {
        __m128d y = _mm_add_pd(_mm_mul_pd(b0, in), _mm_mul_pd(b1, x1));
        y = _mm_add_pd(y, _mm_mul_pd(b2, x2));
        y = _mm_add_pd(y, _mm_mul_pd(a2, y2));
        y = _mm_add_pd(y, _mm_mul_pd(a1, y1));
        if constexpr (Clamp)
            y = _mm_min_pd(_mm_set1_pd(kDirectFormLimit), _mm_max_pd(_mm_set1_pd(-kDirectFormLimit), y));
        y2 = y1;
        x2 = x1;
        y1 = y;
        x1 = in;
        return y;
    }

    void Save(ZFilterSectionState& a, ZFilterSectionState& b) const
    {
        a = ZFilterSectionState{_mm_cvtsd_f64(y1), _mm_cvtsd_f64(x1), _mm_cvtsd_f64(y2), _mm_cvtsd_f64(x2)};
        b = ZFilterSectionState{_mm_cvtsd_f64(_mm_unpackhi_pd(y1, y1)), _mm_cvtsd_f64(_mm_unpackhi_pd(x1, x1)),
                                _mm_cvtsd_f64(_mm_unpackhi_pd(y2, y2)), _mm_cvtsd_f64(_mm_unpackhi_pd(x2, x2))};
    }
};

inline __m128d LoadPair(const float* a, const float* b, int32_t i)
{
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i)));
}

inline void StorePair(__m128 y, float* a, float* b, int32_t i)
{
    _mm_store_ss(a + i, y);
    _mm_store_ss(b + i, _mm_shuffle_ps(y, y, 1));
}

// Both channels four samples at a time, the loads and stores shared. The limit sits on each step's critical path,
// so the steps run without it and a piece runs again with it (from the history it started with, over its kept
// input) when an output reached the limit: below it the limit gives y itself, and a NaN passes either way. The
// check is on the float outputs' magnitudes: a double beyond the limit never rounds to a float inside it (the limit
// is a float), and max(|y|, m) keeps m when y is a NaN. The histories are saved after each piece: a piece run again
// takes its start from them, without a copy kept beside the running lanes.
constexpr int32_t kDirectFormPiece = 256;
constexpr int32_t kCascadeMost = 24;

[[gnu::always_inline]] inline void RunPairBody(const ZFilterCoefficients& section, ZFilterSectionState& stateA,
                                               ZFilterSectionState& stateB, float* a, float* b, int32_t n)
{
    DirectFormPair lanes(section, stateA, stateB);
    alignas(16) float keptA[kDirectFormPiece];
    alignas(16) float keptB[kDirectFormPiece];
    const __m128 limit = _mm_set1_ps(float(kDirectFormLimit));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (int32_t at = 0; at < n; at += kDirectFormPiece)
    {
        const int32_t m = std::min(kDirectFormPiece, n - at);
        const int32_t groups = m / 4;
        float* pa = a + at;
        float* pb = b + at;
        __m128 largest = _mm_setzero_ps();
        for (int32_t g = 0; g < groups; ++g)
        {
            const __m128 va = _mm_loadu_ps(pa + 4 * g);
            const __m128 vb = _mm_loadu_ps(pb + 4 * g);
            _mm_store_ps(keptA + 4 * g, va);
            _mm_store_ps(keptB + 4 * g, vb);
            const __m128 lo = _mm_unpacklo_ps(va, vb);  // a0 b0 a1 b1
            const __m128 hi = _mm_unpackhi_ps(va, vb);  // a2 b2 a3 b3
            // One statement per step: the steps' order is the recursion's.
            const __m128 y0 = _mm_cvtpd_ps(lanes.Step<false>(_mm_cvtps_pd(lo)));
            const __m128 y1 = _mm_cvtpd_ps(lanes.Step<false>(_mm_cvtps_pd(_mm_movehl_ps(lo, lo))));
            const __m128 y2 = _mm_cvtpd_ps(lanes.Step<false>(_mm_cvtps_pd(hi)));
            const __m128 y3 = _mm_cvtpd_ps(lanes.Step<false>(_mm_cvtps_pd(_mm_movehl_ps(hi, hi))));
            const __m128 p = _mm_movelh_ps(y0, y1);
            const __m128 q = _mm_movelh_ps(y2, y3);
            largest = _mm_max_ps(_mm_and_ps(q, magnitude), _mm_max_ps(_mm_and_ps(p, magnitude), largest));
            _mm_storeu_ps(pa + 4 * g, _mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(pb + 4 * g, _mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        if (_mm_movemask_ps(_mm_cmpge_ps(largest, limit)) != 0) [[unlikely]]
        {
            lanes = DirectFormPair(section, stateA, stateB);
            for (int32_t i = 0; i < 4 * groups; ++i)
                StorePair(_mm_cvtpd_ps(lanes.Step(LoadPair(keptA, keptB, i))), pa, pb, i);
        }
        for (int32_t i = 4 * groups; i < m; ++i)
            StorePair(_mm_cvtpd_ps(lanes.Step(LoadPair(pa, pb, i))), pa, pb, i);
        lanes.Save(stateA, stateB);
    }
}

// Sections in cascade, four samples at a time through each in turn: section k's recursion on one group overlaps
// section k + 1's on the group before, each output rounded to float before the next section as one section per
// call would. The limit stays in every step (the sections' outputs are checked nowhere else).
[[gnu::always_inline]] inline void RunCascadeBody(DirectFormPair* lanes, int32_t count, float* a, float* b, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 va = _mm_loadu_ps(a + i);
        const __m128 vb = _mm_loadu_ps(b + i);
        const __m128 lo = _mm_unpacklo_ps(va, vb);  // a0 b0 a1 b1
        const __m128 hi = _mm_unpackhi_ps(va, vb);  // a2 b2 a3 b3
        __m128 y0 = lo;
        __m128 y1 = _mm_movehl_ps(lo, lo);
        __m128 y2 = hi;
        __m128 y3 = _mm_movehl_ps(hi, hi);
        for (int32_t k = 0; k < count; ++k)
        {
            DirectFormPair section = lanes[k];
            y0 = _mm_cvtpd_ps(section.Step(_mm_cvtps_pd(y0)));
            y1 = _mm_cvtpd_ps(section.Step(_mm_cvtps_pd(y1)));
            y2 = _mm_cvtpd_ps(section.Step(_mm_cvtps_pd(y2)));
            y3 = _mm_cvtpd_ps(section.Step(_mm_cvtps_pd(y3)));
            lanes[k] = section;
        }
        const __m128 p = _mm_movelh_ps(y0, y1);
        const __m128 q = _mm_movelh_ps(y2, y3);
        _mm_storeu_ps(a + i, _mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(b + i, _mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        __m128 y = _mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i));
        for (int32_t k = 0; k < count; ++k)
            y = _mm_cvtpd_ps(lanes[k].Step(_mm_cvtps_pd(y)));
        StorePair(y, a, b, i);
    }
}

void RunCascadePlain(DirectFormPair* lanes, int32_t count, float* a, float* b, int32_t n)
{
    RunCascadeBody(lanes, count, a, b, n);
}

[[gnu::target("avx2")]] void RunCascadeWide(DirectFormPair* lanes, int32_t count, float* a, float* b, int32_t n)
{
    RunCascadeBody(lanes, count, a, b, n);
}

using PairKernel = void (*)(const ZFilterCoefficients&, ZFilterSectionState&, ZFilterSectionState&, float*, float*,
                            int32_t);

void RunPairPlain(const ZFilterCoefficients& section, ZFilterSectionState& stateA, ZFilterSectionState& stateB,
                  float* a, float* b, int32_t n)
{
    RunPairBody(section, stateA, stateB, a, b, n);
}

// The same operations in three-operand form: no copies of the coefficients and histories.
[[gnu::target("avx2")]] void RunPairWide(const ZFilterCoefficients& section, ZFilterSectionState& stateA,
                                         ZFilterSectionState& stateB, float* a, float* b, int32_t n)
{
    RunPairBody(section, stateA, stateB, a, b, n);
}

PairKernel PairKernelFor(int32_t level)
{
    return std::min(level, GetCPUFeatureLevel()) >= ZVectorKernels::kLevelAvx2 ? RunPairWide : RunPairPlain;
}

void ResolvePairKernel(const ZFilterCoefficients& section, ZFilterSectionState& stateA, ZFilterSectionState& stateB,
                       float* a, float* b, int32_t n);

// The processor's kernel, bound at the first call (constant-initialised: callable before anything has run; two
// first callers bind the same kernel).
constinit std::atomic<PairKernel> gDirectFormPairKernel{ResolvePairKernel};

void ResolvePairKernel(const ZFilterCoefficients& section, ZFilterSectionState& stateA, ZFilterSectionState& stateB,
                       float* a, float* b, int32_t n)
{
    const PairKernel kernel = PairKernelFor(ZVectorKernels::kLevelAvx512);
    gDirectFormPairKernel.store(kernel, std::memory_order_relaxed);
    kernel(section, stateA, stateB, a, b, n);
}
}  // namespace

namespace ZDirectFormLanes
{
void Run(const ZFilterCoefficients& f, ZFilterSectionState& state, float* x, int32_t n)
{
    ZFilterSectionState s = state;
    for (int32_t i = 0; i < n; ++i)
    {
        const double in = double(x[i]);
        const double y = std::clamp(f.b0 * in + f.b1 * s.x1 + f.b2 * s.x2 + f.a2 * s.y2 + f.a1 * s.y1,
                                    -kDirectFormLimit, kDirectFormLimit);
        s.y2 = s.y1;
        s.x2 = s.x1;
        s.y1 = y;
        s.x1 = in;
        x[i] = float(y);
    }
    state = s;
}

void RunPair(const ZFilterCoefficients& section, ZFilterSectionState& stateA, ZFilterSectionState& stateB, float* a,
             float* b, int32_t n)
{
    gDirectFormPairKernel.load(std::memory_order_relaxed)(section, stateA, stateB, a, b, n);
}

void RunPairAtLevel(int32_t level, const ZFilterCoefficients& section, ZFilterSectionState& stateA,
                    ZFilterSectionState& stateB, float* a, float* b, int32_t n)
{
    PairKernelFor(level)(section, stateA, stateB, a, b, n);
}

void RunPairCascade(const ZFilterCoefficients* const* sections, ZFilterSectionState* const* statesA,
                    ZFilterSectionState* const* statesB, int32_t count, float* a, float* b, int32_t n)
{
    RunPairCascadeAtLevel(GetCPUFeatureLevel(), sections, statesA, statesB, count, a, b, n);
}

void RunPairCascadeAtLevel(int32_t level, const ZFilterCoefficients* const* sections,
                           ZFilterSectionState* const* statesA, ZFilterSectionState* const* statesB, int32_t count,
                           float* a, float* b, int32_t n)
{
    // One section runs best alone (its limit off the recursion's path); longer cascades in runs of at most
    // kCascadeMost, one after the other (the same bits: each run sees the whole block the run before gave).
    if (count == 1)
    {
        RunPairAtLevel(level, *sections[0], *statesA[0], *statesB[0], a, b, n);
        return;
    }
    const bool wide = std::min(level, GetCPUFeatureLevel()) >= ZVectorKernels::kLevelAvx2;
    for (int32_t first = 0; first < count; first += kCascadeMost)
    {
        const int32_t m = std::min(kCascadeMost, count - first);
        DirectFormPair lanes[kCascadeMost];
        for (int32_t k = 0; k < m; ++k)
            lanes[k] = DirectFormPair(*sections[first + k], *statesA[first + k], *statesB[first + k]);
        if (wide)
            RunCascadeWide(lanes, m, a, b, n);
        else
            RunCascadePlain(lanes, m, a, b, n);
        for (int32_t k = 0; k < m; ++k)
            lanes[k].Save(*statesA[first + k], *statesB[first + k]);
    }
}

void RunChannels(const ZFilterCoefficients& section, ZFilterSectionState* states, float* const* x, int32_t channels,
                 int32_t at, int32_t n)
{
    int32_t c = 0;
    for (; c + 1 < channels; c += 2)
        RunPair(section, states[c], states[c + 1], x[c] + at, x[c + 1] + at, n);
    if (c < channels)
        Run(section, states[c], x[c] + at, n);
}

void RunChannelsSeries(const ZFilterCoefficients& first, ZFilterSectionState* firstStates,
                       const ZFilterCoefficients& second, ZFilterSectionState* secondStates, float* const* x,
                       int32_t channels, int32_t n)
{
    int32_t c = 0;
    for (; c + 1 < channels; c += 2)
    {
        DirectFormPair one(first, firstStates[c], firstStates[c + 1]);
        DirectFormPair two(second, secondStates[c], secondStates[c + 1]);
        float* a = x[c];
        float* b = x[c + 1];
        for (int32_t i = 0; i < n; ++i)
        {
            const __m128 between = _mm_cvtpd_ps(one.Step(LoadPair(a, b, i)));
            StorePair(_mm_cvtpd_ps(two.Step(_mm_cvtps_pd(between))), a, b, i);
        }
        one.Save(firstStates[c], firstStates[c + 1]);
        two.Save(secondStates[c], secondStates[c + 1]);
    }
    if (c < channels)
    {
        Run(first, firstStates[c], x[c], n);
        Run(second, secondStates[c], x[c], n);
    }
}
}  // namespace ZDirectFormLanes
