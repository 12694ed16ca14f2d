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

#include <cstdint>

namespace ZVectorKernels
{
using ShapeRampFn = void (*)(const double* shape, float* dst, double start, double step, int32_t n);
using ShapeMapFn = void (*)(const double* shape, float* dst, const float* src, int32_t n);
using ShapeRampDoubleFn = void (*)(const double* shape, double* dst, double start, double step, int32_t n);
using ShapeMapDoubleFn = void (*)(const double* shape, double* dst, const double* src, int32_t n);

extern ShapeRampFn ShapeLinearRamp;  // 93
extern ShapeMapFn ShapeLinearMap;  // 94
extern ShapeRampFn ShapeQuadraticRamp;  // 95
extern ShapeMapFn ShapeQuadraticMap;  // 96
extern ShapeRampFn ShapeSqrtQuadraticRamp;  // 97
extern ShapeMapFn ShapeSqrtQuadraticMap;  // 98
extern ShapeRampFn ShapeCubicRamp;  // 99
extern ShapeMapFn ShapeCubicMap;  // 100
extern ShapeRampFn ShapeOffsetQuarticRamp;  // 101
extern ShapeMapFn ShapeOffsetQuarticMap;  // 102
extern ShapeMapFn ShapeTwoSidedQuadraticMap;  // 103
extern ShapeRampFn ShapePowerRamp;  // 104
extern ShapeMapFn ShapePowerMap;  // 105
extern ShapeMapFn ShapeTwoSidedPowerMap;  // 106
extern ShapeRampFn ShapeStepsRamp;  // 107
extern ShapeMapFn ShapeStepsMap;  // 108
extern ShapeRampFn ShapeSquareRamp;  // 109
extern ShapeMapFn ShapeSquareMap;  // 110
extern ShapeRampFn ShapeSawRamp;  // 111
extern ShapeMapFn ShapeSawMap;  // 112
extern ShapeRampFn ShapeTriangleRamp;  // 113
extern ShapeMapFn ShapeTriangleMap;  // 114
extern ShapeRampFn ShapeSineRamp;  // 115
extern ShapeMapFn ShapeSineMap;  // 116
extern ShapeRampDoubleFn ShapeLinearRampDouble;  // 127
extern ShapeMapDoubleFn ShapeLinearMapDouble;  // 128
extern ShapeRampDoubleFn ShapeQuadraticRampDouble;  // 129
extern ShapeMapDoubleFn ShapeQuadraticMapDouble;  // 130
extern ShapeRampDoubleFn ShapeSqrtQuadraticRampDouble;  // 131
extern ShapeMapDoubleFn ShapeSqrtQuadraticMapDouble;  // 132
extern ShapeRampDoubleFn ShapeCubicRampDouble;  // 133
extern ShapeMapDoubleFn ShapeCubicMapDouble;  // 134
extern ShapeRampDoubleFn ShapeOffsetQuarticRampDouble;  // 135
extern ShapeMapDoubleFn ShapeOffsetQuarticMapDouble;  // 136
extern ShapeMapDoubleFn ShapeTwoSidedQuadraticMapDouble;  // 137
extern ShapeRampDoubleFn ShapePowerRampDouble;  // 138
extern ShapeMapDoubleFn ShapePowerMapDouble;  // 139
extern ShapeMapDoubleFn ShapeTwoSidedPowerMapDouble;  // 140
extern ShapeRampDoubleFn ShapeStepsRampDouble;  // 141
extern ShapeMapDoubleFn ShapeStepsMapDouble;  // 142
extern ShapeRampDoubleFn ShapeSquareRampDouble;  // 143
extern ShapeMapDoubleFn ShapeSquareMapDouble;  // 144
extern ShapeRampDoubleFn ShapeSawRampDouble;  // 145
extern ShapeMapDoubleFn ShapeSawMapDouble;  // 146
extern ShapeRampDoubleFn ShapeTriangleRampDouble;  // 147
extern ShapeMapDoubleFn ShapeTriangleMapDouble;  // 148
extern ShapeRampDoubleFn ShapeSineRampDouble;  // 149
extern ShapeMapDoubleFn ShapeSineMapDouble;  // 150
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
