#pragma once
// Square roots of the level detectors' blocks (and of the reverb's energy corrections) in the vector unit. The
// library's element-wise square root keeps the C library's error handling per value, which stops the compiler from
// vectorising it; these give the same correctly rounded results four floats (eight with AVX2) or two doubles (four
// with AVX2) at a time. Any thread, no allocation.

#include <cstdint>

namespace ZDetectorKernels
{
// v[i] = sqrt(v[i]), in place.
void Sqrt(float* v, int32_t n);
// out[i] = float(1.0 / sqrt(1.0 + in[i])), each step in double precision (correctly rounded at any width): the gain
// that takes back an energy ratio 1 + in[i].
void InverseRootOfOnePlus(float* out, const double* in, int32_t n);
// out[i] = sqrt(max(double(in[i]) * scale, 0)), in double precision; NaN gives 0.
void ScaledRoot(double* out, const float* in, int32_t n, double scale);
// The dynamic gain of squared levels in dB: out[i] = float(clamp(depth * clamp((r - threshold) / room, 0, 1),
// -limit, limit)) with r = ScaledRoot's value of in[i], every step in double precision and each clamp taken as
// std::min(std::max(v, low), high) takes it (NaN passes, -0 stays). The same values four doubles at a time in
// the AVX2 build, but for the share: there (r - threshold) times 1 / room, within about a unit in the last place
// of a double of the quotient. out may be in.
void SquaredExcessGain(float* out, const float* in, int32_t n, double scale, double threshold, double room,
                       double depth, double limit);
// Two channels' powers linked towards the louder: with p = std::max(std::max(0.0f, a[i]), b[i]), a[i] becomes
// float(keep * a[i] + link * p) and b[i] likewise, each step in double precision without fused multiply-adds.
// Four values at a time in the AVX2 build.
void LinkPair(float* a, float* b, int32_t n, double keep, double link);
// out[i] = ln(in[i] + offset) within 2 units in the last place, four values at a time (eight in the AVX2 build,
// which fuses its multiply-adds and may differ from the base build in the last bit; within a build a value gets
// the same bits wherever it lies in a block); sums that are not positive finite normal numbers take the C
// library's logarithm. out may be in.
void LnOffset(float* out, const float* in, int32_t n, float offset);
}
