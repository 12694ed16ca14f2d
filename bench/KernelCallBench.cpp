// What a call through the kernel table costs beside a direct call of the same SSE2 kernel: tiny blocks, so the
// call itself dominates. Each slot is bound before timing (the first call runs outside the loop).
#include "library/kernels/ZVectorKernels.h"
#include "platform/ZProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
namespace VK = ZVectorKernels;

// Calls per timed iteration, so that the loop's own cost is spread thin.
constexpr int kCalls = 16;

// RunCalls builds a fresh set for each run, so filter history never passes from one benchmark to
// another. The arrays hold 64 elements and n is not checked against that, so an argument in Sizes
// must not exceed 64.
struct Buffers
{
    alignas(32) float a[64] = {};
    alignas(32) float b[64] = {};
    alignas(32) uint8_t bytes[64] = {};
    ZFilterCoefficients section;
    ZFilterSectionState state;
    Buffers()
    {
        platform::SetFlushToZero();
        // A ramp from -0.3 to 0.33. No sample comes near the 10.0 threshold of the AnyAbove pair,
        // so its scan can't end early on a hit.
        for (int i = 0; i < 64; ++i)
            a[i] = 0.01f * float(i) - 0.3f;
        // The history is fed back over millions of calls, so the recursion has to be stable: with
        // a1 and a2 added, as above, the poles have magnitude sqrt(0.2), about 0.45.
        section.b0 = 0.2, section.b1 = 0.4, section.b2 = 0.2, section.a1 = 0.5, section.a2 = -0.2;
    }
};

template <typename Call>
void RunCalls(benchmark::State& state, Call call)
{
    Buffers x;
    const int32_t n = static_cast<int32_t>(state.range(0));
    call(x, n);
    for (auto _ : state)
    {
        for (int k = 0; k < kCalls; ++k)
        {
            call(x, n);
            // Makes the compiler assume memory was read and changed, so it can neither drop the
            // stores to the buffers nor merge the repeated calls.
            benchmark::ClobberMemory();
        }
    }
    // An item is one call, not one sample, so the inverse of the rate is the cost of a call at
    // either block size.
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void TableClamp(benchmark::State& s)
{
    RunCalls(s, [](Buffers& x, int32_t n) { VK::Clamp(x.b, x.a, n, -0.1f, 0.1f); });
}
void DirectClamp(benchmark::State& s)
{
    RunCalls(s, [](Buffers& x, int32_t n) { ZKernelsSSE2::Clamp(x.b, x.a, n, -0.1f, 0.1f); });
}
void TableAnyAbove(benchmark::State& s)
{
    RunCalls(s, [](Buffers& x, int32_t n) { benchmark::DoNotOptimize(VK::AnyAboveThreshold(x.a, n, 10.0f)); });
}
void DirectAnyAbove(benchmark::State& s)
{
    RunCalls(s,
             [](Buffers& x, int32_t n) { benchmark::DoNotOptimize(ZKernelsSSE2::AnyAboveThreshold(x.a, n, 10.0f)); });
}
void TableOnePole(benchmark::State& s)
{
    // The history argument is 0.0 every time and the result goes only to DoNotOptimize, so calls
    // don't depend on each other, unlike the Biquad pair, which carries x.state along.
    RunCalls(s, [](Buffers& x, int32_t n) { benchmark::DoNotOptimize(VK::OnePole(x.b, x.a, n, 0.01, 0.99, 0.0)); });
}
void DirectOnePole(benchmark::State& s)
{
    RunCalls(s, [](Buffers& x, int32_t n)
             { benchmark::DoNotOptimize(ZKernelsSSE2::OnePole(x.b, x.a, n, 0.01, 0.99, 0.0)); });
}
void TableBiquad(benchmark::State& s)
{
    RunCalls(s, [](Buffers& x, int32_t n) { VK::Biquad(&x.section, &x.state, x.a, x.b, n); });
}
void DirectBiquad(benchmark::State& s)
{
    RunCalls(s, [](Buffers& x, int32_t n) { ZKernelsSSE2::Biquad(&x.section, &x.state, x.a, x.b, n); });
}
void TableScramble(benchmark::State& s)
{
    RunCalls(s,
             [](Buffers& x, int32_t n)
             {
                 // A fresh key per call, so whatever one call leaves in it can't reach the next.
                 uint8_t key = VK::kScrambleStartKey;
                 VK::ScrambleBytes(x.bytes, n, key);
             });
}
void DirectScramble(benchmark::State& s)
{
    RunCalls(s,
             [](Buffers& x, int32_t n)
             {
                 uint8_t key = VK::kScrambleStartKey;
                 ZKernelsSSE2::ScrambleBytes(x.bytes, n, key);
             });
}

// With four floats to an SSE2 register, 1 is less than one vector and 8 is exactly two.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(8); }

BENCHMARK(TableClamp)->Apply(Sizes);
BENCHMARK(DirectClamp)->Apply(Sizes);
BENCHMARK(TableAnyAbove)->Apply(Sizes);
BENCHMARK(DirectAnyAbove)->Apply(Sizes);
BENCHMARK(TableOnePole)->Apply(Sizes);
BENCHMARK(DirectOnePole)->Apply(Sizes);
BENCHMARK(TableBiquad)->Apply(Sizes);
BENCHMARK(DirectBiquad)->Apply(Sizes);
BENCHMARK(TableScramble)->Apply(Sizes);
BENCHMARK(DirectScramble)->Apply(Sizes);
}
