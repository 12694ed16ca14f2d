#pragma once
// Waveform and wavetable kernels: reads of an 8192-point single-cycle table at given phases, a fixed-point phase
// accumulator, twenty-nine phase-shaped waveform types, and the cubic resampling read of the audio-file resampler.
// Table indices wrap modulo 8192. Kernels keep no state; oscillator continuity is the caller's (returned phases).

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

extern WavetableLookupFn WavetableLookupLinear;  // 0
extern WavetableLookupFn WavetableLookupCubic;  // 1
extern PhaseRampFn PhaseRamp;  // 2: returns the phase after the last sample
extern WavetableAccumulatorFn WavetableLinear;  // 3: returns the phase after the last sample
extern WavetableAccumulatorFn WavetableCubic;  // 4: returns the phase after the last sample
extern WaveformTypeFn WaveformType1;  // 5
extern WaveformTypeFn WaveformType2;  // 6
extern WaveformTypeFn WaveformType3;  // 7
extern WaveformTypeFn WaveformType4;  // 8
extern WaveformTypeFn WaveformType5;  // 9
extern WaveformTypeFn WaveformType6;  // 10
extern WaveformTypeFn WaveformType7;  // 11
extern WaveformTypeFn WaveformType8;  // 12
extern WaveformTypeFn WaveformType9;  // 13
extern WaveformTypeFn WaveformType10;  // 14
extern WaveformTypeFn WaveformType11;  // 15
extern WaveformTypeFn WaveformType12;  // 16
extern WaveformTypeFn WaveformType13;  // 17
extern WaveformTypeFn WaveformType14;  // 18
extern WaveformTypeFn WaveformType15;  // 19
extern WaveformTypeFn WaveformType16;  // 20
extern WaveformTypeFn WaveformType17;  // 21
extern WaveformTypeFn WaveformType18;  // 22
extern WaveformTypeFn WaveformType19;  // 23
extern WaveformTypeFn WaveformType20;  // 24
extern WaveformTypeFn WaveformType21;  // 25
extern WaveformTypeFn WaveformType22;  // 26
extern WaveformTypeFn WaveformType23;  // 27
extern WaveformTypeFn WaveformType24;  // 28
extern WaveformTypeFn WaveformType25;  // 29
extern WaveformTypeFn WaveformType26;  // 30
extern WaveformTypeFn WaveformType27;  // 31
extern WaveformTypeFn WaveformType28;  // 32
extern WaveformTypeFn WaveformType29;  // 33
extern PhaseBlockGenerateFn PhaseBlockGenerate;  // 152: cubic read of src at start + j*step, up to limit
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
