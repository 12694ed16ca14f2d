// The many-line filter sections in the shapes the reverb ring's dampening runs them each block: sixteen lines
// through the high shelf, four through the low shelf, eight through both in series. The lines lie apart in one
// slab, as the ring keeps them. Reports line-samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "bench/ZBenchNoise.h"
#include "library/kernels/ZLaneFilterKernels.h"
#include "platform/ZProcessor.h"

namespace
{
// A shelf of gain dB at frequency (RBJ's cookbook, slope 1 at q).
ZFilterCoefficients Shelf(bool high, double frequency, double dB, double q)
{
    const double A = std::pow(10.0, dB / 40.0), w = 2.0 * std::numbers::pi * frequency / 48000.0;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q), r = 2.0 * std::sqrt(A) * alpha;
    const double s = high ? 1.0 : -1.0;
    const double a0 = (A + 1) - s * (A - 1) * cw + r;
    ZFilterCoefficients c;
    c.b0 = A * ((A + 1) + s * (A - 1) * cw + r) / a0;
    c.b1 = -2 * s * A * ((A - 1) + s * (A + 1) * cw) / a0;
    c.b2 = A * ((A + 1) + s * (A - 1) * cw - r) / a0;
    c.a1 = -2 * s * ((A - 1) - s * (A + 1) * cw) / a0;
    c.a2 = -((A + 1) - s * (A - 1) * cw - r) / a0;
    c.changed = 1;
    return c;
}

struct Lines
{
    std::vector<float> slab;
    std::vector<float*> rows;
    std::vector<ZFilterSectionState> first, second;
    std::vector<ZFilterSectionState*> firstStates, secondStates;
    Lines(int32_t count, int32_t n)
        : slab(benchnoise::Uniform(size_t(count) * size_t(n + 80) + 16, 1, 0.5f)), first(size_t(count)),
          second(size_t(count))
    {
        for (int32_t k = 0; k < count; ++k)
        {
            // Apart by a stride that is not a multiple of 4 KiB, from 64-byte boundaries.
            rows.push_back(slab.data() + size_t(k) * size_t(n + 80));
            firstStates.push_back(&first[size_t(k)]);
            secondStates.push_back(&second[size_t(k)]);
        }
    }
};

// Series: both shelves in one call; TwoPasses: the same through two calls, one per shelf (the same bits).
template <int32_t Count, bool Series, bool High, bool TwoPasses = false>
void RunShelves(benchmark::State& state)
{
    platform::SetFlushToZero();
    const int32_t n = int32_t(state.range(0));
    const ZFilterCoefficients low = Shelf(false, 200.0, -3.0, 0.7), high = Shelf(true, 5000.0, -3.0, 0.7);
    Lines lines(Count, n);
    for (auto _ : state)
    {
        if constexpr (TwoPasses)
        {
            ZVectorKernels::BiquadLines(low, lines.firstStates.data(), lines.rows.data(), Count, n);
            ZVectorKernels::BiquadLines(high, lines.secondStates.data(), lines.rows.data(), Count, n);
        }
        else if constexpr (Series)
            ZVectorKernels::BiquadLinesSeries(low, lines.firstStates.data(), high, lines.secondStates.data(),
                                              lines.rows.data(), Count, n);
        else
            ZVectorKernels::BiquadLines(High ? high : low, lines.firstStates.data(), lines.rows.data(), Count, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * Count);
}

BENCHMARK(RunShelves<16, false, true>)->Name("HighShelf16Lines")->Arg(311)->Arg(64);
BENCHMARK(RunShelves<4, false, false>)->Name("LowShelf4Lines")->Arg(311)->Arg(64);
BENCHMARK(RunShelves<8, true, false>)->Name("BothShelves8Lines")->Arg(311)->Arg(64);
// The ring's call shapes: eight to sixteen lines, blocks of 64 and 512.
BENCHMARK(RunShelves<8, true, false>)->Name("BothShelves8LinesRing")->Arg(512)->Arg(64);
BENCHMARK(RunShelves<12, true, false>)->Name("BothShelves12LinesRing")->Arg(512)->Arg(64);
BENCHMARK(RunShelves<16, true, false>)->Name("BothShelves16LinesRing")->Arg(512)->Arg(64);
BENCHMARK(RunShelves<8, true, false, true>)->Name("BothShelves8LinesTwoPasses")->Arg(512)->Arg(64);
BENCHMARK(RunShelves<16, true, false, true>)->Name("BothShelves16LinesTwoPasses")->Arg(512)->Arg(64);
}
