// The 256-bit build of the recursive filters: the one-pole recursion four samples per step, second-order sections
// and fused fourth-order pairs four outputs per step through their block matrices, and the cascades, whose stages
// run side by side in the lanes.
// All filter arithmetic is double precision with the products fused into the sums; every section output is
// limited to [-100000, +100000] (the one-pole recursion has no limit).

#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/avx2/ZAvx2SectionSteps.h"
#include "library/kernels/avx2/ZKernelsAvx2.h"

#include <immintrin.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace
{
using namespace ZSectionSteps;

// Floats of a cascade longer than one pass widen into a stack buffer of this many doubles: a 512-frame block in one
// pass, since every pass pays the wavefront's start and end.
constexpr int32_t kCascadeChunkAvx2 = 512;

inline __m256d LimitLanesAvx2(__m256d y)
{
    return _mm256_max_pd(_mm256_min_pd(y, _mm256_set1_pd(kFilterLimit)), _mm256_set1_pd(-kFilterLimit));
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
        SectionImpulse(a1, a2, h, 5);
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
        dst[i] = SectionSample(c, s, src[i]);
    state = s;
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
        data[i] = FusedSample(pair, h, data[i]);
}

// The cascades give every sample of every stage (a section, or a fused pair) by one fixed step, whatever the call's
// length, so that output does not depend on where a caller's blocks end. Consecutive stages sit in consecutive
// lanes and run as a wavefront: at step t lane s computes its sample t - 4s from the output that lane s - 1 gave at
// step t - 4, so that passing values between lanes stays off the recursion's path. The step, per lane:
// (b4*x4 + b3*x3 +) b2*x2 + b1*x1 + b0*x (+ c4*y4 + c3*y3) + c2*y2 + c1*y1 in that order, each product fused into
// the sum, then limited like every section output. A section is a lane whose third and fourth terms are zero. Fused
// pairs run four lanes to a pass (their eight terms fill the registers), sections eight.
constexpr int32_t kCascadeLanesAvx2 = 8;

struct alignas(32) CascadeLanesAvx2
{
    // Per lane; unused lanes stay zero.
    double b0[kCascadeLanesAvx2], b1[kCascadeLanesAvx2], b2[kCascadeLanesAvx2], b3[kCascadeLanesAvx2],
        b4[kCascadeLanesAvx2];
    double c1[kCascadeLanesAvx2], c2[kCascadeLanesAvx2], c3[kCascadeLanesAvx2], c4[kCascadeLanesAvx2];
    double x1[kCascadeLanesAvx2], x2[kCascadeLanesAvx2], x3[kCascadeLanesAvx2], x4[kCascadeLanesAvx2];
    double y1[kCascadeLanesAvx2], y2[kCascadeLanesAvx2], y3[kCascadeLanesAvx2], y4[kCascadeLanesAvx2];
    uint64_t fourth[kCascadeLanesAvx2];  // all bits set in the lanes of fused pairs
    int32_t first[kCascadeLanesAvx2];  // the lane's (first) section
    int32_t count = 0;  // lanes in use, 1 to 8
    bool anyFused = false;
};

constexpr int32_t kCascadeSkewAvx2 = 4;

// The wavefront over n samples through Groups registers of four lanes (lanes.count above 4 * (Groups - 1)); with
// Fourth the lanes carry the third and fourth terms. out may be in: the last lane writes sample t - 4 * (count - 1)
// after lane 0 has read sample t.
// Every lane steps at every step, also outside its samples (the wavefront's start and end), where what it computes
// is read by no lane inside its samples: lane s takes its history back from the record just before its first
// sample (step 4s) and leaves it there just after its last (step n - 1 + 4s), so that no step needs a mask.
// Float samples (a cascade in one pass) are widened as read and narrowed as stored, as the work buffer would.
template <int Groups, bool Fourth, typename T>
void RunCascadeLanesAvx2(CascadeLanesAvx2& lanes, const T* in, T* out, int32_t n)
{
    const int32_t count = lanes.count;
    __m256d b0[Groups], b1[Groups], b2[Groups], b3[Groups], b4[Groups], c1[Groups], c2[Groups], c3[Groups], c4[Groups];
    __m256d x1[Groups], x2[Groups], x3[Groups], x4[Groups], y1[Groups], y2[Groups], y3[Groups], y4[Groups];
    __m256d fourth[Groups];
    for (int g = 0; g < Groups; ++g)
    {
        const int o = 4 * g;
        b0[g] = _mm256_load_pd(lanes.b0 + o), b1[g] = _mm256_load_pd(lanes.b1 + o),
        b2[g] = _mm256_load_pd(lanes.b2 + o);
        c1[g] = _mm256_load_pd(lanes.c1 + o), c2[g] = _mm256_load_pd(lanes.c2 + o);
        b3[g] = _mm256_load_pd(lanes.b3 + o), b4[g] = _mm256_load_pd(lanes.b4 + o);
        c3[g] = _mm256_load_pd(lanes.c3 + o), c4[g] = _mm256_load_pd(lanes.c4 + o);
        x1[g] = _mm256_load_pd(lanes.x1 + o), x2[g] = _mm256_load_pd(lanes.x2 + o);
        x3[g] = _mm256_load_pd(lanes.x3 + o), x4[g] = _mm256_load_pd(lanes.x4 + o);
        y1[g] = _mm256_load_pd(lanes.y1 + o), y2[g] = _mm256_load_pd(lanes.y2 + o);
        y3[g] = _mm256_load_pd(lanes.y3 + o), y4[g] = _mm256_load_pd(lanes.y4 + o);
        fourth[g] = _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.fourth + o)));
    }
    // The last stage's lane, moved to lane 0 for its store.
    const int32_t last = (count - 1) % 4;
    const __m256i pickLast = _mm256_setr_epi32(2 * last, 2 * last + 1, 0, 0, 0, 0, 0, 0);
    const int32_t lag = kCascadeSkewAvx2 * (count - 1);

    // The step at t with lane 0's input x in every lane. Store says at compile time whether it stores the last
    // lane's sample (t >= lag): outside the wavefront's start it always does, so the steps there test nothing (the
    // body's steps store four at a time instead).
    const auto step = [&](int32_t t, __m256d x, auto store) __attribute__((always_inline))
    {
        __m256d input[Groups];
        __m256d previous = x;
        for (int g = 0; g < Groups; ++g)
        {
            // Lane k takes lane k - 1's output of four steps before; lane 0 the previous group's lane 3.
            const __m256d rotated = _mm256_permute4x64_pd(y4[g], 0x93);
            input[g] = _mm256_blend_pd(rotated, previous, 0x1);
            previous = rotated;
        }
        for (int g = 0; g < Groups; ++g)
        {
            // The inputs' terms first, then the feedback from the oldest output to the newest, so that only the
            // last fused step waits on the previous output.
            __m256d sum;
            if constexpr (Fourth)
            {
                sum = _mm256_mul_pd(b4[g], x4[g]);
                sum = _mm256_fmadd_pd(b3[g], x3[g], sum);
                sum = _mm256_fmadd_pd(b2[g], x2[g], sum);
            }
            else
                sum = _mm256_mul_pd(b2[g], x2[g]);
            sum = _mm256_fmadd_pd(b1[g], x1[g], sum);
            sum = _mm256_fmadd_pd(b0[g], input[g], sum);
            if constexpr (Fourth)
            {
                // A section's lane adds zeros here (its older outputs masked, so that their signs cannot matter).
                sum = _mm256_fmadd_pd(c4[g], _mm256_and_pd(y4[g], fourth[g]), sum);
                sum = _mm256_fmadd_pd(c3[g], _mm256_and_pd(y3[g], fourth[g]), sum);
            }
            sum = _mm256_fmadd_pd(c2[g], y2[g], sum);
            const __m256d y = LimitLanesAvx2(_mm256_fmadd_pd(c1[g], y1[g], sum));
            if constexpr (Fourth)
            {
                x4[g] = x3[g];
                x3[g] = _mm256_and_pd(x2[g], fourth[g]);
            }
            x2[g] = x1[g], x1[g] = input[g];
            y4[g] = y3[g], y3[g] = y2[g], y2[g] = y1[g], y1[g] = y;
        }
        if constexpr (decltype(store)::value)
        {
            const __m256d moved =
                _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(y1[Groups - 1]), pickLast));
            if constexpr (std::is_same_v<T, float>)
                _mm_store_ss(out + (t - lag), _mm_cvtsd_ss(_mm_setzero_ps(), _mm256_castpd256_pd128(moved)));
            else
                _mm_store_sd(out + (t - lag), _mm256_castpd256_pd128(moved));
        }
    };
    constexpr std::true_type kStore{};
    constexpr std::false_type kNoStore{};
    const auto at = [&](int32_t i) { return _mm256_set1_pd(double(in[i])); };
    const __m256d silence = _mm256_setzero_pd();
    // Lane s's place in its group of four, as a blend and store mask: four words of a table whose one set word
    // falls in that lane.
    const auto laneMask = [](int32_t s)
    {
        alignas(64) static constexpr int64_t kOneLane[7] = {0, 0, 0, -1, 0, 0, 0};
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kOneLane + 3 - s % 4));
    };
    // Before lane s's first sample: its history from the record.
    const auto takeHistory = [&](int32_t s)
    {
        const __m256d m = _mm256_castsi256_pd(laneMask(s));
        for (int g = 0; g < Groups; ++g)
            if (g == s / 4)
            {
                const int o = 4 * g;
                x1[g] = _mm256_blendv_pd(x1[g], _mm256_load_pd(lanes.x1 + o), m);
                x2[g] = _mm256_blendv_pd(x2[g], _mm256_load_pd(lanes.x2 + o), m);
                y1[g] = _mm256_blendv_pd(y1[g], _mm256_load_pd(lanes.y1 + o), m);
                y2[g] = _mm256_blendv_pd(y2[g], _mm256_load_pd(lanes.y2 + o), m);
                if constexpr (Fourth)
                {
                    x3[g] = _mm256_blendv_pd(x3[g], _mm256_load_pd(lanes.x3 + o), m);
                    x4[g] = _mm256_blendv_pd(x4[g], _mm256_load_pd(lanes.x4 + o), m);
                    y3[g] = _mm256_blendv_pd(y3[g], _mm256_load_pd(lanes.y3 + o), m);
                    y4[g] = _mm256_blendv_pd(y4[g], _mm256_load_pd(lanes.y4 + o), m);
                }
            }
    };
    // After lane s's last sample: its history into the record (the lanes of the other stages stay).
    const auto leaveHistory = [&](int32_t s)
    {
        const __m256i m = laneMask(s);
        for (int g = 0; g < Groups; ++g)
            if (g == s / 4)
            {
                const int o = 4 * g;
                _mm256_maskstore_pd(lanes.x1 + o, m, x1[g]), _mm256_maskstore_pd(lanes.x2 + o, m, x2[g]);
                _mm256_maskstore_pd(lanes.y1 + o, m, y1[g]), _mm256_maskstore_pd(lanes.y2 + o, m, y2[g]);
                if constexpr (Fourth)
                {
                    _mm256_maskstore_pd(lanes.x3 + o, m, x3[g]), _mm256_maskstore_pd(lanes.x4 + o, m, x4[g]);
                    _mm256_maskstore_pd(lanes.y3 + o, m, y3[g]), _mm256_maskstore_pd(lanes.y4 + o, m, y4[g]);
                }
            }
    };
    const int32_t steps = n + lag;
    if (n < lag + 2 * kCascadeSkewAvx2)
    {
        // Short: a lane may begin and finish within the wavefront's start.
        for (int32_t t = 0; t < steps; ++t)
        {
            if (t % kCascadeSkewAvx2 == 0 && t > 0 && t / kCascadeSkewAvx2 < count)
                takeHistory(t / kCascadeSkewAvx2);
            const __m256d x = t < n ? at(t) : silence;
            if (t >= lag)
                step(t, x, kStore);
            else
                step(t, x, kNoStore);
            const int32_t since = t - (n - 1);
            if (since >= 0 && since % kCascadeSkewAvx2 == 0)
                leaveHistory(since / kCascadeSkewAvx2);
        }
        return;
    }
    // The start: lane s begins at step 4s, every lane has begun after the last lane's first four steps (the first
    // that store: step lag is the last lane's first).
    for (int32_t s = 0; s + 1 < count; ++s)
    {
        if (s > 0)
            takeHistory(s);
        const int32_t t = kCascadeSkewAvx2 * s;
        step(t, at(t), kNoStore), step(t + 1, at(t + 1), kNoStore), step(t + 2, at(t + 2), kNoStore),
            step(t + 3, at(t + 3), kNoStore);
    }
    if (count > 1)
        takeHistory(count - 1);
    step(lag, at(lag), kStore), step(lag + 1, at(lag + 1), kStore), step(lag + 2, at(lag + 2), kStore),
        step(lag + 3, at(lag + 3), kStore);
    // Four steps at a time until lane 0's last sample: the rotation of the histories stays in registers, and the
    // last lane's four samples leave in one store (Last: that lane, a constant for the shuffles). Float input is
    // widened four samples to a load.
    int32_t t = lag + kCascadeSkewAvx2;
    const auto body = [&](auto lastLane) __attribute__((always_inline))
    {
        constexpr int Last = decltype(lastLane)::value;
        for (; t + 4 <= n - 1; t += 4)
        {
            __m256d in0, in1, in2, in3;
            if constexpr (std::is_same_v<T, float>)
            {
                const __m256d four = _mm256_cvtps_pd(_mm_loadu_ps(in + t));
                in0 = BroadcastLane<0>(four), in1 = BroadcastLane<1>(four);
                in2 = BroadcastLane<2>(four), in3 = BroadcastLane<3>(four);
            }
            else
                in0 = at(t), in1 = at(t + 1), in2 = at(t + 2), in3 = at(t + 3);
            step(t, in0, kNoStore);
            const __m256d r0 = y1[Groups - 1];
            step(t + 1, in1, kNoStore);
            const __m256d r1 = y1[Groups - 1];
            step(t + 2, in2, kNoStore);
            const __m256d r2 = y1[Groups - 1];
            step(t + 3, in3, kNoStore);
            const __m256d r3 = y1[Groups - 1];
            __m256d a, b;
            if constexpr ((Last & 1) != 0)
                a = _mm256_unpackhi_pd(r0, r1), b = _mm256_unpackhi_pd(r2, r3);
            else
                a = _mm256_unpacklo_pd(r0, r1), b = _mm256_unpacklo_pd(r2, r3);
            const __m256d four = _mm256_permute2f128_pd(a, b, Last >= 2 ? 0x31 : 0x20);
            if constexpr (std::is_same_v<T, float>)
                _mm_storeu_ps(out + (t - lag), _mm256_cvtpd_ps(four));
            else
                _mm256_storeu_pd(out + (t - lag), four);
        }
    };
    switch (last)
    {
    case 0:
        body(std::integral_constant<int, 0>{});
        break;
    case 1:
        body(std::integral_constant<int, 1>{});
        break;
    case 2:
        body(std::integral_constant<int, 2>{});
        break;
    default:
        body(std::integral_constant<int, 3>{});
        break;
    }
    for (; t < n - 1; ++t)
        step(t, at(t), kStore);
    // The end: lane s finishes at step n - 1 + 4s.
    for (int32_t s = 0; s < count; ++s)
    {
        const int32_t end = n - 1 + kCascadeSkewAvx2 * s;
        step(end, s == 0 ? at(end) : silence, kStore);
        leaveHistory(s);
        if (s + 1 < count)
            step(end + 1, silence, kStore), step(end + 2, silence, kStore), step(end + 3, silence, kStore);
    }
}

