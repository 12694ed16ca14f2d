#pragma once
#include <cstdint>

// Sample-rate conversion of ZSampleBuffer channels (ZSampleBuffer::ChangeSampleRate and
// ZSampleBuffer::Resample are defined with these converters).

// The length of a sample of `length` frames at oldRate when brought to newRate: length * newRate /
// oldRate in double, truncated toward zero. Throws "The converted sample length is out of range." (0)
// when the result is not a length a buffer can hold (rates of 0 or less included).
int32_t ComputeResampledLength(int32_t length, double oldRate, double newRate);

// High-quality windowed-sinc read of src (length samples) at positions 0, step, 2 * step, ... into dst
// (newLength samples); positions past the source's end give 0, and the source counts as 0 outside itself.
// Stretching (step <= 1) reads 37 taps of the kernel table: the pass band is that of the source. Shrinking
// (step > 1) stretches the kernel by step, so its cut-off and stop band follow the target's Nyquist
// frequency (what lies above it is attenuated as the stop band does when stretching) and it reads about
// 38.5 * step taps. Needs no guard samples. Allocates nothing.
void ResampleChannelHighQuality(float* dst, int32_t newLength, const float* src, int32_t length, double step);

// Four-point cubic read through the kernel table. src must carry the sample buffer's guards (one
// sample before, three after). The last outputs, whose positions lie beyond index length - 2, are 0.
void ResampleChannelFast(float* dst, int32_t newLength, const float* src, int32_t length, double step);
