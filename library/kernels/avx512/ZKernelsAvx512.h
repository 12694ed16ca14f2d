#pragma once
// The 512-bit build of the kernel table: kernels for processors of level 9 (AVX-512 F, BW, DQ and VL with the
// register state enabled by the OS), each with its slot's signature. Callers go through the table
// (ZVectorKernels); the families bind these here. Slots without a kernel of their own here run the 256-bit
// kernel at level 9 (or the SSE2 kernel where no 256-bit one exists).
//
// Common rules: unaligned loads and stores, no masked access past the count; blocks of 64 floats (four vectors),
// then steps of 8, then single elements with the same formula; products that the formula adds are fused (one
// rounding). Double ramps follow one rule (RampBlocks64 in ZAvx512Support.h).

#include <cstdint>

// ZAVX512(Name) names the 512-bit kernel as the argument after ZAVX2(Name) of a ZKernelSlot where the build
// exists (x86-64); elsewhere the slot keeps its narrower kernels.
#if defined(__x86_64__)
#define ZAVX512(name) , ZKernelsAVX512::name
#else
#define ZAVX512(name)
#endif

namespace ZKernelsAVX512
{
// Elementary arrays.
bool AnyAboveThreshold(const float* x, int32_t n, float threshold);
void Negate(float* x, int32_t n);
double Ramp(float* dst, int32_t n, double start, double step);
void ModConst(float* dst, const float* src, int32_t n, float c);
void Mod(float* dst, const float* a, const float* b, int32_t n);
void Frac(float* dst, const float* src, int32_t n);
void SubFromConst(float* dst, const float* src, int32_t n, float c);
void Clamp(float* dst, const float* src, int32_t n, float lo, float hi);
float Difference(float* dst, const float* src, int32_t n, float previous);
void SecondDifference(float* dst, const float* src, int32_t n, float& previousSample, float& previousDifference);
void Deinterleave(float* a, float* b, const float* src, int32_t count);
double MulRamp(float* dst, const float* src, int32_t n, double gain, double step);
void MulConstAdd(float* dst, const float* src, int32_t n, float k);
void MulRampAdd(float* dst, const float* src, int32_t n, double gain, double step);
void AddConstMulConst(float* dst, const float* src, int32_t n, float a, float b);
void AddMulClamp(float* dst, const float* src, int32_t n, float a, float b, float lo, float hi);
void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b);
void Add(float* dst, const float* src, int32_t n);
// Products and mixes.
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
void ComplexMulConj(float* dst, const float* a, const float* b, int32_t n);
void Pow4(float* dst, const float* src, int32_t n);

// Stereo.
void LRToMidSideHalf(float* mid, float* side, const float* left, const float* right, int32_t n);
void MidSideToLR(float* left, float* right, const float* mid, const float* side, int32_t n);
void PanStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
               bool accumulate, const float* mod);
void PanStereoRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float gainStep,
                   float pan, float panStep, bool accumulate, const float* mod);
void PanStereoMatrix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                     float edge, bool accumulate, const float* mod);
void PanStereoMatrixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain,
                         float gainStep, float pan, float panStep, float edge, float edgeStep, bool accumulate,
                         const float* mod);
void PanToStereo(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float gain, float pan,
                 float width, bool accumulate, const float* mod);
void StereoCrossMix(float* outL, float* outR, const float* inL, const float* inR, int32_t n, float width,
                    bool equalPower);
void StereoCrossMixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, double width,
                        double widthStep, bool equalPower);
void Swap(float* a, float* b, int32_t n);

// Double-precision arrays.
void NegateDouble(double* x, int32_t n);
double RampDouble(double* x, int32_t n, double start, double step);
void ClampDouble(double* dst, const double* src, int32_t n, double lo, double hi);
void AddConstMulConstDouble(double* dst, const double* src, int32_t n, double a, double b);
void MulConstAddConstDouble(double* dst, const double* src, int32_t n, double a, double b);
void ComplexNormalizeDouble(double* dst, const double* src, int32_t n);
void ComplexMulJDouble(double* dst, const double* src, int32_t n);
void CubeDouble(double* dst, const double* src, int32_t n);
void Pow4Double(double* dst, const double* src, int32_t n);
void SwapDouble(double* a, double* b, int32_t n);

// Convolution head, strided copies, channel power, matrix product and running window.
void DirectConvolve(const float* x, float* acc, int32_t n, const float* h, int32_t taps);
void GatherStrided(float* dst, const float* src, int32_t n, int32_t stride);
void AccumulateStrided(float* dst, const float* src, int32_t n, int32_t stride);
void ChannelPowerSum(float* dst, const float* const* channels, int32_t count, int32_t n);
void ChannelReduce(float* dst, const float* const* channels, int32_t count, int32_t n, float scale);
void StridedDotRows(float* out, const float* a, const float* b, int32_t n);
void RunningSum(float* dst, const float* src, int32_t n, int32_t length, bool clampNegative);

