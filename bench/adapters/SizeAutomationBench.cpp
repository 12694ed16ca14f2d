// The worst blocks while a host automates Size: the plug-in module in its default state and the peer (Dragonfly
// Hall Reverb, Debian's dragonfly-reverb-vst) each run 64-sample blocks of stereo noise at 48 kHz, with Size swept
// up and down by the host before every block, the two alternating within every iteration. Each block's time is
// the audio thread's own processor time; the counters give each plug-in's worst block, 99.9th percentile and mean
// in microseconds beside the block's real-time budget (1333 us), and the ratio ours / peer of the percentiles.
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
constexpr int32_t kBlock = 64;
constexpr int32_t kWarmBlocks = 750;  // one second
constexpr int32_t kSweepBlocks = 3000;  // four seconds, two sweeps up and down

int32_t SizeIndex(ZHostedPlugin& plugin)
{
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        if (plugin.GetParameterName(i) == "Size")
            return i;
    return -1;
}

// Block times in microseconds of one automated run, from a fresh start.
void SweepSize(ZHostedPlugin& plugin, int32_t size, std::vector<double>& times)
{
    const ZChannels& noise = benchrender::Noise();
    ZChannels in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    const float start = plugin.GetParameter(size);
    plugin.Start(benchrender::kRate, kBlock, false);
    for (int32_t b = 0; b < kWarmBlocks + kSweepBlocks; ++b)
    {
        if (b >= kWarmBlocks)
        {
            // A triangle between 0.3 and 0.7 over 750 blocks each way.
            const double phase = std::fmod(double(b - kWarmBlocks) / 1500.0, 1.0);
            plugin.SetParameter(size, float(0.3 + 0.4 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase)));
        }
        // The host's own input blocks, as the render host passes them.
        const size_t at = size_t(b) * kBlock;
        for (size_t c = 0; c < 2; ++c)
            std::copy(noise[c].begin() + ptrdiff_t(at), noise[c].begin() + ptrdiff_t(at + kBlock), in[c].begin());
        const double t0 = benchclock::ThreadMicroseconds();
        plugin.Process(inputs, outputs, kBlock, {});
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
    std::vector<double> ourTimes, peerTimes;
    for (auto _ : state)
    {
        SweepSize(plugin, ourSize, ourTimes);
        SweepSize(peer, peerSize, peerTimes);
    }
    Report(state, "ours", ourTimes);
    Report(state, "peer", peerTimes);
    state.counters["budget_us"] = kBlock / benchrender::kRate * 1e6;
    state.counters["ratio_p999_ours_to_peer"] = state.counters["ours_p999_us"] / state.counters["peer_p999_us"];
}
BENCHMARK(BM_SizeAutomation)->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace
