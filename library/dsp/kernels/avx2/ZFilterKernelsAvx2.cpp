// The 256-bit build of the recursive filters: the one-pole recursion four samples per step, second-order sections
// and fused fourth-order pairs four outputs per step through their block matrices, and the cascades over them.
// All filter arithmetic is double precision with the products fused into the sums; every section output is
// limited to [-100000, +100000] (the one-pole recursion has no limit).

#include "library/dsp/kernels/ZFilterKernels.h"
#include "library/dsp/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cassert>
#include <cstdint>

namespace
{
constexpr double kFilterLimitAvx2 = 100000.0;
constexpr int32_t kCascadeChunkAvx2 = 256;

// min, then max: a NaN becomes the upper limit, as the vector minimum takes its second operand.
inline double LimitSampleAvx2(double y)
{
    y = y < kFilterLimitAvx2 ? y : kFilterLimitAvx2;
    return y > -kFilterLimitAvx2 ? y : -kFilterLimitAvx2;
}

inline __m256d LimitLanesAvx2(__m256d y)
{
    return _mm256_max_pd(_mm256_min_pd(y, _mm256_set1_pd(kFilterLimitAvx2)), _mm256_set1_pd(-kFilterLimitAvx2));
}

template <int Lane>
inline __m256d BroadcastLane(__m256d v)
{
    return _mm256_permute4x64_pd(v, Lane * 0x55);
}

// The same broadcast through the 128-bit halves: a shorter latency than the four-lane permute on some
// processors, for the values that the recursions wait on.
template <int Lane>
inline __m256d BroadcastLaneFast(__m256d v)
{
    const __m256d half = _mm256_permute2f128_pd(v, v, Lane >= 2 ? 0x11 : 0x00);
    return _mm256_permute_pd(half, Lane % 2 == 0 ? 0x0 : 0xF);
}

inline double LaneOf(__m256d v, int lane)
{
    alignas(32) double d[4];
    _mm256_store_pd(d, v);
    return d[lane];
}

// The per-sample step of a section: b0*x, then + b1*x1, + b2*x2, + a1*y1, + a2*y2, each fused, then limited.
inline double SectionSampleAvx2(const ZFilterCoefficients& c, ZFilterSectionState& s, double x)
{
    double y = c.b0 * x;
    y = __builtin_fma(c.b1, s.x1, y);
    y = __builtin_fma(c.b2, s.x2, y);
    y = __builtin_fma(c.a1, s.y1, y);
    y = LimitSampleAvx2(__builtin_fma(c.a2, s.y2, y));
    s.y2 = s.y1;
    s.x2 = s.x1;
    s.y1 = y;
    s.x1 = x;
    return y;
}

// Four outputs of a section per step. The six rows are the section's block matrices, formed here from a1 and a2
// by the formula of its look-ahead table (the record is read-only to the kernels, so its cache is not written).
struct SectionBlocksAvx2
{
    __m256d rowY2, rowY1, rowU0, rowU1, rowU2, rowU3;
    __m256d b0, b1, b2;
    __m256d previousX;  // lanes 2 and 3: x2, x1
    __m256d y2, y1;  // broadcast

    SectionBlocksAvx2(const ZFilterCoefficients& c, const ZFilterSectionState& s)
    {
        const double a1 = c.a1, a2 = c.a2;
        double h[5];
        h[0] = 1.0;
        h[1] = a1;
        for (int k = 2; k < 5; ++k)
            h[k] = a1 * h[k - 1] + a2 * h[k - 2];
        rowY2 = _mm256_setr_pd(a2 * h[0], a2 * h[1], a2 * h[2], a2 * h[3]);
        rowY1 = _mm256_setr_pd(h[1], h[2], h[3], h[4]);
        rowU0 = _mm256_setr_pd(h[0], h[1], h[2], h[3]);
        rowU1 = _mm256_setr_pd(0.0, h[0], h[1], h[2]);
        rowU2 = _mm256_setr_pd(0.0, 0.0, h[0], h[1]);
        rowU3 = _mm256_setr_pd(0.0, 0.0, 0.0, h[0]);
        b0 = _mm256_set1_pd(c.b0);
        b1 = _mm256_set1_pd(c.b1);
        b2 = _mm256_set1_pd(c.b2);
        previousX = _mm256_setr_pd(0.0, 0.0, s.x2, s.x1);
        y2 = _mm256_set1_pd(s.y2);
        y1 = _mm256_set1_pd(s.y1);
    }