template <typename T>
inline void RunCascadeLanesAvx2(CascadeLanesAvx2& lanes, const T* in, T* out, int32_t n)
{
    if (lanes.count <= 4)
        lanes.anyFused ? RunCascadeLanesAvx2<1, true, T>(lanes, in, out, n)
                       : RunCascadeLanesAvx2<1, false, T>(lanes, in, out, n);
    else
        lanes.anyFused ? RunCascadeLanesAvx2<2, true, T>(lanes, in, out, n)
                       : RunCascadeLanesAvx2<2, false, T>(lanes, in, out, n);
}

// Stages in passes of up to eight lanes over the data, in place from the second pass on.
template <typename Access>
void RunCascadePassesAvx2(const Access& access, int32_t sectionCount, bool pairs, const double* in, double* out,
                          int32_t n)
{
    CascadeLanesAvx2 lanes;
    for (int32_t k = 0; k < sectionCount; in = out)
    {
        // A pass of fused pairs takes at most four lanes, as does the rest of a cascade of four sections or fewer:
        // the one-group kernel reads no more.
        k = LoadCascadeLanes(access, k, sectionCount, pairs, lanes, pairs || sectionCount - k <= 4);
        RunCascadeLanesAvx2(lanes, in, out, n);
        SaveCascadeLanes(access, lanes);
    }
}

