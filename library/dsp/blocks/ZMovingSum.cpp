#include "library/dsp/blocks/ZMovingSum.h"

#include "library/dsp/common/ZStretch.h"
#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// Longest window; anything longer (or not a number) would overflow the sample counts.
constexpr double kMaxLength = 1 << 30;
// Most windows stepped side by side.
constexpr int32_t kGroup = 4;
#if defined(__GNUC__)
using MovingSumD2 = double __attribute__((vector_size(16)));
using MovingSumD4 = double __attribute__((vector_size(32)));
using MovingSumF4 = float __attribute__((vector_size(16)));

inline MovingSumD2 MovingSumLow(const MovingSumD4& v) { return __builtin_shufflevector(v, v, 0, 1); }
inline MovingSumD2 MovingSumHigh(const MovingSumD4& v) { return __builtin_shufflevector(v, v, 2, 3); }
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// Windows stepped side by side in the AVX2 build: four to a vector of doubles, C such vectors.
constexpr int32_t kWideGroup = 16;

// The windows' state while a wide group runs, one entry per window.
struct WideLanes
{
    float* ring[kWideGroup];
    const float* input[kWideGroup];
    float* output[kWideGroup];
    int32_t position[kWideGroup];
    double sum[kWideGroup];
    float scale[kWideGroup];
};

// One step of four windows at sample j: the inputs and ring values gathered, the sums advanced, the slots written
// and the scaled sums (or their roots) stored.
template <bool kRoot>
[[gnu::target("avx2"), gnu::always_inline]] inline void WideStep(WideLanes& w, int32_t base, float* const* slot,
                                                                 int32_t i, int32_t k, __m256d& sums, __m128 scale)
{
    const int32_t g = base;
    const __m128 x =
        _mm_setr_ps(w.input[g][i + k], w.input[g + 1][i + k], w.input[g + 2][i + k], w.input[g + 3][i + k]);
    const __m128 old = _mm_setr_ps(slot[g][k], slot[g + 1][k], slot[g + 2][k], slot[g + 3][k]);
    alignas(16) float xs[4];
    _mm_store_ps(xs, x);
    for (int32_t q = 0; q < 4; ++q)
        slot[g + q][k] = xs[q];
    sums = _mm256_add_pd(_mm256_cvtps_pd(x), _mm256_sub_pd(sums, _mm256_cvtps_pd(old)));
    // float(sum) * scale, and 0 for a negative product (NaN and -0 pass, as v < 0 ? 0 : v takes them).
    __m128 v = _mm_max_ps(_mm_setzero_ps(), _mm_mul_ps(_mm256_cvtpd_ps(sums), scale));
    if constexpr (kRoot)
        v = _mm_sqrt_ps(v);
    alignas(16) float out[4];
    _mm_store_ps(out, v);
    for (int32_t q = 0; q < 4; ++q)
        w.output[g + q][i + k] = out[q];
}

