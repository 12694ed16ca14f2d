// The render host's CPU figure for 60 s of stereo noise at 48 kHz through a plug-in module in its
// default state (blocks of 512, 64 and 32), beside the same render through a peer reverb (Dragonfly Hall Reverb,
// Debian's dragonfly-reverb-vst) loaded in the same process. The two renders alternate within each iteration, so that
// both see the same machine state; the counters give each one's CPU seconds, times real time, and the ratio
// ours / peer (below 1: ours is cheaper). The module is AUROVANE_BENCH_PLUGIN in the environment, else the one
// the build names; a missing peer skips the comparison.

#include "bench/adapters/ZBenchRender.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
using benchrender::kPeer;
using benchrender::kRate;
using benchrender::kSeconds;
using benchrender::Noise;

ZRenderSettings Settings(int32_t block)
{
    ZRenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = block;
    settings.offline = false;
    return settings;
}

void BM_InterleavedRender(benchmark::State& state)
{
    const std::string ours = benchrender::ModuleBesidePeer(state);
    if (ours.empty())
        return;
    ZVst2HostedPlugin plugin(ours);
    ZVst2HostedPlugin peer(kPeer);
    double ourCpu = 0.0, peerCpu = 0.0;
    for (auto _ : state)
    {
        const ZRenderResult a = RenderThrough(plugin, Noise(), Settings(int32_t(state.range(0))));
        const ZRenderResult b = RenderThrough(peer, Noise(), Settings(int32_t(state.range(0))));
        ourCpu += a.cpuSeconds;
        peerCpu += b.cpuSeconds;
        benchmark::DoNotOptimize(a.output[0][1000]);
        benchmark::DoNotOptimize(b.output[0][1000]);
    }
    const double n = double(state.iterations());
    state.counters["ours_cpu_s"] = ourCpu / n;
    state.counters["peer_cpu_s"] = peerCpu / n;
    state.counters["ours_x_realtime"] = kSeconds * n / ourCpu;
    state.counters["peer_x_realtime"] = kSeconds * n / peerCpu;
    state.counters["ratio_ours_to_peer"] = ourCpu / peerCpu;
}
BENCHMARK(BM_InterleavedRender)
    ->ArgName("block")
    ->Arg(512)
    ->Arg(64)
    ->Arg(32)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
}