    // x: the block's four inputs; returns its four limited outputs.
    __m256d Step(__m256d x)
    {
        const __m256d before2 = _mm256_permute2f128_pd(previousX, x, 0x21);  // x[k-2]
        const __m256d before1 = _mm256_shuffle_pd(before2, x, 0x5);  // x[k-1]
        __m256d u = _mm256_mul_pd(b0, x);
        u = _mm256_fmadd_pd(b1, before1, u);
        u = _mm256_fmadd_pd(b2, before2, u);
        // u goes through memory: broadcasts from memory leave the shuffle unit to the recursion.
        alignas(32) double us[4];
        _mm256_store_pd(us, u);
        __m256d y = _mm256_mul_pd(rowU0, _mm256_broadcast_sd(us));
        y = _mm256_fmadd_pd(rowU1, _mm256_broadcast_sd(us + 1), y);
        y = _mm256_fmadd_pd(rowU2, _mm256_broadcast_sd(us + 2), y);
        y = _mm256_fmadd_pd(rowU3, _mm256_broadcast_sd(us + 3), y);
        y = _mm256_fmadd_pd(rowY2, y2, y);
        y = LimitLanesAvx2(_mm256_fmadd_pd(rowY1, y1, y));
        previousX = x;
        y2 = BroadcastLaneFast<2>(y);
        y1 = BroadcastLaneFast<3>(y);
        return y;
    }

    void Save(ZFilterSectionState& s) const
    {
        s.x2 = LaneOf(previousX, 2);
        s.x1 = LaneOf(previousX, 3);
        s.y2 = _mm256_cvtsd_f64(y2);
        s.y1 = _mm256_cvtsd_f64(y1);
    }
};

// Block steps over the first whole groups of four (from the first when blocksFrom is 4), per-sample steps for
// the rest. The inputs before each block are carried in registers, so dst may be src.
void RunSectionAvx2(const ZFilterCoefficients& c, ZFilterSectionState& state, const double* src, double* dst, int32_t n,
                    int32_t blocksFrom)
{
    if (n <= 0)
        return;
    ZFilterSectionState s = state;
    int32_t i = 0;
    if (n >= blocksFrom)
    {
        SectionBlocksAvx2 blocks(c, s);
        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd(dst + i, blocks.Step(_mm256_loadu_pd(src + i)));
        blocks.Save(s);
    }
    for (; i < n; ++i)
        dst[i] = SectionSampleAvx2(c, s, src[i]);
    state = s;
}

// The fused pair's per-sample fourth-order step, b0*x first and the feedback terms last, each fused.
// history: x1, x2, x3, x4, y1, y2, y3, y4.
inline double FusedSampleAvx2(const ZSharedKernelState& p, double* h, double x, bool limit)
{
    double y = p.b0 * x;
    y = __builtin_fma(p.b1, h[0], y);
    y = __builtin_fma(p.b2, h[1], y);
    y = __builtin_fma(p.b3, h[2], y);
    y = __builtin_fma(p.b4, h[3], y);
    y = __builtin_fma(p.a1, h[4], y);
    y = __builtin_fma(p.a2, h[5], y);
    y = __builtin_fma(p.a3, h[6], y);
    y = __builtin_fma(p.a4, h[7], y);
    if (limit)
        y = LimitSampleAvx2(y);
    h[3] = h[2], h[2] = h[1], h[1] = h[0], h[0] = x;
    h[7] = h[6], h[6] = h[5], h[5] = h[4], h[4] = y;
    return y;
}

// Four outputs of a fused pair per step through its twelve rows: rows 4 to 7 times the block's inputs, rows 0 to
// 3 times x1..x4, rows 8 to 11 times y1..y4, fused in that order, then limited.
struct FusedBlocksAvx2
{
    __m256d row[12];
    // Lane 3 holds x[n-1] (y[n-1]), lane 0 x[n-4] (y[n-4]).
    __m256d previousX, previousY;

    // h: x1, x2, x3, x4, y1, y2, y3, y4.
    void Start(const double* table, const double* h)
    {
        for (int r = 0; r < 12; ++r)
            row[r] = _mm256_loadu_pd(table + 4 * r);
        previousX = _mm256_setr_pd(h[3], h[2], h[1], h[0]);
        previousY = _mm256_setr_pd(h[7], h[6], h[5], h[4]);
    }