// ZMovingSum::Process's steps for 4 C windows of length n, each window a lane of a vector of four doubles: the
// same additions in the same order, lane by lane. Four steps at a time as a 4 x 4 transpose of the windows'
// floats; a run ends where any ring does. The scale and the clamp at 0 are applied on the way out, and with kRoot
// the square root (correctly rounded, as ZDetectorKernels::Sqrt takes it).
template <int32_t C, bool kRoot>
[[gnu::target("avx2")]] void MovingSumsWide(WideLanes& w, int32_t n, int32_t count)
{
    constexpr int32_t G = 4 * C;
    __m256d sums[C];
    __m128 scales[C];
    for (int32_t h = 0; h < C; ++h)
    {
        sums[h] = _mm256_setr_pd(w.sum[4 * h], w.sum[4 * h + 1], w.sum[4 * h + 2], w.sum[4 * h + 3]);
        scales[h] = _mm_loadu_ps(w.scale + 4 * h);
    }
    for (int32_t i = 0; i < count;)
    {
        int32_t run = count - i;
        for (int32_t g = 0; g < G; ++g)
            run = std::min(run, n - w.position[g]);
        float* slot[G];
        for (int32_t g = 0; g < G; ++g)
            slot[g] = w.ring[g] + w.position[g];
        int32_t k = 0;
        for (; k + 4 <= run; k += 4)
            for (int32_t h = 0; h < C; ++h)
            {
                const int32_t g = 4 * h;
                __m128 x0 = _mm_loadu_ps(w.input[g] + i + k);
                __m128 x1 = _mm_loadu_ps(w.input[g + 1] + i + k);
                __m128 x2 = _mm_loadu_ps(w.input[g + 2] + i + k);
                __m128 x3 = _mm_loadu_ps(w.input[g + 3] + i + k);
                __m128 o0 = _mm_loadu_ps(slot[g] + k);
                __m128 o1 = _mm_loadu_ps(slot[g + 1] + k);
                __m128 o2 = _mm_loadu_ps(slot[g + 2] + k);
                __m128 o3 = _mm_loadu_ps(slot[g + 3] + k);
                _mm_storeu_ps(slot[g] + k, x0);
                _mm_storeu_ps(slot[g + 1] + k, x1);
                _mm_storeu_ps(slot[g + 2] + k, x2);
                _mm_storeu_ps(slot[g + 3] + k, x3);
                // Rows of windows to rows of samples: row q holds the four windows' values at step q.
                _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
                _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
                __m256d s = sums[h];
                s = _mm256_add_pd(_mm256_cvtps_pd(x0), _mm256_sub_pd(s, _mm256_cvtps_pd(o0)));
                __m128 y0 = _mm256_cvtpd_ps(s);
                s = _mm256_add_pd(_mm256_cvtps_pd(x1), _mm256_sub_pd(s, _mm256_cvtps_pd(o1)));
                __m128 y1 = _mm256_cvtpd_ps(s);
                s = _mm256_add_pd(_mm256_cvtps_pd(x2), _mm256_sub_pd(s, _mm256_cvtps_pd(o2)));
                __m128 y2 = _mm256_cvtpd_ps(s);
                s = _mm256_add_pd(_mm256_cvtps_pd(x3), _mm256_sub_pd(s, _mm256_cvtps_pd(o3)));
                __m128 y3 = _mm256_cvtpd_ps(s);
                sums[h] = s;
                const __m128 zero = _mm_setzero_ps();
                y0 = _mm_max_ps(zero, _mm_mul_ps(y0, scales[h]));
                y1 = _mm_max_ps(zero, _mm_mul_ps(y1, scales[h]));
                y2 = _mm_max_ps(zero, _mm_mul_ps(y2, scales[h]));
                y3 = _mm_max_ps(zero, _mm_mul_ps(y3, scales[h]));
                if constexpr (kRoot)
                {
                    y0 = _mm_sqrt_ps(y0);
                    y1 = _mm_sqrt_ps(y1);
                    y2 = _mm_sqrt_ps(y2);
                    y3 = _mm_sqrt_ps(y3);
                }
                _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
                _mm_storeu_ps(w.output[g] + i + k, y0);
                _mm_storeu_ps(w.output[g + 1] + i + k, y1);
                _mm_storeu_ps(w.output[g + 2] + i + k, y2);
                _mm_storeu_ps(w.output[g + 3] + i + k, y3);
            }
        for (; k < run; ++k)
            for (int32_t h = 0; h < C; ++h)
                WideStep<kRoot>(w, 4 * h, slot, i, k, sums[h], scales[h]);
        i += run;
        for (int32_t g = 0; g < G; ++g)
        {
            w.position[g] += run;
            if (w.position[g] == n)
                w.position[g] = 0;
        }
    }
    for (int32_t h = 0; h < C; ++h)
        _mm256_storeu_pd(w.sum + 4 * h, sums[h]);
}
#endif
}

ZMovingSum::ZMovingSum() { ring_.SetCount(1); }

int32_t ZMovingSum::LengthOf(double length)
{
    if (!(length >= 1.0))
        return 1;
    if (length > kMaxLength)
        return int32_t(kMaxLength);
    return int32_t(length);
}

void ZMovingSum::EnsureRing()
{
    // A freed window restarts at length 1, which fits inside the object: no allocation.
    if (ring_.GetCount() == 0)
    {
        ring_.SetCount(1);
        scale_ = 1.0;
        position_ = 0;
        sum_ = 0.0;
    }
}

void ZMovingSum::Free()
{
    position_ = 0;
    sum_ = 0.0;
    reserved_ = 0;
    ring_.Free();
}

