#pragma once
// The interior of an in-place linear stretch of a sample array (delay-line histories, tap lines, curves): every
// position computed in double precision with the same operations in the same order whatever the vector width, so
// that a stretch gives the same bits on every processor.
//
// Any thread, no allocation.

#include <cstdint>

namespace ZVectorKernels
{
// For 1 <= i < n, in place: x = double(i) * scale, k = int32_t(x), f = x - double(k),
//   p[i] = float(double(p[k]) + (double(p[k + 1]) - double(p[k])) * f),
// up from i = 1 (a shrink) or down from n - 1 (descending: a growth), each position seeing the values the
// positions before it in that order have left. The caller keeps (n - 1) * scale + 1 within the old values and sets
// p[0] and p[n].
void StretchInterior(float* p, int32_t n, double scale, bool descending);
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's: lets tests compare the builds.
void StretchInteriorAtLevel(int32_t level, float* p, int32_t n, double scale, bool descending);
}
