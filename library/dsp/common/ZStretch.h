#pragma once
// Resampling of a float array in place by linear interpolation: the delay line stretches its history with it,
// moving sums their windows, the analyser graph and a reverb node their curves; by a cubic, which the reverb's
// feedback lines take; and by a cubic over a line's oldest part only, for the early reflections' tap lines. And the
// rotation that puts a ring's history in order first.

#include "library/core/containers/ZArray.h"

#include <cstdint>

// Resamples the first oldCount values of samples to newCount values, keeping the first and the last value.
// samples must already hold max(oldCount, newCount) elements. Nothing happens when newCount < 2, oldCount is 0
// or the counts are equal. Any thread, no allocation.
void StretchSamples(float* samples, int32_t oldCount, int32_t newCount);

// The same through a four-point cubic (Catmull-Rom) instead of a line, for up to kCubicStretchMax values either
// side (longer runs take the linear stretch): it takes far less of the highs, which counts where a signal passes
// the stretch again and again (a feedback line whose length glides: after 40 passes noise keeps about 30 % of its
// energy from 8 to 12 kHz at 48 kHz, against 4 % through the linear stretch). Edges take the nearest value; the first
// and last values are kept. Any thread, no allocation (the old values wait on the stack).
constexpr int32_t kCubicStretchMax = 2048;
void StretchSamplesCubic(float* samples, int32_t oldCount, int32_t newCount);
// RotateSamples(samples, first, oldCount) and then StretchSamplesCubic, with the same first newCount values: the
// cubic takes its copy of the old values turned, without moving them first (past newCount, a shrink leaves them
// unturned).
void StretchSamplesCubicFrom(float* samples, int32_t first, int32_t oldCount, int32_t newCount);
// The same cubic through positions that ease in and out: the first and last values keep the pace of their
// neighbours outside (one old value per new one) and the change is taken in between (a smoothstep), so that a
// stretch of part of a line bends nothing at its ends. A growth of more than two thirds of the new count takes the
// even stretch.
void StretchSamplesEased(float* samples, int32_t oldCount, int32_t newCount);
// Resizes a line held oldest first from oldCount to newCount values (samples holds the larger count) by stretching
// or compressing its oldest values only, the ones a line read at its end plays next: at least span of them and four
// times the change (their pace eased from 1 to at most 0.7 or 1.5 midway), or all of them (evenly) when the line is
// no longer; the rest move along. Each value of a line that changes again and again passes the cubic the few times
// it is among the oldest, where stretched whole it passed it at every change. Any thread, no allocation.
void StretchOldest(float* samples, int32_t oldCount, int32_t newCount, int32_t span);

// Turns the first count values so that samples[first] comes first: a ring's history oldest sample first, as a
// stretch takes it. Any thread, no allocation (the shorter side of up to 1024 values waits on the stack).
void RotateSamples(float* samples, int32_t first, int32_t count);

// Sets the element count of a float array to n, resampling its content over the new length. Growing reserves
// n elements up to 8, else the next power of two at or above n; shrinking fits the storage the same way.
template <int32_t N>
void StretchFloatArray(ZArray<float, N, ZHeapKind::Aligned32>& array, int32_t n)
{
    if (n < 0)
        n = 0;
    const int32_t m = array.GetCount();
    if (n == m)
        return;
    const auto fitted = [](int32_t count) { return count <= 8 ? count : zarray_detail::PowerOfTwoAtOrAbove(count); };
    if (n > m)
    {
        array.Reserve(fitted(n));
        array.SetCount(n);  // new elements are zero
        StretchSamples(array.Items(), m, n);
    }
    else
    {
        StretchSamples(array.Items(), m, n);
        array.SetCount(n);
        array.SetCapacity(fitted(n));
    }
}