    __m256d Step(__m256d x)
    {
        __m256d y = _mm256_mul_pd(row[4], BroadcastLane<0>(x));
        y = _mm256_fmadd_pd(row[5], BroadcastLane<1>(x), y);
        y = _mm256_fmadd_pd(row[6], BroadcastLane<2>(x), y);
        y = _mm256_fmadd_pd(row[7], BroadcastLane<3>(x), y);
        y = _mm256_fmadd_pd(row[0], BroadcastLane<3>(previousX), y);
        y = _mm256_fmadd_pd(row[1], BroadcastLane<2>(previousX), y);
        y = _mm256_fmadd_pd(row[2], BroadcastLane<1>(previousX), y);
        y = _mm256_fmadd_pd(row[3], BroadcastLane<0>(previousX), y);
        y = _mm256_fmadd_pd(row[8], BroadcastLane<3>(previousY), y);
        y = _mm256_fmadd_pd(row[9], BroadcastLane<2>(previousY), y);
        y = _mm256_fmadd_pd(row[10], BroadcastLane<1>(previousY), y);
        y = LimitLanesAvx2(_mm256_fmadd_pd(row[11], BroadcastLane<0>(previousY), y));
        previousX = x;
        previousY = y;
        return y;
    }

    void Save(double* h) const
    {
        for (int k = 0; k < 4; ++k)
        {
            h[k] = LaneOf(previousX, 3 - k);
            h[4 + k] = LaneOf(previousY, 3 - k);
        }
    }
};

// Fused pair in place: whole groups of four by block steps, the rest (beyond the kernel's contract of whole
// groups) by limited per-sample steps.
void RunFusedAvx2(ZSharedKernelState& pair, double* h, double* data, int32_t n)
{
    if (n <= 0)
        return;
    alignas(32) double scratch[48];
    FusedBlocksAvx2 blocks;
    blocks.Start(ZKernelsAVX2::table::PairLookAhead(&pair, scratch), h);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(data + i, blocks.Step(_mm256_loadu_pd(data + i)));
    if (i > 0)
        blocks.Save(h);
    for (; i < n; ++i)
        data[i] = FusedSampleAvx2(pair, h, data[i], true);
}

// Up to four stages over the same data, block by block: each block passes through every stage before the next
// is read, so the stages' recursions overlap in time. Each stage sees the data of a pass of its own.
template <typename Stage>
inline void RunStagesAvx2(Stage* stages, int32_t count, double* data, int32_t n)
{
    for (int32_t i = 0; i < n; i += 4)
    {
        __m256d x = _mm256_loadu_pd(data + i);
        for (int32_t g = 0; g < count; ++g)
            x = stages[g].Step(x);
        _mm256_storeu_pd(data + i, x);
    }
}

// The prepared record of the pair of sections a and b, or null: the pair then runs as its two sections.
inline ZSharedKernelState* PreparedPairAvx2(ZFilterCoefficients& a, ZFilterCoefficients& b)
{
    ZSharedKernelState* pair = ZSharedKernelState::Find(a, b);
    assert(pair != nullptr && "a cascade with pairs runs after ZVectorKernels::PrepareCascade");
    return pair;
}

// Sections in one array, or reached through arrays of pointers.
struct CascadeArrayAvx2
{
    ZFilterCoefficients* sections;
    ZFilterSectionState* states;
    ZFilterCoefficients& Section(int32_t k) const { return sections[k]; }
    ZFilterSectionState& State(int32_t k) const { return states[k]; }
};

struct CascadePointersAvx2
{
    ZFilterCoefficients* const* sections;
    ZFilterSectionState* const* states;
    ZFilterCoefficients& Section(int32_t k) const { return *sections[k]; }
    ZFilterSectionState& State(int32_t k) const { return *states[k]; }
};

// The pair's history in its two states: the first holds y1, x1, y2, x2 of the pair, the second y3, x3, y4, x4.
inline void GatherPairAvx2(const ZFilterSectionState& a, const ZFilterSectionState& b, double* h)
{
    h[0] = a.x1, h[1] = a.x2, h[2] = b.x1, h[3] = b.x2;
    h[4] = a.y1, h[5] = a.y2, h[6] = b.y1, h[7] = b.y2;
}

inline void ScatterPairAvx2(const double* h, ZFilterSectionState& a, ZFilterSectionState& b)
{
    a.x1 = h[0], a.x2 = h[1], b.x1 = h[2], b.x2 = h[3];
    a.y1 = h[4], a.y2 = h[5], b.y1 = h[6], b.y2 = h[7];
}

inline void WidenAvx2(const float* src, double* dst, int32_t n)
{
    for (int32_t i = 0; i < n; i += 4)
        _mm256_storeu_pd(dst + i, _mm256_cvtps_pd(_mm_loadu_ps(src + i)));
}
inline void WidenAvx2(const double* src, double* dst, int32_t n)
{
    for (int32_t i = 0; i < n; i += 4)
        _mm256_storeu_pd(dst + i, _mm256_loadu_pd(src + i));
}
inline void NarrowAvx2(const double* src, float* dst, int32_t n)
{
    for (int32_t i = 0; i < n; i += 4)
        _mm_storeu_ps(dst + i, _mm256_cvtpd_ps(_mm256_loadu_pd(src + i)));
}
inline void NarrowAvx2(const double* src, double* dst, int32_t n)
{
    for (int32_t i = 0; i < n; i += 4)
        _mm256_storeu_pd(dst + i, _mm256_loadu_pd(src + i));
}

// n: a multiple of 4. Chunks of at most 256 samples in a stack buffer, filtered in place: fused pairs two at a
// time block by block (their recursions overlap; more pairs at once spill registers and run slower), plain
// sections one at a time (one recursion already keeps the shuffle unit busy). A pair without a prepared record
// runs as its two sections.
template <typename T, typename Access>
void RunCascadeChunksAvx2(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool pairs)
{
    constexpr int32_t kPairsAtOnce = 2;
    alignas(32) double work[kCascadeChunkAvx2];
    alignas(32) double scratch[48];
    for (int32_t pos = 0; pos < n; pos += kCascadeChunkAvx2)
    {
        const int32_t len = n - pos < kCascadeChunkAvx2 ? n - pos : kCascadeChunkAvx2;
        WidenAvx2(src + pos, work, len);
        int32_t k = 0;
        while (k < sectionCount)
        {
            if (pairs && k + 1 < sectionCount)
            {
                FusedBlocksAvx2 fused[kPairsAtOnce];
                int32_t g = 0;
                for (; g < kPairsAtOnce && k + 2 * g + 1 < sectionCount; ++g)
                {
                    ZSharedKernelState* pair =
                        PreparedPairAvx2(access.Section(k + 2 * g), access.Section(k + 2 * g + 1));
                    if (pair == nullptr)
                        break;
                    double h[8];
                    GatherPairAvx2(access.State(k + 2 * g), access.State(k + 2 * g + 1), h);
                    fused[g].Start(ZKernelsAVX2::table::PairLookAhead(pair, scratch), h);
                }
                if (g > 0)
                {
                    RunStagesAvx2(fused, g, work, len);
                    for (int32_t f = 0; f < g; ++f, k += 2)
                    {
                        double h[8];
                        fused[f].Save(h);
                        ScatterPairAvx2(h, access.State(k), access.State(k + 1));
                    }
                    continue;
                }
                // An unprepared pair: its first section here, the second below.
                SectionBlocksAvx2 first(access.Section(k), access.State(k));
                RunStagesAvx2(&first, 1, work, len);
                first.Save(access.State(k));
                ++k;
            }
            SectionBlocksAvx2 section(access.Section(k), access.State(k));
            RunStagesAvx2(&section, 1, work, len);
            section.Save(access.State(k));
            ++k;
        }
        NarrowAvx2(work, dst + pos, len);
    }
}

inline void SingleSectionAvx2(const ZFilterCoefficients& c, ZFilterSectionState& s, const float* src, float* dst,
                              int32_t n)
{
    ZKernelsAVX2::Biquad(&c, &s, src, dst, n);
}
inline void SingleSectionAvx2(const ZFilterCoefficients& c, ZFilterSectionState& s, const double* src, double* dst,
                              int32_t n)
{
    RunSectionAvx2(c, s, src, dst, n, 8);
}

// At most 7 samples: passes of up to four sections, each sample through all of a pass's sections; the first
// pass reads src, the others filter dst in place. Fused pairs here are not limited.
template <typename T, typename Access>
void RunCascadeRemainderAvx2(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool pairs)
{
    for (int32_t first = 0; first < sectionCount; first += 4)
    {
        const T* in = first == 0 ? src : dst;
        const int32_t count = sectionCount - first < 4 ? sectionCount - first : 4;
        if (count == 1)
        {
            SingleSectionAvx2(access.Section(first), access.State(first), in, dst, n);
            continue;
        }
        // Stages in section order; a fused pair stands for two sections.
        ZSharedKernelState* fused[2] = {};
        double history[2][8];
        ZFilterSectionState states[4];
        int32_t stageSection[4];
        bool isFused[4];
        int32_t stages = 0;
        for (int32_t j = 0; j < count;)
        {
            ZSharedKernelState* pair = pairs && j + 1 < count
                                           ? PreparedPairAvx2(access.Section(first + j), access.Section(first + j + 1))
                                           : nullptr;
            if (pair != nullptr)
            {
                fused[j / 2] = pair;
                GatherPairAvx2(access.State(first + j), access.State(first + j + 1), history[j / 2]);
                stageSection[stages] = j;
                isFused[stages++] = true;
                j += 2;
            }
            else
            {
                const int32_t width = pairs && j + 1 < count ? 2 : 1;  // an unprepared pair: its two sections
                for (int32_t w = 0; w < width; ++w, ++j)
                {
                    states[j] = access.State(first + j);
                    stageSection[stages] = j;
                    isFused[stages++] = false;
                }
            }
        }
        for (int32_t i = 0; i < n; ++i)
        {
            double v = static_cast<double>(in[i]);
            for (int32_t g = 0; g < stages; ++g)
            {
                const int32_t j = stageSection[g];
                v = isFused[g] ? FusedSampleAvx2(*fused[j / 2], history[j / 2], v, false)
                               : SectionSampleAvx2(access.Section(first + j), states[j], v);
            }
            dst[i] = static_cast<T>(v);
        }
        for (int32_t g = 0; g < stages; ++g)
        {
            const int32_t j = stageSection[g];
            if (isFused[g])
                ScatterPairAvx2(history[j / 2], access.State(first + j), access.State(first + j + 1));
            else
                access.State(first + j) = states[j];
        }
    }
}

template <typename T, typename Access>
void RunCascadeAvx2(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool allowPairs)
{
    if (n <= 0)
        return;
    if (sectionCount <= 0)
    {
        if (src != dst)
            for (int32_t i = 0; i < n; ++i)
                dst[i] = src[i];
        return;
    }
    const bool pairs = allowPairs && access.Section(0).pairing != 0;
    int32_t done = 0;
    if (n >= 8)
    {
        done = n & ~3;
        RunCascadeChunksAvx2(access, sectionCount, src, dst, done, pairs);
    }
    if (done < n)
        RunCascadeRemainderAvx2(access, sectionCount, src + done, dst + done, n - done, pairs);
}
}

