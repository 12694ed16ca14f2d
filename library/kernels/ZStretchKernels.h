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
