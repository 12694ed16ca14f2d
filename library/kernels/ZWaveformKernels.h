#pragma once
// Waveform and wavetable kernels: reads of an 8192-point single-cycle table at given phases, a fixed-point phase
// accumulator, twenty-nine phase-shaped waveform types, and the cubic resampling read of the audio-file resampler.
// Table indices wrap modulo 8192. Kernels keep no state; oscillator continuity is the caller's (returned phases).

#include "library/kernels/ZKernelDispatch.h"

#include <cstdint>

// Points in one wavetable period.
inline constexpr int32_t kWavetableSize = 8192;

namespace ZVectorKernels
{
// holder: the address of the caller's current table pointer, read when the kernel runs.
using WavetableLookupFn = void (*)(const float* const* holder, float* dst, const float* phases, int32_t n);
using PhaseRampFn = double (*)(float* dst, double start, double increment, int32_t n);
using WavetableAccumulatorFn = double (*)(const float* const* holder, float* dst, double start, double increment,
                                          int32_t n);
// params[i >> (shift & 31)] is the parameter of sample i; cubic selects cubic interpolation for every read.
using WaveformTypeFn = void (*)(const float* const* holder, float* dst, const float* phases, const float* params,
                                int32_t shift, int32_t n, bool cubic);
using PhaseBlockGenerateFn = void (*)(float* dst, int32_t n, const float* src, int32_t limit, double start,
                                      double step);

extern ZKernelEntry<WavetableLookupFn, 0> WavetableLookupLinear;
extern ZKernelEntry<WavetableLookupFn, 1> WavetableLookupCubic;
extern ZKernelEntry<PhaseRampFn, 2> PhaseRamp;  // returns the phase after the last sample
extern ZKernelEntry<WavetableAccumulatorFn, 3> WavetableLinear;  // returns the phase after the last sample
extern ZKernelEntry<WavetableAccumulatorFn, 4> WavetableCubic;  // returns the phase after the last sample
extern ZKernelEntry<WaveformTypeFn, 5> WaveformType1;
extern ZKernelEntry<WaveformTypeFn, 6> WaveformType2;
extern ZKernelEntry<WaveformTypeFn, 7> WaveformType3;
extern ZKernelEntry<WaveformTypeFn, 8> WaveformType4;
extern ZKernelEntry<WaveformTypeFn, 9> WaveformType5;
extern ZKernelEntry<WaveformTypeFn, 10> WaveformType6;
extern ZKernelEntry<WaveformTypeFn, 11> WaveformType7;
extern ZKernelEntry<WaveformTypeFn, 12> WaveformType8;
extern ZKernelEntry<WaveformTypeFn, 13> WaveformType9;
extern ZKernelEntry<WaveformTypeFn, 14> WaveformType10;
extern ZKernelEntry<WaveformTypeFn, 15> WaveformType11;
extern ZKernelEntry<WaveformTypeFn, 16> WaveformType12;
extern ZKernelEntry<WaveformTypeFn, 17> WaveformType13;
extern ZKernelEntry<WaveformTypeFn, 18> WaveformType14;
extern ZKernelEntry<WaveformTypeFn, 19> WaveformType15;
extern ZKernelEntry<WaveformTypeFn, 20> WaveformType16;
extern ZKernelEntry<WaveformTypeFn, 21> WaveformType17;
extern ZKernelEntry<WaveformTypeFn, 22> WaveformType18;
extern ZKernelEntry<WaveformTypeFn, 23> WaveformType19;
extern ZKernelEntry<WaveformTypeFn, 24> WaveformType20;
extern ZKernelEntry<WaveformTypeFn, 25> WaveformType21;
extern ZKernelEntry<WaveformTypeFn, 26> WaveformType22;
extern ZKernelEntry<WaveformTypeFn, 27> WaveformType23;
extern ZKernelEntry<WaveformTypeFn, 28> WaveformType24;
extern ZKernelEntry<WaveformTypeFn, 29> WaveformType25;
extern ZKernelEntry<WaveformTypeFn, 30> WaveformType26;
extern ZKernelEntry<WaveformTypeFn, 31> WaveformType27;
extern ZKernelEntry<WaveformTypeFn, 32> WaveformType28;
extern ZKernelEntry<WaveformTypeFn, 33> WaveformType29;
extern ZKernelEntry<PhaseBlockGenerateFn, 152> PhaseBlockGenerate;  // cubic read of src at start + j*step, up to limit
}

namespace ZKernelsSSE2
{
void WavetableLookupLinear(const float* const* holder, float* dst, const float* phases, int32_t n);
void WavetableLookupCubic(const float* const* holder, float* dst, const float* phases, int32_t n);
double PhaseRamp(float* dst, double start, double increment, int32_t n);
double WavetableLinear(const float* const* holder, float* dst, double start, double increment, int32_t n);
double WavetableCubic(const float* const* holder, float* dst, double start, double increment, int32_t n);

// Type k of 1 to 29; the table is indexed by k - 1.
template <int Type>
void WaveformType(const float* const* holder, float* dst, const float* phases, const float* params, int32_t shift,
                  int32_t n, bool cubic);

void PhaseBlockGenerate(float* dst, int32_t n, const float* src, int32_t limit, double start, double step);
}
