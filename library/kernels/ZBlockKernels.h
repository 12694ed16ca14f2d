#pragma once
// Block, channel and spectral kernels: the direct head of the partitioned convolution, strided decimation,
// the conjugate spectrum product, channel power sums, square matrix products, a centred moving average and a
// spectral tilt. Float arrays without alignment requirement; a count of 0 or less does nothing.

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using DirectConvolveFn = void (*)(const float* x, float* y, int32_t n, const float* h, int32_t m);
using StridedFn = void (*)(float* dst, const float* src, int32_t n, int32_t stride);
using ComplexMulConjFn = void (*)(float* dst, const float* a, const float* b, int32_t n);
using ChannelPowerSumFn = void (*)(float* dst, const float* const* channels, int32_t channelCount, int32_t n);
using ChannelReduceFn = void (*)(float* dst, const float* const* channels, int32_t channelCount, int32_t n, float k);
using StridedDotRowsFn = void (*)(float* out, const float* a, const float* b, int32_t n);
using RunningSumFn = void (*)(float* dst, const float* src, int32_t n, int32_t length, bool clampNegative);
using PowerCurveBlocksFn = void (*)(float* dst, const float* src, int32_t n, double slope, double rate);

extern ZKernelEntry<DirectConvolveFn, 34> DirectConvolve;  // y[j] += sum h[k]*x[j-k]; reads m-1 samples before x
extern ZKernelEntry<StridedFn, 46> GatherStrided;  // dst[i] = src[i*stride]
extern ZKernelEntry<StridedFn, 47> AccumulateStrided;  // dst[i] += src[i*stride]
extern ZKernelEntry<ComplexMulConjFn, 66> ComplexMulConj;  // dst = a * conj(b), n interleaved complex values
extern ZKernelEntry<ChannelPowerSumFn, 68> ChannelPowerSum;  // dst = sum of squares over the channels
extern ZKernelEntry<ChannelReduceFn, 69> ChannelReduce;  // dst = k * sum of squares over the channels
extern ZKernelEntry<StridedDotRowsFn, 81> StridedDotRows;  // out = a * b, n x n row-major
extern ZKernelEntry<RunningSumFn, 82> RunningSum;  // centred moving average over length samples
extern ZKernelEntry<PowerCurveBlocksFn, 153> PowerCurveBlocks;  // spectral tilt of slope dB per doubling above 20 Hz
}

namespace ZKernelsSSE2
{
void DirectConvolve(const float* x, float* y, int32_t n, const float* h, int32_t m);
void GatherStrided(float* dst, const float* src, int32_t n, int32_t stride);
void AccumulateStrided(float* dst, const float* src, int32_t n, int32_t stride);
void ComplexMulConj(float* dst, const float* a, const float* b, int32_t n);
void ChannelPowerSum(float* dst, const float* const* channels, int32_t channelCount, int32_t n);
void ChannelReduce(float* dst, const float* const* channels, int32_t channelCount, int32_t n, float k);
void StridedDotRows(float* out, const float* a, const float* b, int32_t n);
void RunningSum(float* dst, const float* src, int32_t n, int32_t length, bool clampNegative);
void PowerCurveBlocks(float* dst, const float* src, int32_t n, double slope, double rate);
}