template <typename Access>
void RunCascadeAvx2(const Access& access, int32_t sectionCount, const double* src, double* dst, int32_t n, bool pairs)
{
    RunCascadePassesAvx2(access, sectionCount, pairs, src, dst, n);
}

// Floats: a cascade that fits one pass straight from src to dst (whole, as the output does not depend on where
// a call ends); longer ones in pieces of kCascadeChunkAvx2 samples widened into a stack buffer, where the passes
// hand on doubles.
template <typename Access>
void RunCascadeAvx2(const Access& access, int32_t sectionCount, const float* src, float* dst, int32_t n, bool pairs)
{
    {
        CascadeLanesAvx2 lanes;
        if (LoadCascadeLanes(access, 0, sectionCount, pairs, lanes, pairs || sectionCount <= 4) == sectionCount)
        {
            RunCascadeLanesAvx2(lanes, src, dst, n);
            SaveCascadeLanes(access, lanes);
            return;
        }
    }
    alignas(32) double work[kCascadeChunkAvx2];
    for (int32_t pos = 0; pos < n; pos += kCascadeChunkAvx2)
    {
        const int32_t len = n - pos < kCascadeChunkAvx2 ? n - pos : kCascadeChunkAvx2;
        int32_t i = 0;
        for (; i + 4 <= len; i += 4)
            _mm256_store_pd(work + i, _mm256_cvtps_pd(_mm_loadu_ps(src + pos + i)));
        for (; i < len; ++i)
            work[i] = static_cast<double>(src[pos + i]);
        RunCascadePassesAvx2(access, sectionCount, pairs, work, work, len);
        for (i = 0; i + 4 <= len; i += 4)
            _mm_storeu_ps(dst + pos + i, _mm256_cvtpd_ps(_mm256_load_pd(work + i)));
        for (; i < len; ++i)
            dst[pos + i] = static_cast<float>(work[i]);
    }
}