// Curve shapes. The record is the segment's (double fields).
void ShapeLinearRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeLinearMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeQuadraticRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeQuadraticMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeSqrtQuadraticRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeSqrtQuadraticMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeCubicRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeCubicMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeOffsetQuarticRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeOffsetQuarticMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeTwoSidedQuarticMap(const double* r, float* dst, const float* src, int32_t n);
void ShapePowerRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapePowerMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeTwoSidedPowerMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeStepsRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeStepsMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeSquareRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeSquareMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeSawRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeSawMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeTriangleRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeTriangleMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeSineRamp(const double* r, float* dst, double start, double step, int32_t n);
void ShapeSineMap(const double* r, float* dst, const float* src, int32_t n);
void ShapeLinearRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeLinearMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeQuadraticRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeQuadraticMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeSqrtQuadraticRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeSqrtQuadraticMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeCubicRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeCubicMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeOffsetQuarticRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeOffsetQuarticMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeTwoSidedQuarticMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapePowerRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapePowerMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeTwoSidedPowerMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeStepsRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeStepsMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeSquareRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeSquareMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeSawRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeSawMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeTriangleRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeTriangleMapDouble(const double* r, double* dst, const double* src, int32_t n);
void ShapeSineRampDouble(const double* r, double* dst, double start, double step, int32_t n);
void ShapeSineMapDouble(const double* r, double* dst, const double* src, int32_t n);

// The evaluation routines of the Power and Sine shapes (blocks of floats or doubles: o, s, base, range, p, q and
// x0, k, base, range), and the vector logarithm, exponential and sine on whole vectors (n a multiple of 16 floats
// or 8 doubles), for the tests.
void PowerShapeEvaluate(const float* block, float* dst, const float* src, int32_t n);
void PowerShapeEvaluateDouble(const double* block, double* dst, const double* src, int32_t n);
void SineShapeEvaluate(const float* block, float* dst, const float* src, int32_t n);
void SineShapeEvaluateDouble(const double* block, double* dst, const double* src, int32_t n);
void VectorLog(float* dst, const float* x, int32_t n);
void VectorExp(float* dst, const float* x, int32_t n);
void VectorSin(float* dst, const float* x, int32_t n);
void VectorLogDouble(double* dst, const double* x, int32_t n);
void VectorExpDouble(double* dst, const double* x, int32_t n);
void VectorSinDouble(double* dst, const double* x, int32_t n);

// Wavetable readers, phase ramp and table oscillators (8192-point tables).
void WavetableLookupLinear(const float* const* holder, float* dst, const float* phases, int32_t n);
void WavetableLookupCubic(const float* const* holder, float* dst, const float* phases, int32_t n);
double PhaseRamp(float* dst, double start, double increment, int32_t n);
double WavetableLinear(const float* const* holder, float* dst, double start, double increment, int32_t n);
double WavetableCubic(const float* const* holder, float* dst, double start, double increment, int32_t n);

// Waveform types 1 to 29 (type t in slot t + 4).
#define ZAVX512_WAVEFORM(type)                                                                                         \
    void WaveformType##type(const float* const* holder, float* dst, const float* phases, const float* shape,           \
                            int32_t shift, int32_t n, bool cubic);
ZAVX512_WAVEFORM(1)
ZAVX512_WAVEFORM(2)
ZAVX512_WAVEFORM(3)
ZAVX512_WAVEFORM(4)
ZAVX512_WAVEFORM(5)
ZAVX512_WAVEFORM(6)
ZAVX512_WAVEFORM(7)
ZAVX512_WAVEFORM(8)
ZAVX512_WAVEFORM(9)
ZAVX512_WAVEFORM(10)
ZAVX512_WAVEFORM(11)
ZAVX512_WAVEFORM(12)
ZAVX512_WAVEFORM(13)
ZAVX512_WAVEFORM(14)
ZAVX512_WAVEFORM(15)
ZAVX512_WAVEFORM(16)
ZAVX512_WAVEFORM(17)
ZAVX512_WAVEFORM(18)
ZAVX512_WAVEFORM(19)
ZAVX512_WAVEFORM(20)
ZAVX512_WAVEFORM(21)
ZAVX512_WAVEFORM(22)
ZAVX512_WAVEFORM(23)
ZAVX512_WAVEFORM(24)
ZAVX512_WAVEFORM(25)
ZAVX512_WAVEFORM(26)
ZAVX512_WAVEFORM(27)
ZAVX512_WAVEFORM(28)
ZAVX512_WAVEFORM(29)
#undef ZAVX512_WAVEFORM

// Block generators.
void PhaseBlockGenerate(float* dst, int32_t n, const float* src, int32_t limit, double start, double step);
void PowerCurveBlocks(float* dst, const float* gain, int32_t n, double x, double span);

// The recursive filters are declared with the filter family (ZFilterKernels.h).

// Modulation depths (slot 89 runs MulConstAdd).
void MulGeometric(float* dst, const float* src, int32_t n, double ratio);
void AddConstDepth(float* x, int32_t n, float a, float depth);
void SubConstDepth(float* x, int32_t n, float a, float depth);
void MaxConstDepth(float* x, int32_t n, float a, float depth);
void MinConstDepth(float* x, int32_t n, float a, float depth);
void MulDepth(float* x, const float* m, int32_t n, float depth);
void SubDepth(float* x, const float* m, int32_t n, float depth);
void MaxDepth(float* x, const float* m, int32_t n, float depth);
void MinDepth(float* x, const float* m, int32_t n, float depth);

// Byte scrambler (slot 154).
void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key);
}
