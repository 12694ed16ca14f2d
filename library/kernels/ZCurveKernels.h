#pragma once
// Curve shape kernels: one envelope segment's shape evaluated over a block, either along a ramp of positions
// x_i = start + i*step (formed by repeated addition in 64 bits) or at the positions of a source array.
// Single-precision slots and their double-precision twins read the same records of 64-bit floats, fields in order
// ("-" marks a field of the evaluator that the kernel skips):
//   Linear         -, c, k                               k*x + c
//   Quadratic      a, b, c                               (a*x + b)*x + c
//   SqrtQuadratic  a, b, c, -, -, t, o, g, s             u = sqrt(max(g*x + o, 0))*s + t; (a*u + b)*u + c
//   Cubic          a, b, c, d                            ((a*x + b)*x + c)*x + d
//   OffsetQuartic  o, c4, c3, c2, c1, c0                 X = x + o; c4*X^4 + c3*X^3 + c2*X^2 + c1*X + c0
//   TwoSided...    lower set (6), upper set (6), split   the upper set's value when x >= split
//   Power          o, s, base, range, p, q               (1 - max(1 - ((x + o)*s)^p, 0)^q)*range + base
//   Steps          -, o, base, -, k, step                trunc((x - o)*k)*step + base
//   Square         -, o, even, odd, -, k                 even or odd value by the parity of trunc((x - o)*k)
//   Saw            -, o, base, range, k                  frac((x - o)*k)*range + base
//   Triangle       -, o, base, range, -, k               (1 - |2*frac((x - o)*k) - 1|)*range + base
//   Sine           -, o, base, range, -, k               sin((x - o)*k - pi/2)*range + base
// The two-sided shapes have map kernels only; their evaluators split a ramp at the split themselves.
// Records are read-only; a count of 0 or less writes nothing; a map may run in place.

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

namespace ZVectorKernels
{
using ShapeRampFn = void (*)(const double* shape, float* dst, double start, double step, int32_t n);
using ShapeMapFn = void (*)(const double* shape, float* dst, const float* src, int32_t n);
using ShapeRampDoubleFn = void (*)(const double* shape, double* dst, double start, double step, int32_t n);
using ShapeMapDoubleFn = void (*)(const double* shape, double* dst, const double* src, int32_t n);

extern ZKernelEntry<ShapeRampFn, 93> ShapeLinearRamp;
extern ZKernelEntry<ShapeMapFn, 94> ShapeLinearMap;
extern ZKernelEntry<ShapeRampFn, 95> ShapeQuadraticRamp;
extern ZKernelEntry<ShapeMapFn, 96> ShapeQuadraticMap;
extern ZKernelEntry<ShapeRampFn, 97> ShapeSqrtQuadraticRamp;
extern ZKernelEntry<ShapeMapFn, 98> ShapeSqrtQuadraticMap;
extern ZKernelEntry<ShapeRampFn, 99> ShapeCubicRamp;
extern ZKernelEntry<ShapeMapFn, 100> ShapeCubicMap;
extern ZKernelEntry<ShapeRampFn, 101> ShapeOffsetQuarticRamp;
extern ZKernelEntry<ShapeMapFn, 102> ShapeOffsetQuarticMap;
extern ZKernelEntry<ShapeMapFn, 103> ShapeTwoSidedQuadraticMap;
extern ZKernelEntry<ShapeRampFn, 104> ShapePowerRamp;
extern ZKernelEntry<ShapeMapFn, 105> ShapePowerMap;
extern ZKernelEntry<ShapeMapFn, 106> ShapeTwoSidedPowerMap;
extern ZKernelEntry<ShapeRampFn, 107> ShapeStepsRamp;
extern ZKernelEntry<ShapeMapFn, 108> ShapeStepsMap;
extern ZKernelEntry<ShapeRampFn, 109> ShapeSquareRamp;
extern ZKernelEntry<ShapeMapFn, 110> ShapeSquareMap;
extern ZKernelEntry<ShapeRampFn, 111> ShapeSawRamp;
extern ZKernelEntry<ShapeMapFn, 112> ShapeSawMap;
extern ZKernelEntry<ShapeRampFn, 113> ShapeTriangleRamp;
extern ZKernelEntry<ShapeMapFn, 114> ShapeTriangleMap;
extern ZKernelEntry<ShapeRampFn, 115> ShapeSineRamp;
extern ZKernelEntry<ShapeMapFn, 116> ShapeSineMap;
extern ZKernelEntry<ShapeRampDoubleFn, 127> ShapeLinearRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 128> ShapeLinearMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 129> ShapeQuadraticRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 130> ShapeQuadraticMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 131> ShapeSqrtQuadraticRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 132> ShapeSqrtQuadraticMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 133> ShapeCubicRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 134> ShapeCubicMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 135> ShapeOffsetQuarticRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 136> ShapeOffsetQuarticMapDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 137> ShapeTwoSidedQuadraticMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 138> ShapePowerRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 139> ShapePowerMapDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 140> ShapeTwoSidedPowerMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 141> ShapeStepsRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 142> ShapeStepsMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 143> ShapeSquareRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 144> ShapeSquareMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 145> ShapeSawRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 146> ShapeSawMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 147> ShapeTriangleRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 148> ShapeTriangleMapDouble;
extern ZKernelEntry<ShapeRampDoubleFn, 149> ShapeSineRampDouble;
extern ZKernelEntry<ShapeMapDoubleFn, 150> ShapeSineMapDouble;
}

namespace ZKernelsSSE2
{
void ShapeLinearRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeLinearMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeQuadraticRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeQuadraticMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeSqrtQuadraticRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeSqrtQuadraticMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeCubicRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeCubicMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeOffsetQuarticRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeOffsetQuarticMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeTwoSidedQuadraticMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapePowerRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapePowerMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeTwoSidedPowerMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeStepsRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeStepsMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeSquareRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeSquareMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeSawRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeSawMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeTriangleRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeTriangleMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeSineRamp(const double* shape, float* dst, double start, double step, int32_t n);
void ShapeSineMap(const double* shape, float* dst, const float* src, int32_t n);
void ShapeLinearRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeLinearMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeQuadraticRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeSqrtQuadraticRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeSqrtQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeCubicRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeCubicMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeOffsetQuarticRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeOffsetQuarticMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeTwoSidedQuadraticMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapePowerRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapePowerMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeTwoSidedPowerMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeStepsRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeStepsMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeSquareRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeSquareMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeSawRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeSawMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeTriangleRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeTriangleMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeSineRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeSineMapDouble(const double* shape, double* dst, const double* src, int32_t n);
}
