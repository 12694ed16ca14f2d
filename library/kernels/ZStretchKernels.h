#pragma once
// The in-place linear stretch of a sample array (delay-line histories, tap lines, curves): every position computed in
// double precision with the same operations in the same order whatever the vector width, so that a stretch gives the
// same bits on every processor.
//
// Any thread, no allocation.

#include <cstdint>

namespace ZVectorKernels
{
// StretchSamples (library/dsp/common/ZStretch.h): the first oldCount values resampled in place to newCount values,
// keeping the first and the last. For 0 < i < n = newCount - 1: x = double(i) * scale with
// scale = double(oldCount - 1) * (1.0 / double(n)), k = int32_t(x), f = x - double(k),
//   p[i] = float(double(p[k]) + (double(p[k + 1]) - double(p[k])) * f),
// up from i = 1 when shrinking, down from n - 1 when growing, each position seeing the values the positions before
// it in that order have left.
void Stretch(float* samples, int32_t oldCount, int32_t newCount);
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's: lets tests and benchmarks compare the builds.
void StretchAtLevel(int32_t level, float* samples, int32_t oldCount, int32_t newCount);
}

namespace ZVectorKernels
{
// The cubic stretch's evenly spaced positions (StretchSamplesCubic) in whole vectors, from old values kept apart
// (not written): for j = from .. from + done - 1, x = max(double(j) * scale, 0.0), k = min(int32_t(x), last),
// t = float(x - double(k)) and, with a, b, c, d the old values at k - 1, k, k + 1 and k + 2 held within 0 .. last,
//   y[j - from] = b + 0.5f * t * (c - a + t * (2a - 5b + 4c - d + t * (3 (b - c) + d - a))),
// every product and sum rounded alone in that order (the Catmull-Rom expression the reverb's lines read through).
// Returns done: count down to a whole number of this build's vectors, 0 without one; the caller takes the rest.
int32_t CubicStretchEven(const float* old, int32_t last, double scale, int32_t from, int32_t count, float* y);
// The same in the build of a level no higher than this processor's.
int32_t CubicStretchEvenAtLevel(int32_t level, const float* old, int32_t last, double scale, int32_t from,
                                int32_t count, float* y);
}
