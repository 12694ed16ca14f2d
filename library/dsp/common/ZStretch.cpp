#include "library/dsp/common/ZStretch.h"

#include "library/dsp/common/ZCatmullRom.h"
#include "library/kernels/ZStretchKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void StretchSamples(float* samples, int32_t oldCount, int32_t newCount)
{
    ZVectorKernels::Stretch(samples, oldCount, newCount);
}

namespace
{
// The cubic stretch through the old positions position(j) of the new values j = 1 .. newCount - 2 (ascending, within
// the old values), the first and last values kept. Positions evenly spaced (position(j) = j * evenScale) go to the
// vector kernel first, which gives the same bits; the rest take the loops here. The old values start at first and
// wrap (a ring's history): the copy the stretch reads from puts them in order.
template <typename Position>
void CubicThrough(float* samples, int32_t oldCount, int32_t newCount, Position&& position, double evenScale = 0.0,
                  int32_t first = 0)
{
    float old[kCubicStretchMax];
    std::memcpy(old, samples + first, sizeof(float) * size_t(oldCount - first));
    std::memcpy(old + (oldCount - first), samples, sizeof(float) * size_t(first));
    samples[0] = old[0];
    const int32_t last = oldCount - 1;
    const int32_t vectors =
        evenScale > 0.0 ? ZVectorKernels::CubicStretchEven(old, last, evenScale, 1, newCount - 2, samples + 1) : 0;
    // In runs: the positions first, then the four values each (the edges clamped), then the cubic over the run,
    // each a plain loop over arrays.
    constexpr int32_t kRun = 64;
    for (int32_t from = 1 + vectors; from < newCount - 1; from += kRun)
    {
        const int32_t count = std::min(kRun, newCount - 1 - from);
        int32_t at[kRun];
        float f[kRun];
        for (int32_t j = 0; j < count; ++j)
        {
            const double x = std::max(position(from + j), 0.0);
            at[j] = std::min(int32_t(x), last);
            f[j] = float(x - double(at[j]));
        }
        float a[kRun], b[kRun], c[kRun], d[kRun];
        if (at[0] >= 1 && at[count - 1] + 2 <= last)
            for (int32_t j = 0; j < count; ++j)
            {
                // Away from the edges (most runs): no clamps.
                const float* q = old + at[j] - 1;
                a[j] = q[0];
                b[j] = q[1];
                c[j] = q[2];
                d[j] = q[3];
            }
        else
            for (int32_t j = 0; j < count; ++j)
            {
                const int32_t k = at[j];
                a[j] = old[std::max(k - 1, 0)];
                b[j] = old[k];
                c[j] = old[std::min(k + 1, last)];
                d[j] = old[std::min(k + 2, last)];
            }
        float* y = samples + from;
        for (int32_t j = 0; j < count; ++j)
            y[j] = CatmullRom(a[j], b[j], c[j], d[j], f[j]);
    }
    samples[newCount - 1] = old[last];
}

// Whether the counts are the cubic's: a change, at least four old values and at most kCubicStretchMax either side.
bool CubicTakes(int32_t oldCount, int32_t newCount)
{
    return newCount >= 2 && oldCount != newCount && oldCount >= 4 && oldCount <= kCubicStretchMax &&
           newCount <= kCubicStretchMax;
}

// True when the counts leave nothing to do or take the linear stretch (which has run then), not the cubic.
bool CubicPassedOn(float* samples, int32_t oldCount, int32_t newCount)
{
    if (CubicTakes(oldCount, newCount))
        return false;
    if (newCount >= 2 && oldCount != newCount && oldCount > 0)
        StretchSamples(samples, oldCount, newCount);
    return true;
}
}  // namespace

void StretchSamplesCubic(float* samples, int32_t oldCount, int32_t newCount)
{
    StretchSamplesCubicFrom(samples, 0, oldCount, newCount);
}

void StretchSamplesCubicFrom(float* samples, int32_t first, int32_t oldCount, int32_t newCount)
{
    const int32_t turn = first > 0 && first < oldCount ? first : 0;
    if (!CubicTakes(oldCount, newCount))
    {
        // Nothing to stretch, or the linear stretch: the values turned first.
        RotateSamples(samples, turn, oldCount);
        CubicPassedOn(samples, oldCount, newCount);
        return;
    }
    const double scale = double(oldCount - 1) / double(newCount - 1);
    CubicThrough(
        samples, oldCount, newCount, [scale](int32_t j) { return double(j) * scale; }, scale, turn);
}

void StretchSamplesEased(float* samples, int32_t oldCount, int32_t newCount)
{
    // x(j) = j + (oldCount - newCount) w(j / (newCount - 1)), w(u) = 3 u^2 - 2 u^3: x' = 1 at both ends, rising (or
    // falling) to 1 + 1.5 (oldCount - newCount) / (newCount - 1) midway; a growth above two thirds of the new count
    // would turn back, and takes the even stretch.
    if (3 * (newCount - oldCount) > 2 * (newCount - 1))
    {
        StretchSamplesCubic(samples, oldCount, newCount);
        return;
    }
    if (CubicPassedOn(samples, oldCount, newCount))
        return;
    const double inverse = 1.0 / double(newCount - 1);
    const double change = double(oldCount - newCount);
    CubicThrough(samples, oldCount, newCount,
                 [inverse, change](int32_t j)
                 {
                     const double u = double(j) * inverse;
                     return double(j) + change * (u * u * (3.0 - 2.0 * u));
                 });
}

void StretchOldest(float* samples, int32_t oldCount, int32_t newCount, int32_t span)
{
    if (oldCount <= 0 || newCount == oldCount)
        return;
    span = std::min(oldCount, std::max(span, 4 * std::abs(newCount - oldCount)));
    const int32_t stretched = span + (newCount - oldCount);
    // The rest moves out of the way first as the line grows, after the span has shrunk as it shrinks.
    if (newCount > oldCount)
        std::memmove(samples + stretched, samples + span, sizeof(float) * size_t(oldCount - span));
    if (span < oldCount)
        StretchSamplesEased(samples, span, stretched);
    else
        StretchSamplesCubic(samples, span, stretched);
    if (newCount < oldCount)
        std::memmove(samples + stretched, samples + span, sizeof(float) * size_t(oldCount - span));
}

void RotateSamples(float* samples, int32_t first, int32_t count)
{
    // The shorter side waits on the stack while the longer one moves in one block copy, a fraction of the cost of
    // std::rotate's element swaps; sides too long for the stack take those.
    constexpr int32_t kKept = 1024;
    if (first <= 0 || first >= count)
        return;
    float* s = samples;
    const int32_t k = first;
    const int32_t rest = count - k;
    float kept[kKept];
    if (k <= rest && k <= kKept)
    {
        std::memcpy(kept, s, sizeof(float) * size_t(k));
        std::memmove(s, s + k, sizeof(float) * size_t(rest));
        std::memcpy(s + rest, kept, sizeof(float) * size_t(k));
    }
    else if (rest < k && rest <= kKept)
    {
        std::memcpy(kept, s + k, sizeof(float) * size_t(rest));
        std::memmove(s + rest, s, sizeof(float) * size_t(k));
        std::memcpy(s, kept, sizeof(float) * size_t(rest));
    }
    else
        std::rotate(s, s + k, s + count);
}