// The four sections' b0, a1, b1 and a2 lie in one aligned row each, and a state is one row of y1, x1, y2, x2: the
// lanes' values are these rows transposed.
static_assert(offsetof(ZFilterCoefficients, b0) % 32 == 0 &&
              offsetof(ZFilterCoefficients, a1) == offsetof(ZFilterCoefficients, b0) + 8 &&
              offsetof(ZFilterCoefficients, b1) == offsetof(ZFilterCoefficients, b0) + 16 &&
              offsetof(ZFilterCoefficients, a2) == offsetof(ZFilterCoefficients, b0) + 24);
static_assert(offsetof(ZFilterSectionState, x1) == 8 && offsetof(ZFilterSectionState, y2) == 16 &&
              offsetof(ZFilterSectionState, x2) == 24);

// Rows r0 .. r3 as columns: out[k] holds element k of each row.
inline void TransposeRowsAvx2(__m256d r0, __m256d r1, __m256d r2, __m256d r3, __m256d* out)
{
    const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
    out[0] = _mm256_permute2f128_pd(lo01, lo23, 0x20), out[1] = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    out[2] = _mm256_permute2f128_pd(lo01, lo23, 0x31), out[3] = _mm256_permute2f128_pd(hi01, hi23, 0x31);
}

// Two channels through the same two plain sections, one 256-bit pass: lanes 0 and 1 the first channel's sections,
// lanes 2 and 3 the second's. Lanes 0 and 2 take their channel's input and step at once; lanes 1 and 3 take their
// first section's output of four steps before, as the second lane of a cascade's wavefront does, so that every lane
// computes what that cascade's lane computes (the same step, in the same order), and the channels' last samples
// leave four steps after the first lanes read them (out may be its channel's in, or the other channel's).
void RunCascadeTwoAvx2(const CascadePointers& a, const CascadePointers& b, const float* inA, const float* inB,
                       float* outA, float* outB, int32_t n)
{
    ZFilterCoefficients* const sections[4] = {&a.Section(0), &a.Section(1), &b.Section(0), &b.Section(1)};
    double* const states[4] = {&a.State(0).y1, &a.State(1).y1, &b.State(0).y1, &b.State(1).y1};
    __m256d c[4], h[4];
    TransposeRowsAvx2(_mm256_load_pd(&sections[0]->b0), _mm256_load_pd(&sections[1]->b0),
                      _mm256_load_pd(&sections[2]->b0), _mm256_load_pd(&sections[3]->b0), c);
    const __m256d b0 = c[0], c1 = c[1], b1 = c[2], c2 = c[3];
    const __m256d b2 = _mm256_setr_pd(sections[0]->b2, sections[1]->b2, sections[2]->b2, sections[3]->b2);
    TransposeRowsAvx2(_mm256_loadu_pd(states[0]), _mm256_loadu_pd(states[1]), _mm256_loadu_pd(states[2]),
                      _mm256_loadu_pd(states[3]), h);
    // h: the histories, of which lanes 1 and 3 are taken back at step 4 (their first sample).
    __m256d y1 = h[0], x1 = h[1], y2 = h[2], x2 = h[3];
    __m256d y3 = _mm256_setzero_pd(), y4 = _mm256_setzero_pd();
    const auto step = [&](__m256d x) __attribute__((always_inline))
    {
        // Lanes 1 and 3 take lanes 0 and 2's outputs of four steps before; lanes 0 and 2 the channels' inputs.
        const __m256d input = _mm256_blend_pd(_mm256_permute4x64_pd(y4, 0x93), x, 0x5);
        __m256d sum = _mm256_mul_pd(b2, x2);
        sum = _mm256_fmadd_pd(b1, x1, sum);
        sum = _mm256_fmadd_pd(b0, input, sum);
        sum = _mm256_fmadd_pd(c2, y2, sum);
        const __m256d y = LimitLanesAvx2(_mm256_fmadd_pd(c1, y1, sum));
        x2 = x1, x1 = input;
        y4 = y3, y3 = y2, y2 = y1, y1 = y;
    };
    // Four steps on samples t .. t + 3 of both channels (widened); with Store, samples t - 4 .. t - 1 of both
    // leave from lanes 1 and 3 in one store each.
    const auto four = [&](int32_t t, __m256d fourA, __m256d fourB, auto store) __attribute__((always_inline))
    {
        // Samples 0 and 2 of both channels in lo, 1 and 3 in hi; a permute puts one sample of each in lanes 0 and 2.
        const __m256d lo = _mm256_unpacklo_pd(fourA, fourB), hi = _mm256_unpackhi_pd(fourA, fourB);
        step(_mm256_permute4x64_pd(lo, 0x50));
        const __m256d r0 = y1;
        step(_mm256_permute4x64_pd(hi, 0x50));
        const __m256d r1 = y1;
        step(_mm256_permute4x64_pd(lo, 0xFA));
        const __m256d r2 = y1;
        step(_mm256_permute4x64_pd(hi, 0xFA));
        if constexpr (decltype(store)::value)
        {
            const __m256d h01 = _mm256_unpackhi_pd(r0, r1), h23 = _mm256_unpackhi_pd(r2, y1);
            _mm_storeu_ps(outA + (t - 4), _mm256_cvtpd_ps(_mm256_permute2f128_pd(h01, h23, 0x20)));
            _mm_storeu_ps(outB + (t - 4), _mm256_cvtpd_ps(_mm256_permute2f128_pd(h01, h23, 0x31)));
        }
    };
    const auto widened = [](const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); };
    constexpr std::true_type kStore{};
    constexpr std::false_type kNoStore{};
    // Both channels' input t in lanes 0 and 2 (and 1 and 3, which the blend does not take).
    const auto at = [&](int32_t t)
    {
        if (t >= n)
            return _mm256_setzero_pd();
        const __m128d pair = _mm_cvtps_pd(_mm_setr_ps(inA[t], inB[t], 0.0f, 0.0f));
        return _mm256_permute4x64_pd(_mm256_castpd128_pd256(pair), 0x50);
    };
    // Sample t - 4 of both channels, from lanes 1 and 3.
    const auto store = [&](int32_t t)
    {
        const __m256d high = _mm256_unpackhi_pd(y1, y1);
        _mm_store_ss(outA + (t - 4), _mm_cvtsd_ss(_mm_setzero_ps(), _mm256_castpd256_pd128(high)));
        _mm_store_ss(outB + (t - 4), _mm_cvtsd_ss(_mm_setzero_ps(), _mm256_extractf128_pd(high, 1)));
    };
    // The lanes' histories back into their states (lanes 0 and 2 after the channels' last sample, 1 and 3 four
    // steps later).
    const auto leave = [&](int lane)
    {
        const __m256d l01 = lane == 0 ? _mm256_unpacklo_pd(y1, x1) : _mm256_unpackhi_pd(y1, x1);
        const __m256d l23 = lane == 0 ? _mm256_unpacklo_pd(y2, x2) : _mm256_unpackhi_pd(y2, x2);
        _mm256_storeu_pd(states[lane], _mm256_permute2f128_pd(l01, l23, 0x20));
        _mm256_storeu_pd(states[lane + 2], _mm256_permute2f128_pd(l01, l23, 0x31));
    };
    int32_t t = 0;
    if (n >= 4)
        four(0, widened(inA), widened(inB), kNoStore), t = 4;
    else
        for (; t < 4; ++t)
        {
            step(at(t));
            if (t == n - 1)
                leave(0);
        }
    x1 = _mm256_blend_pd(x1, h[1], 0xA), x2 = _mm256_blend_pd(x2, h[3], 0xA);
    y1 = _mm256_blend_pd(y1, h[0], 0xA), y2 = _mm256_blend_pd(y2, h[2], 0xA);
    for (; t + 4 <= n; t += 4)
        four(t, widened(inA + t), widened(inB + t), kStore);
    if (t == n)
    {
        // The first lanes' last sample was the last step's: four steps of silence bring the last samples out.
        leave(0);
        four(t, _mm256_setzero_pd(), _mm256_setzero_pd(), kStore);
    }
    else
        for (; t < n + 4; ++t)
        {
            step(at(t));
            store(t);
            if (t == n - 1)
                leave(0);
        }
    leave(1);
}

