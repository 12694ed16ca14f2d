/*
 * Every kernel appears twice under one name: as a dispatch entry in ZVectorKernels and as a plain
 * SSE2 function with the same signature. The entries are typed by the function-pointer aliases
 * above them, so an alias, its entry and its SSE2 declaration have to change together. State that
 * runs on across blocks, such as a ramp position or a previous sample, travels through arguments,
 * references and return values, and the caller keeps it between calls.
 */
#pragma once
// Single-precision element-wise kernels: silence test, peak, output clamp, negation, ramps, modulo, differences,
// de-interleave, gain ramps, multiply-accumulate into one or two destinations, and two-input mixes.
// Conventions of every kernel: outputs first, then inputs, an int32 count (<= 0 does nothing), then scalars;
// an output may be its own input; no alignment needed; no allocation, no lock, no throw.

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using AnyAboveThresholdFn = bool (*)(const float* x, int32_t n, float threshold);
using MaxAbsFn = float (*)(const float* x, int32_t n);
using NegateFn = void (*)(float* x, int32_t n);
using RampFn = double (*)(float* dst, int32_t n, double start, double step);
using ModConstFn = void (*)(float* dst, const float* src, int32_t n, float c);
using ModFn = void (*)(float* dst, const float* a, const float* b, int32_t n);
using FracFn = void (*)(float* dst, const float* src, int32_t n);
using SubFromConstFn = void (*)(float* dst, const float* src, int32_t n, float c);
using ClampFn = void (*)(float* dst, const float* src, int32_t n, float lo, float hi);
using ClampChannelsFn = void (*)(float* const* channels, int32_t count, int32_t n, float lo, float hi);
using DifferenceFn = float (*)(float* dst, const float* src, int32_t n, float previous);
using SecondDifferenceFn = void (*)(float* dst, const float* src, int32_t n, float& previousSample,
                                    float& previousDifference);
using DeinterleaveFn = void (*)(float* a, float* b, const float* src, int32_t count);
using MulRampFn = double (*)(float* dst, const float* src, int32_t n, double gain, double step);
using MulConstAddFn = void (*)(float* dst, const float* src, int32_t n, float k);
using MulRampAddFn = void (*)(float* dst, const float* src, int32_t n, double gain, double step);
using AddConstMulConstFn = void (*)(float* dst, const float* src, int32_t n, float a, float b);
using AddMulClampFn = void (*)(float* dst, const float* src, int32_t n, float a, float b, float lo, float hi);
using MulConstAddConstFn = void (*)(float* dst, const float* src, int32_t n, float a, float b);
using ScaleToTwoFn = void (*)(float* d1, float* d2, const float* src, int32_t n, float k);
using ScaleAccumulateTwoFn = void (*)(float* d1, float* d2, const float* src, int32_t n, float k);
using MulToTwoFn = void (*)(float* d1, float* d2, const float* a, const float* b, int32_t n);
using MulAccumulateTwoFn = void (*)(float* d1, float* d2, const float* a, const float* b, int32_t n);
using MulMulConstFn = void (*)(float* dst, const float* a, const float* b, int32_t n, float k);
using MulMulConstAddFn = void (*)(float* dst, const float* a, const float* b, int32_t n, float k);
using MixTwoFn = void (*)(float* dst, const float* a, const float* b, int32_t n, float ka, float kb);
using MixInPlaceFn = void (*)(float* dst, const float* src, int32_t n, float kd, float ks);
using MixTwoVarFn = void (*)(float* dst, const float* a, const float* b, int32_t n, const float* ga, const float* gb);
using MixInPlaceVarFn = void (*)(float* dst, const float* src, int32_t n, const float* gd, const float* gs);
using MixTwoRampFn = void (*)(float* dst, const float* a, const float* b, int32_t n, double ga, double stepA, double gb,
                              double stepB);
using LerpFn = void (*)(float* dst, const float* a, const float* b, int32_t n, const float* t);
using Pow4Fn = void (*)(float* dst, const float* src, int32_t n);
using AddFn = void (*)(float* dst, const float* src, int32_t n);
using SwapFn = void (*)(float* a, float* b, int32_t n);
using MulGeometricFn = void (*)(float* dst, const float* src, int32_t n, double ratio);

