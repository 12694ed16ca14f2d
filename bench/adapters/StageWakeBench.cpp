// The block in which a host wakes the engines' second late stages (Multiply moved from 0 while audio runs), beside
// the blocks around it: the plug-in module, freshly opened in its default state for every iteration, runs 64-frame
// blocks of stereo noise at 48 kHz live; Multiply is set to 0.5 before one block after a warm second. Counters, in
// microseconds of the audio thread's processor time: "wake_us" (the best waking block of the iterations),
// "normal_us" (the median block of the second before), "wake_ratio" (the two's ratio), and "wake_faults" (the
// page faults the waking block took, the fewest of the iterations); the peer (Dragonfly Hall Reverb, Debian's
// dragonfly-reverb-vst) runs the same blocks with its Size moved in the same block, interleaved: "peer_step_us" and
// "peer_normal_us".

#include "bench/ZBenchClock.h"
#include "bench/adapters/ZBenchRender.h"
#include "platform/ZThreadInfo.h"
#include "tools/host/ZVst2HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
using benchrender::kPeer;
constexpr int32_t kBlock = 64;
constexpr int32_t kWarmBlocks = 750;
constexpr int32_t kAfterBlocks = 50;

int32_t ParameterIndex(ZHostedPlugin& plugin, const std::string& name)
{
    for (int32_t i = 0; i < plugin.GetParameterCount(); ++i)
        if (plugin.GetParameterName(i) == name)
            return i;
    return -1;
}

struct Run
{
    double step = 0.0;  // the block the parameter moved in
    double normal = 0.0;  // the median of the blocks before
    uint64_t faults = 0;
};

// A fresh instance of the module: warm blocks, then the parameter set to value before one block.
bool RunOnce(const std::string& module, const std::string& name, float value, Run& run)
{
    ZVst2HostedPlugin plugin(module);
    const int32_t index = ParameterIndex(plugin, name);
    if (index < 0)
        return false;
    const ZChannels& noise = benchrender::Noise();
    ZChannels in(2, std::vector<float>(size_t(kBlock))), out(2, std::vector<float>(size_t(kBlock)));
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    plugin.Start(benchrender::kRate, kBlock, false);
    std::vector<double> before;
    for (int32_t b = 0; b < kWarmBlocks + kAfterBlocks; ++b)
    {
        if (b == kWarmBlocks)
            plugin.SetParameter(index, value);
        const size_t at = size_t(b) * size_t(kBlock);
        for (size_t c = 0; c < 2; ++c)
            std::copy(noise[c].begin() + ptrdiff_t(at), noise[c].begin() + ptrdiff_t(at) + kBlock, in[c].begin());
        const uint64_t faults = platform::CurrentThreadMinorFaults();
        const double t0 = benchclock::ThreadMicroseconds();
        plugin.Process(inputs, outputs, kBlock, {});
        const double t = benchclock::ThreadMicroseconds() - t0;
        if (b == kWarmBlocks)
        {
            run.step = t;
            run.faults = platform::CurrentThreadMinorFaults() - faults;
        }
        else if (b < kWarmBlocks && b >= kWarmBlocks / 4)
            before.push_back(t);
    }
    plugin.Stop();
    std::nth_element(before.begin(), before.begin() + ptrdiff_t(before.size() / 2), before.end());
    run.normal = before[before.size() / 2];
    return true;
}

void BM_StageWake(benchmark::State& state)
{
    const std::string ours = benchrender::ModuleBesidePeer(state);
    if (ours.empty())
        return;
    double wake = std::numeric_limits<double>::max(), normal = wake, peerStep = wake, peerNormal = wake;
    uint64_t faults = std::numeric_limits<uint64_t>::max();
    for (auto _ : state)
    {
        Run a, b;
        if (!RunOnce(ours, "Multiply", 0.5f, a) || !RunOnce(kPeer, "Size", 0.7f, b))
        {
            state.SkipWithError("a plug-in lacks the parameter");
            return;
        }
        wake = std::min(wake, a.step);
        normal = std::min(normal, a.normal);
        faults = std::min(faults, a.faults);
        peerStep = std::min(peerStep, b.step);
        peerNormal = std::min(peerNormal, b.normal);
    }
    state.counters["wake_us"] = wake;
    state.counters["normal_us"] = normal;
    state.counters["wake_ratio"] = wake / normal;
    state.counters["wake_faults"] = double(faults);
    state.counters["peer_step_us"] = peerStep;
    state.counters["peer_normal_us"] = peerNormal;
    state.counters["budget_us"] = kBlock / benchrender::kRate * 1e6;
}
BENCHMARK(BM_StageWake)->Iterations(7)->Unit(benchmark::kMillisecond);
}  // namespace