namespace ZKernelsAVX2
{
void BiquadPairDouble(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src, double* dst,
                      int32_t n)
{
    RunSectionAvx2(*section, *state, src, dst, n, 8);
}

void BiquadPairDoubleAlias(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src,
                           double* dst, int32_t n)
{
    RunSectionAvx2(*section, *state, src, dst, n, 4);
}

double OnePole(float* dst, const float* src, int32_t n, double inputGain, double feedback, double start)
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
            const __m256d inputsLast = BroadcastLane<3>(v);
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

void BiquadInPlaceDouble(ZSharedKernelState* pair, double* history, double* buffer, int32_t n)
{
    RunFusedAvx2(*pair, history, buffer, n);
}

void BiquadCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount, const float* src,
                   float* dst, int32_t n, bool allowPairs)
{
    RunCascadeAvx2(CascadeArrayAvx2{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount,
                        const float* src, float* dst, int32_t n, bool allowPairs)
{
    RunCascadeAvx2(CascadePointersAvx2{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeDouble(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                         const double* src, double* dst, int32_t n, bool allowPairs)
{
    RunCascadeAvx2(CascadeArrayAvx2{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMultiDouble(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                              int32_t sectionCount, const double* src, double* dst, int32_t n, bool allowPairs)
{
    RunCascadeAvx2(CascadePointersAvx2{sections, states}, sectionCount, src, dst, n, allowPairs);
}
}
