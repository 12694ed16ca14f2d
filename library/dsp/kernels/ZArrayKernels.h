/*
 * Offers each array operation twice: as a function pointer in ZVectorKernels and as a plain
 * function of the same name and parameters in ZKernelsSSE2. A call through the pointer runs
 * whatever implementation it currently holds, while a call to the ZKernelsSSE2 function names that
 * one directly. The function types above the pointers tie the two together, so a changed parameter
 * list has to change in both places. The kernels keep running values in the caller's hands,
 * through return values or reference parameters, so a signal split into blocks stays continuous
 * only if the caller passes them on.
 */
#pragma once
// Single-precision element-wise kernels: silence test, output clamp, negation, ramps, modulo, differences,
// de-interleave, gain ramps, multiply-accumulate into one or two destinations, and two-input mixes.
// Conventions of every kernel: outputs first, then inputs, an int32 count (<= 0 does nothing), then scalars;
// an output may be its own input; no alignment needed; no allocation, no lock, no throw.

#include "library/dsp/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using AnyAboveThresholdFn = bool (*)(const float* x, int32_t n, float threshold);
using NegateFn = void (*)(float* x, int32_t n);
using RampFn = double (*)(float* dst, int32_t n, double start, double step);
using ModConstFn = void (*)(float* dst, const float* src, int32_t n, float c);
using ModFn = void (*)(float* dst, const float* a, const float* b, int32_t n);
using FracFn = void (*)(float* dst, const float* src, int32_t n);
using SubFromConstFn = void (*)(float* dst, const float* src, int32_t n, float c);
using ClampFn = void (*)(float* dst, const float* src, int32_t n, float lo, float hi);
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
extern AnyAboveThresholdFn AnyAboveThreshold;  // 35
// Zero becomes -0, which 0 - x would not give, and a NaN stays a NaN with its sign flipped.
extern NegateFn Negate;  // 36 flips the sign bit in place
// The return value is the start of the next block: start 0, step 0.25 and n 4 return 1.
extern RampFn Ramp;  // 37 returns start + n*step
extern ModConstFn ModConst;  // 38
extern ModFn Mod;  // 39
// Floor rounds downwards, so -0.25 gives 0.75, where cutting off the integer part would give
// -0.25.
extern FracFn Frac;  // 40 x - floor(x)
extern SubFromConstFn SubFromConst;  // 41
// A NaN therefore comes out as 0 for limits -1 and 1.
extern ClampFn Clamp;  // 42 NaN counts as 0
// Pass the result as previous for the next block. It matters most when running in place, where the
// last source value has been overwritten by then.
extern DifferenceFn Difference;  // 43 returns src[n-1]
// Both history values are references the kernel can update, so each signal needs its own pair,
// kept between blocks.
extern SecondDifferenceFn SecondDifference;  // 44
// 512 floats in src give 256 in a and 256 in b; passing the frame count instead would handle only
// half the data.
extern DeinterleaveFn Deinterleave;  // 45 count = floats in src
extern MulRampFn MulRamp;  // 48 returns gain + n*step
// Accumulates, so dst must hold valid values beforehand.
extern MulConstAddFn MulConstAdd;  // 49
// Returns nothing, unlike MulRamp: the caller advances the gain by n*step itself before the next
// block.
extern MulRampAddFn MulRampAdd;  // 50
extern AddConstMulConstFn AddConstMulConst;  // 51
extern AddMulClampFn AddMulClamp;  // 52
// Has the same signature as AddConstMulConst, so the compiler will not notice if one is used in
// place of the other.
extern MulConstAddConstFn MulConstAddConst;  // 53
extern ScaleToTwoFn ScaleToTwo;  // 54
// Shares its signature with ScaleToTwo but adds to both destinations, which must therefore be
// initialised first.
extern ScaleAccumulateTwoFn ScaleAccumulateTwo;  // 55
extern MulToTwoFn MulToTwo;  // 56
extern MulAccumulateTwoFn MulAccumulateTwo;  // 57
extern MulMulConstFn MulMulConst;  // 58
extern MulMulConstAddFn MulMulConstAdd;  // 59
extern MixTwoFn MixTwo;  // 60
// dst is also the first input, with kd as its gain and ks as the gain of src.
extern MixInPlaceFn MixInPlace;  // 61
// ga and gb are arrays here, one gain per sample, so each needs n readable entries.
extern MixTwoVarFn MixTwoVar;  // 62
extern MixInPlaceVarFn MixInPlaceVar;  // 63
// Each start gain is followed by its own step, and all four are doubles, so swapped arguments
// still compile. Neither end gain is returned.
extern MixTwoRampFn MixTwoRamp;  // 64
extern LerpFn Lerp;  // 65
extern Pow4Fn Pow4;  // 67
extern AddFn Add;  // 70
// Being bit-exact, it also preserves NaN payloads and the sign of zero.
extern SwapFn Swap;  // 80 bit-exact exchange
// Takes a ratio but no starting gain and returns nothing, so one call gives the next no value to
// continue from.
extern MulGeometricFn MulGeometric;  // 83
}

