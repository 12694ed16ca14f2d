#include "library/dsp/blocks/ZMovingSum.h"

#include "library/dsp/common/ZStretch.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    ring_.SetCount(n);
    ring_.SetCapacity(n <= 8 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
    scale_ = 1.0 / double(n);
    Reset();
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

void ZMovingSum::ProcessLanes(const ZMovingSumLane* lanes, int32_t laneCount, int32_t count)
{
    if (count <= 0)
        return;
#if !defined(__GNUC__)
    // Without the compiler's vector types every window steps alone.
    for (int32_t k = 0; k < laneCount; ++k)
        lanes[k].sum->Process(lanes[k].input, lanes[k].output, count);
#else
    for (int32_t k = 0; k < laneCount;)
    {
        ZMovingSum& first = *lanes[k].sum;
        if (first.ring_.GetCount() == 0)
            first.EnsureRing();
        const int32_t n = first.ring_.GetCount();
        int32_t g = 1;
        while (g < kGroup && k + g < laneCount)
        {
            ZMovingSum& next = *lanes[k + g].sum;
            if (next.ring_.GetCount() == 0)
                next.EnsureRing();
            if (next.ring_.GetCount() != n)
                break;
            ++g;
        }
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
