#pragma once
// One modulation step over a block: a source (constant a, or array m) folded into the target x with a signed
// depth, blending from x (depth 0) to the combined value (depth 1). x is updated in place.
// Note the argument order: constant forms take the count second, array forms take the source array second.

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using ConstDepthFn = void (*)(float* x, int32_t n, float a, float depth);
using ArrayDepthFn = void (*)(float* x, const float* m, int32_t n, float depth);

extern ZKernelEntry<ConstDepthFn, 84> AddConstDepth;  // x + depth*a
extern ZKernelEntry<ConstDepthFn, 85> SubConstDepth;  // x - depth*a
extern ZKernelEntry<ConstDepthFn, 86> MaxConstDepth;  // (max(a, x) - x)*depth + x; a NaN a leaves x
extern ZKernelEntry<ConstDepthFn, 87> MinConstDepth;  // (min(a, x) - x)*depth + x
extern ZKernelEntry<ArrayDepthFn, 88> MulDepth;  // (m*x - x)*depth + x
extern ZKernelEntry<ArrayDepthFn, 89> AddDepth;  // m*depth + x
extern ZKernelEntry<ArrayDepthFn, 90> SubDepth;  // x - m*depth
extern ZKernelEntry<ArrayDepthFn, 91> MaxDepth;  // (max(m, x) - x)*depth + x
extern ZKernelEntry<ArrayDepthFn, 92> MinDepth;  // (min(m, x) - x)*depth + x
}

namespace ZKernelsSSE2
{
void AddConstDepth(float* x, int32_t n, float a, float depth);
void SubConstDepth(float* x, int32_t n, float a, float depth);
void MaxConstDepth(float* x, int32_t n, float a, float depth);
void MinConstDepth(float* x, int32_t n, float a, float depth);
void MulDepth(float* x, const float* m, int32_t n, float depth);
void AddDepth(float* x, const float* m, int32_t n, float depth);
void SubDepth(float* x, const float* m, int32_t n, float depth);
void MaxDepth(float* x, const float* m, int32_t n, float depth);
void MinDepth(float* x, const float* m, int32_t n, float depth);
}
