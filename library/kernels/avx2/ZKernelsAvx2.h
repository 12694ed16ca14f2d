#pragma once
// The 256-bit build of the kernel table: kernels for processors of level 8 (AVX2 with fused multiply-add), each
// with its slot's signature. Callers go through the table (ZVectorKernels); the families bind these here.
//
// Common rules: unaligned loads and stores; a main part of whole blocks (the block size is given per kernel,
// 32 floats unless noted), then the rest one element at a time with the same formula; products that the
// formula adds are fused (one rounding), so results may differ from the SSE2 build in the last bit. Linear
// ramps start lane k at fma(k, step, start), advance by the rounded step of one vector, and restart the tail at
// fma(i0, step, start).

#include <cstdint>

// ZAVX2(Name) names the 256-bit kernel as a further argument of a ZKernelSlot where the build exists (x86-64);
// elsewhere the slot keeps its SSE2 kernel at every level.
#if defined(__x86_64__)
#define ZAVX2(name) , ZKernelsAVX2::name
#else
#define ZAVX2(name)
#endif

namespace ZKernelsAVX2
{
// Array forms of the vector math, eight lanes at a time: n must be a multiple of 8. For tests and tools; the
// kernels inline the routines themselves.
void VectorQuotient(float* dst, const float* a, const float* b, int32_t n);
void VectorSin(float* dst, const float* x, int32_t n);
void VectorCos(float* dst, const float* x, int32_t n);
void VectorLog(float* dst, const float* x, int32_t n);
void VectorExp(float* dst, const float* x, int32_t n);
void VectorPow(float* dst, const float* base, const float* e, int32_t n);

// Elementary arrays.
void DirectConvolve(const float* x, float* y, int32_t n, const float* h, int32_t m);
bool AnyAboveThreshold(const float* x, int32_t n, float threshold);
void Negate(float* x, int32_t n);
double Ramp(float* dst, int32_t n, double start, double step);
void ModConst(float* dst, const float* src, int32_t n, float c);
void Mod(float* dst, const float* a, const float* b, int32_t n);
void Frac(float* dst, const float* src, int32_t n);
void SubFromConst(float* dst, const float* src, int32_t n, float c);
void Clamp(float* dst, const float* src, int32_t n, float lo, float hi);
void ClampChannels(float* const* channels, int32_t count, int32_t n, float lo, float hi);
float Difference(float* dst, const float* src, int32_t n, float previous);
void SecondDifference(float* dst, const float* src, int32_t n, float& previousSample, float& previousDifference);
void Deinterleave(float* a, float* b, const float* src, int32_t count);
void GatherStrided(float* dst, const float* src, int32_t n, int32_t stride);
void AccumulateStrided(float* dst, const float* src, int32_t n, int32_t stride);

// Gains, mixes and modulation depths.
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
void ComplexMulConj(float* dst, const float* a, const float* b, int32_t n);
void Pow4(float* dst, const float* src, int32_t n);
void Add(float* dst, const float* src, int32_t n);
void Swap(float* a, float* b, int32_t n);
void MulGeometric(float* dst, const float* src, int32_t n, double ratio);
void AddConstDepth(float* x, int32_t n, float a, float depth);
void SubConstDepth(float* x, int32_t n, float a, float depth);
void MaxConstDepth(float* x, int32_t n, float a, float depth);
void MinConstDepth(float* x, int32_t n, float a, float depth);
void MulDepth(float* x, const float* m, int32_t n, float depth);
void SubDepth(float* x, const float* m, int32_t n, float depth);
void MaxDepth(float* x, const float* m, int32_t n, float depth);
void MinDepth(float* x, const float* m, int32_t n, float depth);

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

// Mid/side, panorama and stereo width.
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
                    bool normalise);
void StereoCrossMixRamp(float* outL, float* outR, const float* inL, const float* inR, int32_t n, double width,
                        double widthStep, bool normalise);

// Channel power, matrix product and running window.
void ChannelPowerSum(float* dst, const float* const* channels, int32_t channelCount, int32_t n);
void ChannelReduce(float* dst, const float* const* channels, int32_t channelCount, int32_t n, float scale);
void StridedDotRows(float* out, const float* a, const float* b, int32_t n);
void RunningSum(float* dst, const float* src, int32_t n, int32_t length, bool clampNegative);

// Block generators.
void PhaseBlockGenerate(float* dst, int32_t n, const float* src, int32_t limit, double start, double step);
void PowerCurveBlocks(float* dst, const float* src, int32_t n, double slope, double rate);

// Wavetable readers, phase ramp and table oscillators (8192-point tables).
void WavetableLookupLinear(const float* const* holder, float* dst, const float* phases, int32_t n);
void WavetableLookupCubic(const float* const* holder, float* dst, const float* phases, int32_t n);
double PhaseRamp(float* dst, double start, double increment, int32_t n);
double WavetableLinear(const float* const* holder, float* dst, double start, double increment, int32_t n);
double WavetableCubic(const float* const* holder, float* dst, double start, double increment, int32_t n);

// Waveform types 1 to 29 (type n in slot n + 4); types 24 to 27 work in blocks of 256 samples; the skews, squeeze and
// split cycle divide by the refined reciprocal, the bends and the signed power raise by exp(k log x): the warp stage,
// the table read (as WavetableLookupLinear or WavetableLookupCubic), then the window, sine ring, crossfade or shaping.
// Every element by the lanes' formula, so a sample's value does not depend on where the block ends.
void WaveformType1(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType2(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType3(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType4(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType5(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType6(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType7(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType8(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType9(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                   int32_t n, bool cubic);
void WaveformType10(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType11(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType12(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType13(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType14(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType15(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType16(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType17(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType18(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType19(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType20(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType21(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType22(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType23(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType24(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType25(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType26(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType27(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType28(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);
void WaveformType29(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                    int32_t n, bool cubic);

// Curve shapes of envelope segments, float output; shape points at the record (see ZCurveKernels.h).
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

// Curve shapes with double output (the float ones' formulas in doubles throughout).
void ShapePowerRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapePowerMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeSineRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeSineMapDouble(const double* shape, double* dst, const double* src, int32_t n);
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
void ShapeTwoSidedPowerMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeStepsRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeStepsMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeSquareRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeSquareMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeSawRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeSawMapDouble(const double* shape, double* dst, const double* src, int32_t n);
void ShapeTriangleRampDouble(const double* shape, double* dst, double start, double step, int32_t n);
void ShapeTriangleMapDouble(const double* shape, double* dst, const double* src, int32_t n);

// Table slots the wide kernels call, through entries compiled for the baseline (ZDoubleKernels.cpp), so that no
// inline table code is compiled for the wider registers.
namespace table
{
int64_t RampInt64Bounded(int64_t* v, int32_t n, int64_t start, int64_t step, int64_t limit, int32_t* written);
double Ramp(float* dst, int32_t n, double start, double step);  // ZCurveKernels.cpp
void MulConstAddConst(float* dst, const float* src, int32_t n, float a, float b);  // ZCurveKernels.cpp
double RampDouble(double* dst, int32_t n, double start, double step);  // ZCurveKernels.cpp
void MulConstAddConstDouble(double* dst, const double* src, int32_t n, double a, double b);  // ZCurveKernels.cpp
}

// Byte scrambler (slot 154).
void ScrambleBytes(uint8_t* buffer, int32_t n, uint8_t& key);
}
