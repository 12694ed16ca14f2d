// The signal library's float e^x beside the C library's expf called element by element (what a caller without the
// library writes), on block lengths the equaliser uses, in small alternating batches; the least time per call of
// each is kept, so load from other processes cannot favour one. The outputs are checked bit for bit against the C
// library's first; a length that disagrees is reported as an error instead of timed.
#include "bench/ZBenchBatch.h"
#include "bench/ZBenchNoise.h"
#include "platform/signal/ZSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
void ExpInterleaved(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Gains in decibels times the equaliser's factor: e^x over about +-2.
    std::vector<float> x = benchnoise::Uniform(size_t(n), uint32_t(n));
    for (float& v : x)
        v *= 2.0f;
    std::vector<float> ours(static_cast<size_t>(n)), peer(static_cast<size_t>(n));
    platform::signal::Exp(ours.data(), x.data(), n);
    for (int i = 0; i < n; ++i)
    {
        const float ref = std::exp(x[size_t(i)]);
        if (std::memcmp(&ref, &ours[size_t(i)], sizeof ref) != 0)
        {
            state.SkipWithError("differs from the C library");
            return;
        }
    }
    const int batch = std::max(1, 4096 / n);
    double oursNs = 1e300, peerNs = 1e300;
    for (auto _ : state)
    {
        benchbatch::KeepLeast(oursNs, batch,
                              [&]
                              {
                                  platform::signal::Exp(ours.data(), x.data(), n);
                                  benchmark::DoNotOptimize(ours.data());
                                  benchmark::ClobberMemory();
                              });
        benchbatch::KeepLeast(peerNs, batch,
                              [&]
                              {
                                  for (int i = 0; i < n; ++i)
                                      peer[size_t(i)] = std::exp(x[size_t(i)]);
                                  benchmark::DoNotOptimize(peer.data());
                                  benchmark::ClobberMemory();
                              });
    }
    state.counters["ours_ns"] = oursNs;
    state.counters["clib_ns"] = peerNs;
    state.counters["ratio"] = peerNs / oursNs;  // above 1: ours is faster
}
}

BENCHMARK(ExpInterleaved)->Arg(1)->Arg(4)->Arg(32)->Arg(1024)->MinTime(0.5);
