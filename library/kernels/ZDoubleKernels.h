#pragma once
// Double-precision and integer array kernels: sign, ramps, clamping, affine maps, powers, exchange,
// interleaved-pair operations and the bounded fixed-point ramp of the resampling read.
// Arrays need no alignment; an output may be its own input; a count of 0 or less does nothing.

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using NegateDoubleFn = void (*)(double* x, int32_t n);
using RampDoubleFn = double (*)(double* dst, int32_t n, double start, double step);
using ClampDoubleFn = void (*)(double* dst, const double* src, int32_t n, double lo, double hi);
using AffineDoubleFn = void (*)(double* dst, const double* src, int32_t n, double a, double b);
using PairsDoubleFn = void (*)(double* dst, const double* src, int32_t n);
using PowerDoubleFn = void (*)(double* dst, const double* src, int32_t n);
using SwapDoubleFn = void (*)(double* a, double* b, int32_t n);
using RampInt64BoundedFn = int64_t (*)(int64_t* v, int32_t n, int64_t start, int64_t step, int64_t limit,
                                       int32_t* count);

extern ZKernelEntry<NegateDoubleFn, 117> NegateDouble;  // x = -x by the sign bit, in place
extern ZKernelEntry<RampDoubleFn, 118> RampDouble;  // start + i*step; returns start + n*step
extern ZKernelEntry<ClampDoubleFn, 119> ClampDouble;  // max(min(src, hi), lo); NaN gives hi
extern ZKernelEntry<AffineDoubleFn, 120> AddConstMulConstDouble;  // (src + a) * b
extern ZKernelEntry<AffineDoubleFn, 121> MulConstAddConstDouble;  // src * a + b
extern ZKernelEntry<PairsDoubleFn, 122> ComplexNormalizeDouble;  // n (x, y) pairs scaled to unit length
extern ZKernelEntry<PairsDoubleFn, 123> ComplexMulJDouble;  // n (x, y) pairs turned to (-y, x)
extern ZKernelEntry<PowerDoubleFn, 124> CubeDouble;  // (s*s)*s
extern ZKernelEntry<PowerDoubleFn, 125> Pow4Double;  // (s*s)*(s*s)
extern ZKernelEntry<SwapDoubleFn, 126> SwapDouble;  // exchanges a[i] and b[i] bit for bit
extern ZKernelEntry<RampInt64BoundedFn, 151> RampInt64Bounded;  // one kernel for every level
}

namespace ZKernelsSSE2
{
void NegateDouble(double* x, int32_t n);
double RampDouble(double* dst, int32_t n, double start, double step);
void ClampDouble(double* dst, const double* src, int32_t n, double lo, double hi);
void AddConstMulConstDouble(double* dst, const double* src, int32_t n, double a, double b);
void MulConstAddConstDouble(double* dst, const double* src, int32_t n, double a, double b);
void ComplexNormalizeDouble(double* dst, const double* src, int32_t n);
void ComplexMulJDouble(double* dst, const double* src, int32_t n);
void CubeDouble(double* dst, const double* src, int32_t n);
void Pow4Double(double* dst, const double* src, int32_t n);
void SwapDouble(double* a, double* b, int32_t n);

// Stores start, start + step, ... into v until the value after a stored one exceeds limit (signed).
// count receives the number of stored values whose successor is still within limit (n when none exceeds it,
// n for n <= 0); returns the value after the last one stored (start for n <= 0).
int64_t RampInt64Bounded(int64_t* v, int32_t n, int64_t start, int64_t step, int64_t limit, int32_t* count);
}