// True when some |x[i]| >= threshold (NaN never counts); stops at the first one.
extern ZKernelEntry<AnyAboveThresholdFn, 35> AnyAboveThreshold;
// Largest |x[i]|: 0 for n <= 0; NaN is skipped, infinity counts.
extern ZKernelEntry<MaxAbsFn, 169> MaxAbs;
// The second template argument is part of the entry's type and differs for each entry here; the
// sequence has gaps and is not in order everywhere, so look through the whole list before adding a
// number.
extern ZKernelEntry<NegateFn, 36> Negate;  // flips the sign bit in place
// Feeding the result back as the next start joins blocks without a jump: start 0, step 0.25 and n
// 4 return 1.0.
extern ZKernelEntry<RampFn, 37> Ramp;  // returns start + n*step
extern ZKernelEntry<ModConstFn, 38> ModConst;
extern ZKernelEntry<ModFn, 39> Mod;
extern ZKernelEntry<FracFn, 40> Frac;  // x - floor(x)
extern ZKernelEntry<SubFromConstFn, 41> SubFromConst;
extern ZKernelEntry<ClampFn, 42> Clamp;  // NaN counts as 0
// Clamp in place on each of count channels (a null one skipped): a block's outputs in one call.
extern ZKernelEntry<ClampChannelsFn, 170> ClampChannels;
extern ZKernelEntry<DifferenceFn, 43> Difference;  // returns src[n-1]
// Needs two carried values, so they go through references instead of the single return value
// Difference uses.
extern ZKernelEntry<SecondDifferenceFn, 44> SecondDifference;
extern ZKernelEntry<DeinterleaveFn, 45> Deinterleave;  // count = floats in src
extern ZKernelEntry<MulRampFn, 48> MulRamp;  // returns gain + n*step
extern ZKernelEntry<MulConstAddFn, 49> MulConstAdd;
// Unlike MulRamp this returns nothing, so a caller that continues the ramp must work out gain +
// n*step itself: 0.5 with step 0.001 over 100 samples goes on at 0.6.
extern ZKernelEntry<MulRampAddFn, 50> MulRampAdd;
extern ZKernelEntry<AddConstMulConstFn, 51> AddConstMulConst;
extern ZKernelEntry<AddMulClampFn, 52> AddMulClamp;
extern ZKernelEntry<MulConstAddConstFn, 53> MulConstAddConst;
extern ZKernelEntry<ScaleToTwoFn, 54> ScaleToTwo;
extern ZKernelEntry<ScaleAccumulateTwoFn, 55> ScaleAccumulateTwo;
extern ZKernelEntry<MulToTwoFn, 56> MulToTwo;
extern ZKernelEntry<MulAccumulateTwoFn, 57> MulAccumulateTwo;
extern ZKernelEntry<MulMulConstFn, 58> MulMulConst;
extern ZKernelEntry<MulMulConstAddFn, 59> MulMulConstAdd;
extern ZKernelEntry<MixTwoFn, 60> MixTwo;
extern ZKernelEntry<MixInPlaceFn, 61> MixInPlace;
extern ZKernelEntry<MixTwoVarFn, 62> MixTwoVar;
extern ZKernelEntry<MixInPlaceVarFn, 63> MixInPlaceVar;
extern ZKernelEntry<MixTwoRampFn, 64> MixTwoRamp;
extern ZKernelEntry<LerpFn, 65> Lerp;
extern ZKernelEntry<Pow4Fn, 67> Pow4;
extern ZKernelEntry<AddFn, 70> Add;
extern ZKernelEntry<SwapFn, 80> Swap;  // bit-exact exchange
extern ZKernelEntry<MulGeometricFn, 83> MulGeometric;
}

