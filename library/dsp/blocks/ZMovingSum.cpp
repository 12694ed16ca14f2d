#include "library/dsp/blocks/ZMovingSum.h"

#include "library/dsp/common/ZStretch.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
// Longest window; anything longer (or not a number) would overflow the sample counts.
constexpr double kMaxLength = 1 << 30;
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
