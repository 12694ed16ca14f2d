// The 512-bit build of the recursive filters. Eight doubles per vector: the one-pole recursion, the double sections
// and the fused fourth-order pairs give eight outputs per step (the recursion waits on the same few fused steps
// per step as the 256-bit build's four), and the cascades run up to sixteen stages side by side in the lanes. The
// soft-clipping section is one recursion through a saturation and stays sample by sample; the set-up kernels (the
// pair product and the pair's look-ahead table) give the 256-bit build's values. Compiled for AVX-512
// (library/CMakeLists.txt); reached only through the table on processors of level 9.
// All filter arithmetic is double precision with the products fused into the sums; every section output is
// limited to [-100000, +100000] (the one-pole recursion has no limit).

#include "library/kernels/avx512/ZFilterKernelsAvx512.h"
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/avx512/ZAvx512Support.h"
#include "library/kernels/avx512/ZKernelsAvx512.h"
// The scalar steps are the 256-bit build's, compiled here again.
#include "library/kernels/avx2/ZAvx2SectionSteps.h"

#include <immintrin.h>

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace ZKernelsAVX512
{
using namespace support;
using namespace ZSectionSteps;

namespace
{

inline __m512d LimitLanesAvx512(__m512d y)
{
    return _mm512_max_pd(_mm512_min_pd(y, _mm512_set1_pd(kFilterLimit)), _mm512_set1_pd(-kFilterLimit));
}

template <int Lane>
inline __m512d BroadcastLaneAvx512(__m512d v)
{
    return _mm512_permutexvar_pd(_mm512_set1_epi64(Lane), v);
}

inline double FilterLaneAvx512(__m512d v, int lane)
{
    alignas(64) double d[8];
    _mm512_store_pd(d, v);
    return d[lane];
}

// Eight outputs of a section per step. With h the all-pole response (h0 = 1, h1 = a1, hk = a1*h(k-1) + a2*h(k-2),
// each product rounded), lane k of the rows is: h(k-j) for the feed-forward value u(n+j) (0 for k < j), a2*hk for
// y(n-2), h(k+1) for y(n-1). A step forms u = b0*x + b1*x(-1) + b2*x(-2) (fused in that order), then per lane
// U0*u0 + ... + U7*u7 + Y2*y2 + Y1*y1 fused in that order, then limited; the later lanes of a step follow the
// unlimited recursion. The record is read-only to the kernels (its four-lane cache is not written).
struct SectionBlocksAvx512
{
    __m512d rowY2, rowY1, rowU[8];
    __m512d b0, b1, b2;
    __m512d previousX;  // lanes 6 and 7: x2, x1
    __m512d y2, y1;  // broadcast

    SectionBlocksAvx512(const ZFilterCoefficients& c, const ZFilterSectionState& s)
    {
        const double a1 = c.a1, a2 = c.a2;
        double h[9];
        SectionImpulse(a1, a2, h, 9);
        alignas(64) double lanes[8];
        for (int k = 0; k < 8; ++k)
            lanes[k] = a2 * h[k];
        rowY2 = _mm512_load_pd(lanes);
        rowY1 = _mm512_loadu_pd(h + 1);
        for (int j = 0; j < 8; ++j)
        {
            for (int k = 0; k < 8; ++k)
                lanes[k] = k >= j ? h[k - j] : 0.0;
            rowU[j] = _mm512_load_pd(lanes);
        }
        b0 = _mm512_set1_pd(c.b0);
        b1 = _mm512_set1_pd(c.b1);
        b2 = _mm512_set1_pd(c.b2);
        previousX = _mm512_setr_pd(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, s.x2, s.x1);
        y2 = _mm512_set1_pd(s.y2);
        y1 = _mm512_set1_pd(s.y1);
    }

    // x: the step's eight inputs; returns its eight limited outputs.
    __m512d Step(__m512d x)
    {
        // Lanes 8 on of the index pick from x: x[k-1] and x[k-2], the first ones from the previous step.
        const __m512d before1 = _mm512_permutex2var_pd(previousX, _mm512_setr_epi64(7, 8, 9, 10, 11, 12, 13, 14), x);
        const __m512d before2 = _mm512_permutex2var_pd(previousX, _mm512_setr_epi64(6, 7, 8, 9, 10, 11, 12, 13), x);
        __m512d u = _mm512_mul_pd(b0, x);
        u = _mm512_fmadd_pd(b1, before1, u);
        u = _mm512_fmadd_pd(b2, before2, u);
        // u goes through memory: broadcasts from memory leave the shuffle unit to the recursion.
        alignas(64) double us[8];
        _mm512_store_pd(us, u);
        __m512d y = _mm512_mul_pd(rowU[0], _mm512_set1_pd(us[0]));
        for (int j = 1; j < 8; ++j)
            y = _mm512_fmadd_pd(rowU[j], _mm512_set1_pd(us[j]), y);
        y = _mm512_fmadd_pd(rowY2, y2, y);
        y = LimitLanesAvx512(_mm512_fmadd_pd(rowY1, y1, y));
        previousX = x;
        y2 = BroadcastLaneAvx512<6>(y);
        y1 = BroadcastLaneAvx512<7>(y);
        return y;
    }

    void Save(ZFilterSectionState& s) const
    {
        s.x2 = FilterLaneAvx512(previousX, 6);
        s.x1 = FilterLaneAvx512(previousX, 7);
        s.y2 = _mm_cvtsd_f64(_mm512_castpd512_pd128(y2));
        s.y1 = _mm_cvtsd_f64(_mm512_castpd512_pd128(y1));
    }
};

// From eight samples on, steps of eight; the last n mod 8 samples go through one more step on a copy padded with
// zeros, of which the first n mod 8 lanes are kept (a lane does not depend on the later ones' inputs), and the state
// is taken from those lanes. Fewer than eight samples run per-sample steps. The inputs before each step are carried
// in registers, so dst may be src.
void RunSectionAvx512(const ZFilterCoefficients& c, ZFilterSectionState& state, const double* src, double* dst,
                      int32_t n)
{
    if (n <= 0)
        return;
    ZFilterSectionState s = state;
    int32_t i = 0;
    if (n >= 8)
    {
        SectionBlocksAvx512 blocks(c, s);
        for (; i + 8 <= n; i += 8)
            _mm512_storeu_pd(dst + i, blocks.Step(_mm512_loadu_pd(src + i)));
        blocks.Save(s);
        const int32_t rest = n - i;
        if (rest > 0)
        {
            // x and y from two samples before the piece on.
            alignas(64) double xs[10] = {s.x2, s.x1};
            alignas(64) double ys[10] = {s.y2, s.y1};
            for (int32_t k = 0; k < rest; ++k)
                xs[2 + k] = src[i + k];
            _mm512_storeu_pd(ys + 2, blocks.Step(_mm512_loadu_pd(xs + 2)));
            for (int32_t k = 0; k < rest; ++k)
                dst[i + k] = ys[2 + k];
            s = {ys[rest + 1], xs[rest + 1], ys[rest], xs[rest]};
        }
        state = s;
        return;
    }
    for (; i < n; ++i)
        dst[i] = SectionSample(c, s, src[i]);
    state = s;
}

// The rows of a fused pair for eight outputs per step (rows of eight, 16 of them), as the four-lane table of
// FusedSectionTable forms its rows, in vectors in the same order: the shifted responses g(i - s) are loads from g
// behind eight zeros.
void FusedRowsEightAvx512(const ZSharedKernelState& pair, double* t)
{
    const double b[20] = {pair.b0, pair.b1, pair.b2, pair.b3, pair.b4};
    const double a[20] = {0.0, pair.a1, pair.a2, pair.a3, pair.a4};
    alignas(64) double behindZeros[16] = {};
    double* g = behindZeros + 8;
    PairResponse(a, g, 8);
    __m512d shifted[8];
    for (int s = 0; s < 8; ++s)
        shifted[s] = _mm512_loadu_pd(g - s);
    for (int p = 1; p <= 4; ++p)
    {
        __m512d fromInput = _mm512_setzero_pd(), fromOutput = _mm512_setzero_pd();
        for (int m = 0; m < 8; ++m)
        {
            fromInput = _mm512_fmadd_pd(shifted[m], _mm512_set1_pd(b[m + p]), fromInput);
            fromOutput = _mm512_fmadd_pd(shifted[m], _mm512_set1_pd(a[m + p]), fromOutput);
        }
        _mm512_storeu_pd(t + (p - 1) * 8, fromInput);
        _mm512_storeu_pd(t + (12 + p - 1) * 8, fromOutput);
    }
    for (int j = 0; j < 8; ++j)
    {
        __m512d fromBlock = _mm512_setzero_pd();
        for (int d = 0; j + d < 8; ++d)
            fromBlock = _mm512_fmadd_pd(_mm512_set1_pd(b[d]), shifted[j + d], fromBlock);
        _mm512_storeu_pd(t + (4 + j) * 8, fromBlock);
    }
}

// Eight outputs of a fused pair per step: the block's inputs x[n] to x[n+7], then x1 to x4, then y1 to y4, each
// times its row, fused in that order, then limited.
struct FusedBlocksAvx512
{
    __m512d rowHistoryX[4], rowBlock[8], rowHistoryY[4];
    // Lane 7 holds x[n-1] (y[n-1]), lane 4 x[n-4] (y[n-4]).
    __m512d previousX, previousY;

    // h: x1, x2, x3, x4, y1, y2, y3, y4.
    void Start(const ZSharedKernelState& pair, const double* h)
    {
        alignas(64) double t[16 * 8];
        FusedRowsEightAvx512(pair, t);
        for (int r = 0; r < 4; ++r)
        {
            rowHistoryX[r] = _mm512_load_pd(t + 8 * r);
            rowHistoryY[r] = _mm512_load_pd(t + 8 * (12 + r));
        }
        for (int r = 0; r < 8; ++r)
            rowBlock[r] = _mm512_load_pd(t + 8 * (4 + r));
        previousX = _mm512_setr_pd(0.0, 0.0, 0.0, 0.0, h[3], h[2], h[1], h[0]);
        previousY = _mm512_setr_pd(0.0, 0.0, 0.0, 0.0, h[7], h[6], h[5], h[4]);
    }

    // x: the step's inputs, also in memory at in (read before the outputs are stored).
    __m512d Step(__m512d x, const double* in)
    {
        __m512d y = _mm512_mul_pd(rowBlock[0], _mm512_set1_pd(in[0]));
        for (int j = 1; j < 8; ++j)
            y = _mm512_fmadd_pd(rowBlock[j], _mm512_set1_pd(in[j]), y);
        y = _mm512_fmadd_pd(rowHistoryX[0], BroadcastLaneAvx512<7>(previousX), y);
        y = _mm512_fmadd_pd(rowHistoryX[1], BroadcastLaneAvx512<6>(previousX), y);
        y = _mm512_fmadd_pd(rowHistoryX[2], BroadcastLaneAvx512<5>(previousX), y);
        y = _mm512_fmadd_pd(rowHistoryX[3], BroadcastLaneAvx512<4>(previousX), y);
        y = _mm512_fmadd_pd(rowHistoryY[0], BroadcastLaneAvx512<7>(previousY), y);
        y = _mm512_fmadd_pd(rowHistoryY[1], BroadcastLaneAvx512<6>(previousY), y);
        y = _mm512_fmadd_pd(rowHistoryY[2], BroadcastLaneAvx512<5>(previousY), y);
        y = LimitLanesAvx512(_mm512_fmadd_pd(rowHistoryY[3], BroadcastLaneAvx512<4>(previousY), y));
        previousX = x;
        previousY = y;
        return y;
    }

    void Save(double* h) const
    {
        for (int k = 0; k < 4; ++k)
        {
            h[k] = FilterLaneAvx512(previousX, 7 - k);
            h[4 + k] = FilterLaneAvx512(previousY, 7 - k);
        }
    }
};

// Fused pair in place: from eight samples on, steps of eight, the last n mod 8 samples through one more step on a
// copy padded with zeros (its first n mod 8 lanes kept, the history taken from them); fewer than eight samples by
// limited per-sample steps. The pair's look-ahead table is brought up to date as the 256-bit build does it (under
// the pair's lock, never waiting), so that the record reads the same after either build; the steps form their
// eight-lane rows themselves.
void RunFusedAvx512(ZSharedKernelState& pair, double* h, double* data, int32_t n)
{
    if (n <= 0)
        return;
    alignas(32) double scratch[48];
    ZKernelsAVX2::table::PairLookAhead(&pair, scratch);
    if (n < 8)
    {
        for (int32_t i = 0; i < n; ++i)
            data[i] = FusedSample(pair, h, data[i]);
        return;
    }
    FusedBlocksAvx512 blocks;
    blocks.Start(pair, h);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm512_storeu_pd(data + i, blocks.Step(_mm512_loadu_pd(data + i), data + i));
    blocks.Save(h);
    const int32_t rest = n - i;
    if (rest > 0)
    {
        // Oldest first: x4, x3, x2, x1, then the piece (y likewise).
        alignas(64) double xs[12] = {h[3], h[2], h[1], h[0]};
        alignas(64) double ys[12] = {h[7], h[6], h[5], h[4]};
        for (int32_t k = 0; k < rest; ++k)
            xs[4 + k] = data[i + k];
        _mm512_storeu_pd(ys + 4, blocks.Step(_mm512_loadu_pd(xs + 4), xs + 4));
        for (int32_t k = 0; k < rest; ++k)
            data[i + k] = ys[4 + k];
        for (int32_t k = 0; k < 4; ++k)
        {
            h[k] = xs[rest + 3 - k];
            h[4 + k] = ys[rest + 3 - k];
        }
    }
}

// The cascades: the 256-bit build's wavefront (every sample of every stage by one fixed step, so that output does
// not depend on where a caller's blocks end; consecutive stages in consecutive lanes, lane s computing its sample
// t - 4s from what lane s - 1 gave four steps before) in eight lanes per register, two registers to a pass: sixteen
// sections, or eight stages where pairs are fused. The step, per lane: (b4*x4 + b3*x3 +) b2*x2 + b1*x1 + b0*x
// (+ c4*y4 + c3*y3) + c2*y2 + c1*y1 in that order, each product fused into the sum, then limited. A stage gives the
// same value in any lane and any pass, so the outputs are the 256-bit build's. A cascade whose stages fit in four
// lanes runs the 256-bit kernel itself: one register of four carries it at the same cost per step.
constexpr int32_t kCascadeLanesAvx512 = 16;
constexpr int32_t kCascadeChunkAvx512 = 512;
constexpr int32_t kCascadeSkewAvx512 = 4;

struct alignas(64) CascadeLanesAvx512
{
    // Per lane; unused lanes stay zero.
    double b0[kCascadeLanesAvx512], b1[kCascadeLanesAvx512], b2[kCascadeLanesAvx512], b3[kCascadeLanesAvx512],
        b4[kCascadeLanesAvx512];
    double c1[kCascadeLanesAvx512], c2[kCascadeLanesAvx512], c3[kCascadeLanesAvx512], c4[kCascadeLanesAvx512];
    double x1[kCascadeLanesAvx512], x2[kCascadeLanesAvx512], x3[kCascadeLanesAvx512], x4[kCascadeLanesAvx512];
    double y1[kCascadeLanesAvx512], y2[kCascadeLanesAvx512], y3[kCascadeLanesAvx512], y4[kCascadeLanesAvx512];
    uint64_t fourth[kCascadeLanesAvx512];  // all bits set in the lanes of fused pairs
    int32_t first[kCascadeLanesAvx512];  // the lane's (first) section
    int32_t count = 0;  // lanes in use, 1 to 16
    bool anyFused = false;
};

// The wavefront over n samples through Groups registers of eight lanes (lanes.count above 8 * (Groups - 1)); with
// Fourth the lanes carry the third and fourth terms. out may be in: the last lane writes sample t - 4 * (count - 1)
// after lane 0 has read sample t.
template <int Groups, bool Fourth>
void RunCascadeLanesAvx512(CascadeLanesAvx512& lanes, const double* in, double* out, int32_t n)
{
    const int32_t count = lanes.count;
    __m512d b0[Groups], b1[Groups], b2[Groups], b3[Groups], b4[Groups], c1[Groups], c2[Groups], c3[Groups], c4[Groups];
    __m512d x1[Groups], x2[Groups], x3[Groups], x4[Groups], y1[Groups], y2[Groups], y3[Groups], y4[Groups];
    // The outputs of the last four steps, also of lanes outside their samples: what the next lane reads at the
    // wavefront's start and end, where a lane's history stands still.
    __m512d d1[Groups], d2[Groups], d3[Groups], d4[Groups];
    __m512d fourth[Groups], laneStart[Groups];
    __mmask8 inUse[Groups];
    for (int g = 0; g < Groups; ++g)
    {
        const int o = 8 * g;
        b0[g] = _mm512_load_pd(lanes.b0 + o), b1[g] = _mm512_load_pd(lanes.b1 + o),
        b2[g] = _mm512_load_pd(lanes.b2 + o);
        c1[g] = _mm512_load_pd(lanes.c1 + o), c2[g] = _mm512_load_pd(lanes.c2 + o);
        b3[g] = _mm512_load_pd(lanes.b3 + o), b4[g] = _mm512_load_pd(lanes.b4 + o);
        c3[g] = _mm512_load_pd(lanes.c3 + o), c4[g] = _mm512_load_pd(lanes.c4 + o);
        x1[g] = _mm512_load_pd(lanes.x1 + o), x2[g] = _mm512_load_pd(lanes.x2 + o);
        x3[g] = _mm512_load_pd(lanes.x3 + o), x4[g] = _mm512_load_pd(lanes.x4 + o);
        y1[g] = _mm512_load_pd(lanes.y1 + o), y2[g] = _mm512_load_pd(lanes.y2 + o);
        y3[g] = _mm512_load_pd(lanes.y3 + o), y4[g] = _mm512_load_pd(lanes.y4 + o);
        d1[g] = d2[g] = d3[g] = d4[g] = _mm512_setzero_pd();
        fourth[g] = _mm512_castsi512_pd(_mm512_load_si512(lanes.fourth + o));
        const double k = kCascadeSkewAvx512;
        laneStart[g] = _mm512_setr_pd(k * o, k * (o + 1), k * (o + 2), k * (o + 3), k * (o + 4), k * (o + 5),
                                      k * (o + 6), k * (o + 7));
        const int used = count - o < 0 ? 0 : count - o > 8 ? 8 : count - o;
        inUse[g] = __mmask8((1u << used) - 1u);
    }
    // The last stage's lane, moved to lane 0 for its store.
    const __m512i pickLast = _mm512_set1_epi64((count - 1) % 8);
    const __m512i rotateUp = _mm512_setr_epi64(7, 0, 1, 2, 3, 4, 5, 6);
    const __m512d sampleCount = _mm512_set1_pd(n);
    const int32_t lag = kCascadeSkewAvx512 * (count - 1);

    // One step; masked, a lane outside its samples (the wavefront's start and end) keeps its history.
    const auto step = [&](int32_t t, auto maskedTag)
    {
        constexpr bool masked = decltype(maskedTag)::value;
        __m512d input[Groups];
        __m512d previous = _mm512_set1_pd(t < n ? in[t] : 0.0);
        for (int g = 0; g < Groups; ++g)
        {
            // Lane k takes lane k - 1's output of four steps before; lane 0 the previous group's lane 7.
            const __m512d rotated = _mm512_permutexvar_pd(rotateUp, masked ? d4[g] : y4[g]);
            input[g] = _mm512_mask_blend_pd(__mmask8(0x01), rotated, previous);
            previous = rotated;
        }
        for (int g = 0; g < Groups; ++g)
        {
            // The inputs' terms first, then the feedback from the oldest output to the newest, so that only the
            // last fused step waits on the previous output.
            __m512d sum;
            if constexpr (Fourth)
            {
                sum = _mm512_mul_pd(b4[g], x4[g]);
                sum = _mm512_fmadd_pd(b3[g], x3[g], sum);
                sum = _mm512_fmadd_pd(b2[g], x2[g], sum);
            }
            else
                sum = _mm512_mul_pd(b2[g], x2[g]);
            sum = _mm512_fmadd_pd(b1[g], x1[g], sum);
            sum = _mm512_fmadd_pd(b0[g], input[g], sum);
            if constexpr (Fourth)
            {
                // A section's lane adds zeros here (its older outputs masked, so that their signs cannot matter).
                sum = _mm512_fmadd_pd(c4[g], _mm512_and_pd(y4[g], fourth[g]), sum);
                sum = _mm512_fmadd_pd(c3[g], _mm512_and_pd(y3[g], fourth[g]), sum);
            }
            sum = _mm512_fmadd_pd(c2[g], y2[g], sum);
            const __m512d y = LimitLanesAvx512(_mm512_fmadd_pd(c1[g], y1[g], sum));
            if constexpr (!masked)
            {
                if constexpr (Fourth)
                {
                    x4[g] = x3[g];
                    x3[g] = _mm512_and_pd(x2[g], fourth[g]);
                }
                x2[g] = x1[g], x1[g] = input[g];
                y4[g] = y3[g], y3[g] = y2[g], y2[g] = y1[g], y1[g] = y;
                continue;
            }
            d4[g] = d3[g], d3[g] = d2[g], d2[g] = d1[g], d1[g] = y;
            const __m512d behind = _mm512_sub_pd(_mm512_set1_pd(t), laneStart[g]);  // the lane's sample
            const __mmask8 active = _mm512_cmp_pd_mask(behind, _mm512_setzero_pd(), _CMP_GE_OQ) &
                                    _mm512_cmp_pd_mask(behind, sampleCount, _CMP_LT_OQ) & inUse[g];
            if constexpr (Fourth)
            {
                x4[g] = _mm512_mask_blend_pd(active, x4[g], x3[g]);
                x3[g] = _mm512_mask_blend_pd(active, x3[g], _mm512_and_pd(x2[g], fourth[g]));
            }
            x2[g] = _mm512_mask_blend_pd(active, x2[g], x1[g]), x1[g] = _mm512_mask_blend_pd(active, x1[g], input[g]);
            y4[g] = _mm512_mask_blend_pd(active, y4[g], y3[g]), y3[g] = _mm512_mask_blend_pd(active, y3[g], y2[g]);
            y2[g] = _mm512_mask_blend_pd(active, y2[g], y1[g]), y1[g] = _mm512_mask_blend_pd(active, y1[g], y);
        }
        if (t >= lag)
        {
            const __m512d moved = _mm512_permutexvar_pd(pickLast, y1[Groups - 1]);
            _mm_store_sd(out + (t - lag), _mm512_castpd512_pd128(moved));
        }
    };

    const int32_t steps = n + lag;
    int32_t t = 0;
    for (; t < steps && t < lag; ++t)
        step(t, std::true_type{});
    if (t < n)
    {
        for (; t < n; ++t)
            step(t, std::false_type{});
        // Every lane ran every step: its history is its last four outputs.
        for (int g = 0; g < Groups; ++g)
            d1[g] = y1[g], d2[g] = y2[g], d3[g] = y3[g], d4[g] = y4[g];
    }
    for (; t < steps; ++t)
        step(t, std::true_type{});

    for (int g = 0; g < Groups; ++g)
    {
        const int o = 8 * g;
        _mm512_store_pd(lanes.x1 + o, x1[g]), _mm512_store_pd(lanes.x2 + o, x2[g]);
        _mm512_store_pd(lanes.y1 + o, y1[g]), _mm512_store_pd(lanes.y2 + o, y2[g]);
        _mm512_store_pd(lanes.x3 + o, x3[g]), _mm512_store_pd(lanes.x4 + o, x4[g]);
        _mm512_store_pd(lanes.y3 + o, y3[g]), _mm512_store_pd(lanes.y4 + o, y4[g]);
    }
}

inline void RunCascadeLanesAvx512(CascadeLanesAvx512& lanes, const double* in, double* out, int32_t n)
{
    if (lanes.count <= 8)
        lanes.anyFused ? RunCascadeLanesAvx512<1, true>(lanes, in, out, n)
                       : RunCascadeLanesAvx512<1, false>(lanes, in, out, n);
    else
        lanes.anyFused ? RunCascadeLanesAvx512<2, true>(lanes, in, out, n)
                       : RunCascadeLanesAvx512<2, false>(lanes, in, out, n);
}

// Stages in passes of up to sixteen lanes over the data, in place from the second pass on.
template <typename Access>
void RunCascadePassesAvx512(const Access& access, int32_t sectionCount, bool pairs, const double* in, double* out,
                            int32_t n)
{
    CascadeLanesAvx512 lanes;
    for (int32_t k = 0; k < sectionCount; in = out)
    {
        k = LoadCascadeLanes(access, k, sectionCount, pairs, lanes);
        RunCascadeLanesAvx512(lanes, in, out, n);
        SaveCascadeLanes(access, lanes);
    }
}

template <typename Access>
void RunCascadeAvx512(const Access& access, int32_t sectionCount, const double* src, double* dst, int32_t n, bool pairs)
{
    RunCascadePassesAvx512(access, sectionCount, pairs, src, dst, n);
}

// Floats in pieces widened into a stack buffer, sixteen at a time.
template <typename Access>
void RunCascadeAvx512(const Access& access, int32_t sectionCount, const float* src, float* dst, int32_t n, bool pairs)
{
    alignas(64) double work[kCascadeChunkAvx512];
    for (int32_t pos = 0; pos < n; pos += kCascadeChunkAvx512)
    {
        const int32_t len = n - pos < kCascadeChunkAvx512 ? n - pos : kCascadeChunkAvx512;
        int32_t i = 0;
        for (; i + 8 <= len; i += 8)
            _mm512_store_pd(work + i, Widen(_mm256_loadu_ps(src + pos + i)));
        for (; i < len; ++i)
            work[i] = static_cast<double>(src[pos + i]);
        RunCascadePassesAvx512(access, sectionCount, pairs, work, work, len);
        for (i = 0; i + 8 <= len; i += 8)
            _mm256_storeu_ps(dst + pos + i, Narrow(_mm512_load_pd(work + i)));
        for (; i < len; ++i)
            dst[pos + i] = static_cast<float>(work[i]);
    }
}

// Whether the 256-bit kernel carries the cascade at the same cost: all its stages fit in one register of four.
inline bool CascadeFitsFourLanesAvx512(int32_t sectionCount, bool pairs)
{
    return (pairs ? sectionCount / 2 + sectionCount % 2 : sectionCount) <= 4;
}

template <typename T, typename Access>
void RunCascadeEntryAvx512(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool allowPairs)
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
    RunCascadeAvx512(access, sectionCount, src, dst, n, allowPairs && access.Section(0).pairing != 0);
}
}