template <typename T, typename Access>
void RunCascadeEntryAvx2(const Access& access, int32_t sectionCount, const T* src, T* dst, int32_t n, bool allowPairs)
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
    RunCascadeAvx2(access, sectionCount, src, dst, n, allowPairs && access.Section(0).pairing != 0);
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
    return OnePoleRecursion(dst, src, n, inputGain, feedback, start);
}

void BiquadInPlaceDouble(ZSharedKernelState* pair, double* history, double* buffer, int32_t n)
{
    RunFusedAvx2(*pair, history, buffer, n);
}

void BiquadSoftClip(const ZFilterCoefficients* section, ZFilterSectionState* state, const float* src, float* dst,
                    int32_t n, double amount)
{
    if (n <= 0)
        return;
    SoftClipSection(*section, *state, src, dst, n, amount);
}

void MultiplySections(ZSharedKernelState* pair, const ZFilterCoefficients* first, const ZFilterCoefficients* second)
{
    MultiplySectionRecords(*pair, *first, *second);
}

void ResetSectionState(ZFilterCoefficients* section) { SectionLookAheadTable(section); }

void FillFusedSectionMatrices(const ZSharedKernelState* pair, double* t) { FusedSectionRows(pair, t); }

void DesignSectionCoefficients(ZSharedKernelState* pair) { FusedSectionTable(pair); }

void BiquadCascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount, const float* src,
                   float* dst, int32_t n, bool allowPairs)
{
    RunCascadeEntryAvx2(CascadeArray{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states, int32_t sectionCount,
                        const float* src, float* dst, int32_t n, bool allowPairs)
{
    RunCascadeEntryAvx2(CascadePointers{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMultiTwo(ZFilterCoefficients* const* sectionsA, ZFilterSectionState* const* statesA,
                           ZFilterCoefficients* const* sectionsB, ZFilterSectionState* const* statesB,
                           const float* srcA, const float* srcB, float* dstA, float* dstB, int32_t n)
{
    if (n > 0)
        RunCascadeTwoAvx2(CascadePointers{sectionsA, statesA}, CascadePointers{sectionsB, statesB}, srcA, srcB, dstA,
                          dstB, n);
}

void BiquadCascadeDouble(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t sectionCount,
                         const double* src, double* dst, int32_t n, bool allowPairs)
{
    RunCascadeEntryAvx2(CascadeArray{sections, states}, sectionCount, src, dst, n, allowPairs);
}

void BiquadCascadeMultiDouble(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                              int32_t sectionCount, const double* src, double* dst, int32_t n, bool allowPairs)
{
    RunCascadeEntryAvx2(CascadePointers{sections, states}, sectionCount, src, dst, n, allowPairs);
}
}