namespace ZKernelsSSE2
{
// These names repeat those of the pointers, so code that opens both namespaces must qualify them
// or the call is ambiguous.
bool AnyAboveThreshold(const float* x, int32_t n, float threshold);
void Negate(float* x, int32_t n);
double Ramp(float* dst, int32_t n, double start, double step);
void ModConst(float* dst, const float* src, int32_t n, float c);
void Mod(float* dst, const float* a, const float* b, int32_t n);
void Frac(float* dst, const float* src, int32_t n);
void SubFromConst(float* dst, const float* src, int32_t n, float c);
void Clamp(float* dst, const float* src, int32_t n, float lo, float hi);
float Difference(float* dst, const float* src, int32_t n, float previous);
// The references cannot be null: even a caller with no earlier samples has to supply two floats
// with starting values.
void SecondDifference(float* dst, const float* src, int32_t n, float& previousSample, float& previousDifference);
void Deinterleave(float* a, float* b, const float* src, int32_t count);
double MulRamp(float* dst, const float* src, int32_t n, double gain, double step);
void MulConstAdd(float* dst, const float* src, int32_t n, float k);
void MulRampAdd(float* dst, const float* src, int32_t n, double gain, double step);
void AddConstMulConst(float* dst, const float* src, int32_t n, float a, float b);
void AddMulClamp(float* dst, const float* src, int32_t n, float a, float b, float lo, float hi);
void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b);
void ScaleToTwo(float* d1, float* d2, const float* src, int32_t n, float k);
void ScaleAccumulateTwo(float* d1, float* d2, const float* src, int32_t n, float k);
void MulToTwo(float* d1, float* d2, const float* a, const float* b, int32_t n);
void MulAccumulateTwo(float* d1, float* d2, const float* a, const float* b, int32_t n);
void MulMulConst(float* dst, const float* a, const float* b, int32_t n, float k);
void MulMulConstAdd(float* dst, const float* a, const float* b, int32_t n, float k);
void MixTwo(float* dst, const float* a, const float* b, int32_t n, float ka, float kb);
void MixInPlace(float* dst, const float* src, int32_t n, float kd, float ks);
void MixTwoVar(float* dst, const float* a, const float* b, int32_t n, const float* ga, const float* gb);
void MixInPlaceVar(float* dst, const float* src, int32_t n, const float* gd, const float* gs);
void MixTwoRamp(float* dst, const float* a, const float* b, int32_t n, double ga, double stepA, double gb,
                double stepB);
void Lerp(float* dst, const float* a, const float* b, int32_t n, const float* t);
void Pow4(float* dst, const float* src, int32_t n);
void Add(float* dst, const float* src, int32_t n);
void Swap(float* a, float* b, int32_t n);
// ratio is a double although the samples are floats, which matters because an error in a repeated
// factor grows with the length of the block.
void MulGeometric(float* dst, const float* src, int32_t n, double ratio);
}
