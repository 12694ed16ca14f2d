// The worst blocks while a host automates Size: the plug-in module in its default state and the peer (Dragonfly
// Hall Reverb, Debian's dragonfly-reverb-vst) each run blocks of stereo noise at 48 kHz, with Size set by the host
// before every block, the two alternating within every iteration. Sweep: Size swept up and down in 64-sample
// blocks. Jumps/64 and Jumps/128: Size jumped between 0.3 and 0.7 every 40 blocks, so that the engines glide to a
// new size most of the time. Each block's time is the audio thread's own processor time; the counters give each
// plug-in's worst block, 99.9th percentile and mean in microseconds beside the block's real-time budget, and the
// ratio ours / peer of the percentiles.
// The module is AUROVANE_BENCH_PLUGIN in the environment, else the one the build names; a missing peer skips.

#include "bench/ZBenchClock.h"
#include "bench/adapters/ZBenchRender.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using benchrender::kPeer;
constexpr int32_t kWarmBlocks = 750;
constexpr int32_t kAutomatedBlocks = 3000;  // two sweeps up and down, or 75 jumps

enum Shape : int64_t
{
    kSweep,
    kJumps
};

// What the host sets Size to before automated block b.
float SizeAt(int64_t shape, int32_t b)
{
    if (shape == kJumps)
        return (b / 40) % 2 == 0 ? 0.3f : 0.7f;
    // A triangle between 0.3 and 0.7 over 750 blocks each way.
    const double phase = std::fmod(double(b) / 1500.0, 1.0);
    return float(0.3 + 0.4 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase));
}

int32_t SizeIndex(ZHostedPlugin& plugin)
{
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        if (plugin.GetParameterName(i) == "Size")
            return i;
    return -1;
}

// Block times in microseconds of one automated run, from a fresh start.
void AutomateSize(ZHostedPlugin& plugin, int32_t size, int64_t shape, int32_t block, std::vector<double>& times)
{
    const ZChannels& noise = benchrender::Noise();
    ZChannels in(2, std::vector<float>(size_t(block))), out(2, std::vector<float>(size_t(block)));
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    const float start = plugin.GetParameter(size);
    plugin.Start(benchrender::kRate, block, false);
    for (int32_t b = 0; b < kWarmBlocks + kAutomatedBlocks; ++b)
    {
        if (b >= kWarmBlocks)
            plugin.SetParameter(size, SizeAt(shape, b - kWarmBlocks));
        // The host's own input blocks, as the render host passes them.
        const size_t at = size_t(b) * size_t(block);
        for (size_t c = 0; c < 2; ++c)
            std::copy(noise[c].begin() + ptrdiff_t(at), noise[c].begin() + ptrdiff_t(at) + block, in[c].begin());
        const double t0 = benchclock::ThreadMicroseconds();
        plugin.Process(inputs, outputs, block, {});
        const double t = benchclock::ThreadMicroseconds() - t0;
        if (b >= kWarmBlocks)
            times.push_back(t);
    }
    plugin.Stop();
    plugin.SetParameter(size, start);
}

void Report(benchmark::State& state, const std::string& who, std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    double sum = 0.0;
    for (double t : times)
        sum += t;
    state.counters[who + "_worst_us"] = times.back();
    state.counters[who + "_p999_us"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.999))];
    state.counters[who + "_mean_us"] = sum / double(times.size());
}

void BM_SizeAutomation(benchmark::State& state)
{
    const std::string ours = benchrender::ModuleBesidePeer(state);
    if (ours.empty())
        return;
    ZVst2HostedPlugin plugin(ours);
    ZVst2HostedPlugin peer(kPeer);
    const int32_t ourSize = SizeIndex(plugin), peerSize = SizeIndex(peer);
    if (ourSize < 0 || peerSize < 0)
    {
        state.SkipWithError("a plug-in has no parameter named Size");
        return;
    }
    const int64_t shape = state.range(0);
    const int32_t block = int32_t(state.range(1));
    std::vector<double> ourTimes, peerTimes;
    for (auto _ : state)
    {
        AutomateSize(plugin, ourSize, shape, block, ourTimes);
        AutomateSize(peer, peerSize, shape, block, peerTimes);
    }
    Report(state, "ours", ourTimes);
    Report(state, "peer", peerTimes);
    state.counters["budget_us"] = block / benchrender::kRate * 1e6;
    state.counters["ratio_p999_ours_to_peer"] = state.counters["ours_p999_us"] / state.counters["peer_p999_us"];
}
BENCHMARK(BM_SizeAutomation)
    ->ArgNames({"jumps", "block"})
    ->Args({kSweep, 64})
    ->Args({kJumps, 64})
    ->Args({kJumps, 128})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
}  // namespace
