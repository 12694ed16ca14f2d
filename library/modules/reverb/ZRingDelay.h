#pragma once
// A steady whole-sample delay through a ring, as a per-sample loop gives it (each sample goes in at the write
// index and the sample lag behind it comes out), without a masked index per sample.

#include <cstdint>

// Delays n samples in place by lag (1 <= lag <= size) through a ring of size floats whose write index is write
// (0 <= write < size); the caller moves its indices on by n. Audio thread.
void DelayThroughRing(float* ring, int32_t size, int32_t write, int32_t lag, float* samples, int32_t n);
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's: tests compare every build.
void DelayThroughRingAtLevel(int32_t level, float* ring, int32_t size, int32_t write, int32_t lag, float* samples,
                             int32_t n);
// Writes count (at most size) samples from in into the ring from p on, around its end.
void CopyToRing(float* ring, int32_t size, int32_t p, const float* in, int32_t count);