void BiquadPairDouble(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src, double* dst,
                      int32_t n)
{
    RunSectionAvx512(*section, *state, src, dst, n);
}

void BiquadPairDoubleAlias(const ZFilterCoefficients* section, ZFilterSectionState* state, const double* src,
                           double* dst, int32_t n)
{
    RunSectionAvx512(*section, *state, src, dst, n);
}

double OnePole(float* dst, const float* src, int32_t n, double inputGain, double feedback, double start)
{
    return OnePoleRecursion(dst, src, n, inputGain, feedback, start);
}

void BiquadInPlaceDouble(ZSharedKernelState* pair, double* history, double* buffer, int32_t n)
{
    RunFusedAvx512(*pair, history, buffer, n);
}

// One recursion through the saturation: nothing to put side by side, so the 256-bit build's own code. Compiled
// here, the compiler kept the polynomial's constants in the upper registers and put two more register copies on
// the recursion's path (0.94x the 256-bit build).
void BiquadSoftClip(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst,
                    int32_t n, double amount)
{
    ZKernelsAVX2::BiquadSoftClip(section, state, src, dst, n, amount);
}

// The product of the two sections' polynomials, each product fused into its sum (the 256-bit build's values).
void MultiplySections(ZSharedKernelState* pair, const ZFilterCoefficients* first, const ZFilterCoefficients* second)
{
    MultiplySectionRecords(*pair, *first, *second);
}

