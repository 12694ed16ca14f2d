#pragma once
// A steady whole-sample delay through a ring, as a per-sample loop gives it (each sample goes in at the write
// index and the sample lag behind it comes out), without a masked index per sample.

#include <atomic>
#include <cstdint>

// A sample no louder than this (-180 dBFS) is silence to the reverb's delays: over it they take a changed delay at
// once instead of gliding.
constexpr float kDelaySilence = 1e-9f;

namespace ZRingDelayRuns
{
// Exchanges n samples between the ring's read side (from), its write side (to) and the block.
using SwapRun = void (*)(const float* from, float* to, float* samples, int32_t n);
// The processor's run, bound at the first call.
extern std::atomic<SwapRun> gSwapRun;
// The delay of a block that wraps around the ring's end or is longer than the lag.
void DelayWrapping(float* ring, int32_t size, int32_t write, int32_t lag, float* samples, int32_t n);
}  // namespace ZRingDelayRuns

// Delays n samples in place by lag (1 <= lag <= size) through a ring of size floats whose write index is write
// (0 <= write < size); the caller moves its indices on by n. Audio thread.
inline void DelayThroughRing(float* ring, int32_t size, int32_t write, int32_t lag, float* samples, int32_t n)
{
    // Most blocks: the lag at least the block and neither side reaching the ring's end, one run, inline in the
    // caller. A lag below the size is its own remainder: no division.
    const int32_t back = lag < size ? lag : lag % size;
    const int32_t read = write - back < 0 ? write - back + size : write - back;
    if (lag >= n && n <= size - read && n <= size - write)
    {
        ZRingDelayRuns::gSwapRun.load(std::memory_order_relaxed)(ring + read, ring + write, samples, n);
        return;
    }
    ZRingDelayRuns::DelayWrapping(ring, size, write, lag, samples, n);
}
// The same with the build of an instruction-set level (GetCPUFeatureLevel's scale) no higher than this
// processor's: tests compare every build.
void DelayThroughRingAtLevel(int32_t level, float* ring, int32_t size, int32_t write, int32_t lag, float* samples,
                             int32_t n);
// Writes count (at most size) samples from in into the ring from p on, around its end.
void CopyToRing(float* ring, int32_t size, int32_t p, const float* in, int32_t count);