void ZMovingSum::Reset()
{
    position_ = 0;
    sum_ = 0.0;
    platform::signal::Zero(ring_.Items(), ring_.GetCount());
}

void ZMovingSum::SetLength(double length)
{
    const int32_t n = LengthOf(length);
    if (n == ring_.GetCount())
        return;
    if (n <= reserved_)
    {
        // Inside the reservation: the storage stays, only the count moves.
        ring_.RemoveAll();
        ring_.SetCount(n);
    }
    else
    {
        reserved_ = 0;
        ring_.SetCount(n);
        ring_.SetCapacity(n <= 8 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
    }
    scale_ = 1.0 / double(n);
    Reset();
}

void ZMovingSum::Reserve(double length)
{
    const int32_t n = LengthOf(length);
    if (n <= reserved_)
        return;
    ring_.Reserve(std::max(n, 8));
    reserved_ = n;
}

void ZMovingSum::SetLengthKeep(double length, bool keepNegative)
{
    const int32_t n = LengthOf(length);
    const int32_t m = ring_.GetCount();
    if (n == m)
        return;
    float* ring = ring_.Items();
    if (position_ >= 1 && m > 0)
    {
        // Oldest first: ring[position .. m) then ring[0 .. position).
        ZArray<float, 8, ZHeapKind::Aligned32> rotated;
        rotated.SetCount(m);
        platform::signal::Copy(rotated.Items(), ring + position_, m - position_);
        platform::signal::Copy(rotated.Items() + (m - position_), ring, position_);
        platform::signal::Copy(ring, rotated.Items(), m);
    }
    StretchFloatArray(ring_, n);
    reserved_ = 0;  // the stretch fits the storage to the new length
    ring = ring_.Items();
    if (!keepNegative)
        platform::signal::ThresholdLT(ring, ring, n, 0.0f);
    sum_ = double(platform::signal::SumAccurate(ring, n));
    position_ = 0;
    scale_ = 1.0 / double(n);
}

void ZMovingSum::Process(const float* input, float* output, int32_t count)
{
    if (count <= 0)
        return;
    EnsureRing();
    // Push's steps in runs up to the ring's end, the sum and position held in registers.
    float* ring = ring_.Items();
    const int32_t n = ring_.GetCount();
    int32_t position = position_;
    double sum = sum_;
    for (int32_t i = 0; i < count;)
    {
        const int32_t run = std::min(count - i, n - position);
        float* slot = ring + position;
        for (int32_t k = 0; k < run; ++k)
        {
            const float x = input[i + k];
            const double old = double(slot[k]);
            slot[k] = x;
            sum = double(x) + (sum - old);
            output[i + k] = float(sum);
        }
        i += run;
        position += run;
        if (position == n)
            position = 0;
    }
    position_ = position;
    sum_ = sum;
    const float scale = float(scale_);
    for (int32_t i = 0; i < count; ++i)
    {
        // Rounding residue of the running sum must not read as a negative level.
        const float v = output[i] * scale;
        output[i] = v < 0.0f ? 0.0f : v;
    }
}

#if defined(__GNUC__)
template <int32_t G>
void ZMovingSum::ProcessGroup(const ZMovingSumLane* lanes, int32_t count)
{
    static_assert(G == 2 || G == kGroup);
    // Process's steps for G windows of one length; a run ends where any of the rings does.
    const int32_t n = lanes[0].sum->ring_.GetCount();
    float* ring[G];
    const float* input[G];
    float* output[G];
    int32_t position[G];
    double sum[G];
    for (int32_t g = 0; g < G; ++g)
    {
        ring[g] = lanes[g].sum->ring_.Items();
        input[g] = lanes[g].input;
        output[g] = lanes[g].output;
        position[g] = lanes[g].sum->position_;
        sum[g] = lanes[g].sum->sum_;
    }
    for (int32_t i = 0; i < count;)
    {
        int32_t run = count - i;
        for (int32_t g = 0; g < G; ++g)
            run = std::min(run, n - position[g]);
        float* slot[G];
        for (int32_t g = 0; g < G; ++g)
            slot[g] = ring[g] + position[g];
        // Pairs of lanes' sums side by side in vectors: the same additions, lane by lane, as the scalar steps.
        MovingSumD2 sums[G / 2];
        for (int32_t h = 0; h < G / 2; ++h)
            sums[h] = MovingSumD2{sum[2 * h], sum[2 * h + 1]};
        int32_t k = 0;
        for (; k + 4 <= run; k += 4)
        {
            // Four steps of every lane: each pair's values interleaved, two steps to a vector of floats.
            MovingSumF4 xv[G], ov[G];
            for (int32_t g = 0; g < G; ++g)
            {
                std::memcpy(&xv[g], input[g] + i + k, sizeof(MovingSumF4));
                std::memcpy(&ov[g], slot[g] + k, sizeof(MovingSumF4));
            }
            for (int32_t g = 0; g < G; ++g)
                std::memcpy(slot[g] + k, &xv[g], sizeof(MovingSumF4));
            for (int32_t h = 0; h < G / 2; ++h)
            {
                const MovingSumD4 x01 =
                    __builtin_convertvector(__builtin_shufflevector(xv[2 * h], xv[2 * h + 1], 0, 4, 1, 5), MovingSumD4);
                const MovingSumD4 x23 =
                    __builtin_convertvector(__builtin_shufflevector(xv[2 * h], xv[2 * h + 1], 2, 6, 3, 7), MovingSumD4);
                const MovingSumD4 o01 =
                    __builtin_convertvector(__builtin_shufflevector(ov[2 * h], ov[2 * h + 1], 0, 4, 1, 5), MovingSumD4);
                const MovingSumD4 o23 =
                    __builtin_convertvector(__builtin_shufflevector(ov[2 * h], ov[2 * h + 1], 2, 6, 3, 7), MovingSumD4);
                const MovingSumD2 s0 = MovingSumLow(x01) + (sums[h] - MovingSumLow(o01));
                const MovingSumD2 s1 = MovingSumHigh(x01) + (s0 - MovingSumHigh(o01));
                const MovingSumD2 s2 = MovingSumLow(x23) + (s1 - MovingSumLow(o23));
                const MovingSumD2 s3 = MovingSumHigh(x23) + (s2 - MovingSumHigh(o23));
                sums[h] = s3;
                const MovingSumF4 a = __builtin_convertvector(__builtin_shufflevector(s0, s1, 0, 1, 2, 3), MovingSumF4);
                const MovingSumF4 b = __builtin_convertvector(__builtin_shufflevector(s2, s3, 0, 1, 2, 3), MovingSumF4);
                const MovingSumF4 first = __builtin_shufflevector(a, b, 0, 2, 4, 6);
                const MovingSumF4 second = __builtin_shufflevector(a, b, 1, 3, 5, 7);
                std::memcpy(output[2 * h] + i + k, &first, sizeof(MovingSumF4));
                std::memcpy(output[2 * h + 1] + i + k, &second, sizeof(MovingSumF4));
            }
        }
        for (; k < run; ++k)
        {
            // Every value read before any ring slot is written: a slot may not alias an input for the compiler.
            float x[G], old[G];
            for (int32_t g = 0; g < G; ++g)
            {
                x[g] = input[g][i + k];
                old[g] = slot[g][k];
            }
            for (int32_t g = 0; g < G; ++g)
                slot[g][k] = x[g];
            for (int32_t h = 0; h < G / 2; ++h)
            {
                const MovingSumD2 xd{double(x[2 * h]), double(x[2 * h + 1])};
                const MovingSumD2 oldd{double(old[2 * h]), double(old[2 * h + 1])};
                sums[h] = xd + (sums[h] - oldd);
                output[2 * h][i + k] = float(sums[h][0]);
                output[2 * h + 1][i + k] = float(sums[h][1]);
            }
        }
        for (int32_t h = 0; h < G / 2; ++h)
        {
            sum[2 * h] = sums[h][0];
            sum[2 * h + 1] = sums[h][1];
        }
        i += run;
        for (int32_t g = 0; g < G; ++g)
        {
            position[g] += run;
            if (position[g] == n)
                position[g] = 0;
        }
    }
    for (int32_t g = 0; g < G; ++g)
    {
        ZMovingSum& s = *lanes[g].sum;
        s.position_ = position[g];
        s.sum_ = sum[g];
        const float scale = float(s.scale_);
        float* out = output[g];
        for (int32_t i = 0; i < count; ++i)
        {
            const float v = out[i] * scale;
            out[i] = v < 0.0f ? 0.0f : v;
        }
    }
}

#endif

void ZMovingSum::ProcessLanes(const ZMovingSumLane* lanes, int32_t laneCount, int32_t count, bool root)
{
    ProcessLanesAtLevel(GetCPUFeatureLevel(), lanes, laneCount, count, root);
}

void ZMovingSum::ProcessLanesAtLevel(int32_t level, const ZMovingSumLane* lanes, int32_t laneCount, int32_t count,
                                     bool root)
{
    if (count <= 0)
        return;
#if !defined(__GNUC__)
    (void)level;
    // Without the compiler's vector types every window steps alone.
    for (int32_t k = 0; k < laneCount; ++k)
    {
        lanes[k].sum->Process(lanes[k].input, lanes[k].output, count);
        if (root)
            ZDetectorKernels::Sqrt(lanes[k].output, count);
    }
#else
#if defined(__x86_64__)
    const bool wide = std::min(level, GetCPUFeatureLevel()) >= ZVectorKernels::kLevelAvx2;
#else
    (void)level;
#endif
    for (int32_t k = 0; k < laneCount;)
    {
        ZMovingSum& first = *lanes[k].sum;
        if (first.ring_.GetCount() == 0)
            first.EnsureRing();
        const int32_t n = first.ring_.GetCount();
        // The lanes from k on with windows of length n, counted on from g up to limit.
        const auto equalRun = [&](int32_t g, int32_t limit)
        {
            for (; g < limit && k + g < laneCount; ++g)
            {
                ZMovingSum& next = *lanes[k + g].sum;
                if (next.ring_.GetCount() == 0)
                    next.EnsureRing();
                if (next.ring_.GetCount() != n)
                    break;
            }
            return g;
        };
        int32_t g = 1;
#if defined(__x86_64__)
        if (wide)
            g = equalRun(g, kWideGroup);
        if (g >= 4)
        {
            // Four windows to a vector, up to four vectors side by side so that their chains overlap.
            const int32_t c = g >= 16 ? 4 : g >= 8 ? 2 : 1;
            WideLanes w;
            for (int32_t q = 0; q < 4 * c; ++q)
            {
                ZMovingSum& s = *lanes[k + q].sum;
                w.ring[q] = s.ring_.Items();
                w.input[q] = lanes[k + q].input;
                w.output[q] = lanes[k + q].output;
                w.position[q] = s.position_;
                w.sum[q] = s.sum_;
                w.scale[q] = float(s.scale_);
            }
            const auto run = c == 4   ? (root ? MovingSumsWide<4, true> : MovingSumsWide<4, false>)
                             : c == 2 ? (root ? MovingSumsWide<2, true> : MovingSumsWide<2, false>)
                                      : (root ? MovingSumsWide<1, true> : MovingSumsWide<1, false>);
            run(w, n, count);
            for (int32_t q = 0; q < 4 * c; ++q)
            {
                ZMovingSum& s = *lanes[k + q].sum;
                s.position_ = w.position[q];
                s.sum_ = w.sum[q];
            }
            k += 4 * c;
            continue;
        }
        g = std::min(g, kGroup);
#endif
        g = equalRun(g, kGroup);
        switch (g)
        {
        case 1:
            lanes[k].sum->Process(lanes[k].input, lanes[k].output, count);
            break;
        case 2:
            ProcessGroup<2>(lanes + k, count);
            break;
        case 3:
            // A pair, the third alone.
            ProcessGroup<2>(lanes + k, count);
            lanes[k + 2].sum->Process(lanes[k + 2].input, lanes[k + 2].output, count);
            break;
        default:
            ProcessGroup<4>(lanes + k, count);
            break;
        }
        for (int32_t q = 0; root && q < g; ++q)
            ZDetectorKernels::Sqrt(lanes[k + q].output, count);
        k += g;
    }
#endif
}

void ZMovingSum::Prime(const float* input, int32_t count)
{
    if (count <= 0)
        return;
    EnsureRing();
    const int32_t n = ring_.GetCount();
    if (count >= n)
    {
        platform::signal::Copy(ring_.Items(), input + (count - n), n);
        sum_ = double(platform::signal::SumAccurate(ring_.Items(), n));
        position_ = 0;
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        Push(input[i]);
}
