#include "library/modules/reverb/ZRingDelay.h"

#include "library/kernels/ZKernelDispatch.h"

#include <algorithm>
#include <atomic>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// One stretch that wraps on neither side. Each vector is loaded from the read side before it is stored on the
// write side; no later read reaches an earlier write (the lag is at least the stretch).
void SwapRunPlain(const float* from, float* to, float* samples, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const float out = from[i];
        to[i] = samples[i];
        samples[i] = out;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
[[gnu::target("avx2")]] void SwapRunWide(const float* from, float* to, float* samples, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 out = _mm256_loadu_ps(from + i);
        _mm256_storeu_ps(to + i, _mm256_loadu_ps(samples + i));
        _mm256_storeu_ps(samples + i, out);
    }
    SwapRunPlain(from + i, to + i, samples + i, n - i);
}

[[gnu::target("avx512f")]] void SwapRunWider(const float* from, float* to, float* samples, int32_t n)
{
    for (int32_t i = 0; i < n; i += 16)
    {
        const __mmask16 m = n - i >= 16 ? __mmask16(0xffff) : __mmask16((1u << (n - i)) - 1u);
        const __m512 out = _mm512_maskz_loadu_ps(m, from + i);
        _mm512_mask_storeu_ps(to + i, m, _mm512_maskz_loadu_ps(m, samples + i));
        _mm512_mask_storeu_ps(samples + i, m, out);
    }
}
#endif

using ZRingDelayRuns::SwapRun;

SwapRun SwapRunFor(int32_t level)
{
#if defined(__GNUC__) && defined(__x86_64__)
    level = std::min(level, GetCPUFeatureLevel());
    if (level >= ZVectorKernels::kLevelAvx512)
        return SwapRunWider;
    if (level >= ZVectorKernels::kLevelAvx2)
        return SwapRunWide;
#else
    (void)level;
#endif
    return SwapRunPlain;
}

void ResolveSwapRun(const float* from, float* to, float* samples, int32_t n);
}  // namespace

// The processor's run, bound at the first call (constant-initialised: callable before anything has run; two first
// callers bind the same run).
constinit std::atomic<ZRingDelayRuns::SwapRun> ZRingDelayRuns::gSwapRun{ResolveSwapRun};

namespace
{
void ResolveSwapRun(const float* from, float* to, float* samples, int32_t n)
{
    const SwapRun run = SwapRunFor(ZVectorKernels::kLevelAvx512);
    ZRingDelayRuns::gSwapRun.store(run, std::memory_order_relaxed);
    run(from, to, samples, n);
}

// Exchanges n samples through the ring from read and write on, around its end; the read lags the write by at
// least n, so that each output is history the exchange does not write itself.
void SwapThroughRing(SwapRun run, float* ring, int32_t size, int32_t read, int32_t write, float* samples, int32_t n)
{
    while (n > 0)
    {
        const int32_t m = std::min({n, size - read, size - write});
        run(ring + read, ring + write, samples, m);
        read = read + m == size ? 0 : read + m;
        write = write + m == size ? 0 : write + m;
        samples += m;
        n -= m;
    }
}

// count (at most size) samples from the ring at p on, around its end.
void CopyFromRing(const float* ring, int32_t size, int32_t p, float* out, int32_t count)
{
    const int32_t first = std::min(count, size - p);
    std::copy(ring + p, ring + p + first, out);
    std::copy(ring, ring + (count - first), out + first);
}

}  // namespace

void CopyToRing(float* ring, int32_t size, int32_t p, const float* in, int32_t count)
{
    const int32_t first = std::min(count, size - p);
    std::copy(in, in + first, ring + p);
    std::copy(in + first, in + count, ring);
}

void ZRingDelayRuns::DelayWrapping(float* ring, int32_t size, int32_t write, int32_t lag, float* samples, int32_t n)
{
    DelayThroughRingAtLevel(GetCPUFeatureLevel(), ring, size, write, lag, samples, n);
}

void DelayThroughRingAtLevel(int32_t level, float* ring, int32_t size, int32_t write, int32_t lag, float* samples,
                             int32_t n)
{
    const auto back = [size](int32_t p, int32_t by) { return p - by < 0 ? p - by + size : p - by; };
    const auto on = [size](int32_t p, int32_t by) { return p + by >= size ? p + by - size : p + by; };
    if (lag >= n || lag >= size - lag)
    {
        // In runs no longer than the lag, each sample swaps with the ring in one pass.
        const SwapRun run = SwapRunFor(level);
        for (int32_t done = 0; done < n;)
        {
            const int32_t m = std::min(n - done, lag);
            SwapThroughRing(run, ring, size, back(write, lag % size), write, samples + done, m);
            write = on(write, m);
            done += m;
        }
        return;
    }
    // A short lag: a run's samples go in first and its outputs come from just behind them, the runs short enough
    // that the writes do not reach the history still to be read.
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, size - lag);
        CopyToRing(ring, size, write, samples + done, m);
        CopyFromRing(ring, size, back(write, lag), samples + done, m);
        write = on(write, m);
        done += m;
    }
}