// The section's and the pair's four-lane look-ahead tables: the 256-bit build's rows and values, in its vectors of
// four (wider ones only cost here).
void ResetSectionState(ZFilterCoefficients* section) { SectionLookAheadTable(section); }

void DesignSectionCoefficients(ZSharedKernelState* pair) { FusedSectionTable(pair); }

void BiquadCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount, const float* src,
                   float* dst, int32_t n, bool allowPairs)
{
    if (sectionCount > 0 && CascadeFitsFourLanesAvx512(sectionCount, allowPairs && sections[0].pairing != 0))
        return ZKernelsAVX2::BiquadCascade(sections, states, sectionCount, src, dst, n, allowPairs);
    RunCascadeEntryAvx512(CascadeArray{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount,
                        const float* src, float* dst, int32_t n, bool allowPairs)
{
    if (sectionCount > 0 && CascadeFitsFourLanesAvx512(sectionCount, allowPairs && sections[0]->pairing != 0))
        return ZKernelsAVX2::BiquadCascadeMulti(sections, states, sectionCount, src, dst, n, allowPairs);
    RunCascadeEntryAvx512(CascadePointers{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeDouble(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                         const double* src, double* dst, int32_t n, bool allowPairs)
{
    if (sectionCount > 0 && CascadeFitsFourLanesAvx512(sectionCount, allowPairs && sections[0].pairing != 0))
        return ZKernelsAVX2::BiquadCascadeDouble(sections, states, sectionCount, src, dst, n, allowPairs);
    RunCascadeEntryAvx512(CascadeArray{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMultiDouble(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                              int32_t sectionCount, const double* src, double* dst, int32_t n, bool allowPairs)
{
    if (sectionCount > 0 && CascadeFitsFourLanesAvx512(sectionCount, allowPairs && sections[0]->pairing != 0))
        return ZKernelsAVX2::BiquadCascadeMultiDouble(sections, states, sectionCount, src, dst, n, allowPairs);
    RunCascadeEntryAvx512(CascadePointers{sections, states}, sectionCount, src, dst, n, allowPairs);
}
}