namespace ZKernelsSSE2
{
// The test is >=, so with a threshold of 0 a block of plain zeros already gives true, while an
// empty block gives false.
bool AnyAboveThreshold(const float* x, int32_t n, float threshold);
// For -0.5, NaN, 0.25 the result is 0.5. A result of 0 does not prove silence: an empty block or
// one holding nothing but NaN gives it too.
float MaxAbs(const float* x, int32_t n);
// Flipping the sign bit turns 0 into -0, which a subtraction from 0 would not do.
void Negate(float* x, int32_t n);
double Ramp(float* dst, int32_t n, double start, double step);
void ModConst(float* dst, const float* src, int32_t n, float c);
void Mod(float* dst, const float* a, const float* b, int32_t n);
// Negative input wraps upwards: -0.25 - (-1) gives 0.75. A tiny negative value such as -1e-9
// rounds to exactly 1.0 in single precision, so code that indexes with the result must allow for
// 1.0.
void Frac(float* dst, const float* src, int32_t n);
void SubFromConst(float* dst, const float* src, int32_t n, float c);
void Clamp(float* dst, const float* src, int32_t n, float lo, float hi);
// count is the number of pointers in channels and n the samples in each; both are int32_t, so
// swapping them still compiles. Two channels of 512 samples are count 2, n 512.
void ClampChannels(float* const* channels, int32_t count, int32_t n, float lo, float hi);
// The last input sample is returned because an in-place call has overwritten it by the time the
// caller could read it; pass it as previous for the next block.
float Difference(float* dst, const float* src, int32_t n, float previous);
// Each independent stream needs its own pair of carried values, since a shared pair would mix the
// history of one stream into another.
void SecondDifference(float* dst, const float* src, int32_t n, float& previousSample, float& previousDifference);
// count covers both outputs together, unlike n elsewhere: count 8 puts 4 floats in a and 4 in b.
void Deinterleave(float* a, float* b, const float* src, int32_t count);
double MulRamp(float* dst, const float* src, int32_t n, double gain, double step);
void MulConstAdd(float* dst, const float* src, int32_t n, float k);
void MulRampAdd(float* dst, const float* src, int32_t n, double gain, double step);
void AddConstMulConst(float* dst, const float* src, int32_t n, float a, float b);
void AddMulClamp(float* dst, const float* src, int32_t n, float a, float b, float lo, float hi);
// Has the same signature as AddConstMulConst, so the compiler cannot catch one used for the other,
// nor a and b exchanged.
void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b);
void ScaleToTwo(float* d1, float* d2, const float* src, int32_t n, float k);
// Adds to what d1 and d2 already hold, so both must be initialised first; ScaleToTwo has the same
// signature but overwrites them.
void ScaleAccumulateTwo(float* d1, float* d2, const float* src, int32_t n, float k);
void MulToTwo(float* d1, float* d2, const float* a, const float* b, int32_t n);
void MulAccumulateTwo(float* d1, float* d2, const float* a, const float* b, int32_t n);
void MulMulConst(float* dst, const float* a, const float* b, int32_t n, float k);
void MulMulConstAdd(float* dst, const float* a, const float* b, int32_t n, float k);
void MixTwo(float* dst, const float* a, const float* b, int32_t n, float ka, float kb);
void MixInPlace(float* dst, const float* src, int32_t n, float kd, float ks);
// The gain arrays follow the count although they are inputs, and each must hold n values, one per
// sample.
void MixTwoVar(float* dst, const float* a, const float* b, int32_t n, const float* ga, const float* gb);
void MixInPlaceVar(float* dst, const float* src, int32_t n, const float* gd, const float* gs);
// Each gain is followed by its own step, all four as double, so a wrong order compiles silently.
// No end gains come back; the caller advances both.
void MixTwoRamp(float* dst, const float* a, const float* b, int32_t n, double ga, double stepA, double gb,
                double stepB);
// t is an array of n weights, one per sample, not a single scalar as its place after the count
// might suggest.
void Lerp(float* dst, const float* a, const float* b, int32_t n, const float* t);
void Pow4(float* dst, const float* src, int32_t n);
void Add(float* dst, const float* src, int32_t n);
// Both arrays are read and written. Being bit-exact, the exchange keeps NaN payloads and the sign
// of -0.
void Swap(float* a, float* b, int32_t n);
// The signature neither takes a starting factor nor returns the last one, so a progression cannot
// be carried into a following call through it.
void MulGeometric(float* dst, const float* src, int32_t n, double ratio);
}
