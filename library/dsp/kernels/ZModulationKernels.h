#pragma once
// One modulation step over a block: a source (constant a, or array m) folded into the target x with a signed
// depth, blending from x (depth 0) to the combined value (depth 1). x is updated in place.
// Note the argument order: constant forms take the count second, array forms take the source array second.

#include "library/dsp/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using ConstDepthFn = void (*)(float* x, int32_t n, float a, float depth);
using ArrayDepthFn = void (*)(float* x, const float* m, int32_t n, float depth);

extern ConstDepthFn AddConstDepth;  // 84 x + depth*a
extern ConstDepthFn SubConstDepth;  // 85 x - depth*a
extern ConstDepthFn MaxConstDepth;  // 86 (max(a, x) - x)*depth + x; a NaN a leaves x
extern ConstDepthFn MinConstDepth;  // 87 (min(a, x) - x)*depth + x
extern ArrayDepthFn MulDepth;  // 88 (m*x - x)*depth + x
extern ArrayDepthFn AddDepth;  // 89 m*depth + x
extern ArrayDepthFn SubDepth;  // 90 x - m*depth
extern ArrayDepthFn MaxDepth;  // 91 (max(m, x) - x)*depth + x
extern ArrayDepthFn MinDepth;  // 92 (min(m, x) - x)*depth + x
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
