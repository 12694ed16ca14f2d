// The plug-in chain's overhead per block: a trivial class (a copy) run through the whole chain (adapter process
// call, locks, sleep test, transport, sub-block plan, clamp) beside the same copy called directly. Reported as
// the ratio and as the share of one core at 48 kHz stereo. Then the state save and load of a plug-in with 200
// parameters.
#include "bench/dsp/ZBenchRatio.h"
#include "bench/plugin/ZBenchAdapter.h"
#include "library/params/parameters/ZStandardParameters.h"
#include "library/plugin/ZAudioPlugin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class CopyPlugin : public ZAudioPlugin
{
public:
    explicit CopyPlugin(int32_t parameterCount) : ZAudioPlugin(ZString("Bench")), parameters(size_t(parameterCount))
    {
        for (int32_t i = 0; i < parameterCount; ++i)
        {
            parameters[size_t(i)] = std::make_unique<ZValueParameter>(0, 1, 0.5);
            const ZString name = ZString("P") + ZString::FromInteger(i);
            parameters[size_t(i)]->InitReal(this, name, name, ZString());
        }
    }
    void ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n) override
    {
        for (int32_t c = 0; c < GetChannelCount(); ++c)
            std::memcpy(outputs[c], inputs[c], size_t(n) * sizeof(float));
    }
    std::vector<std::unique_ptr<ZValueParameter>> parameters;
};

using Adapter = benchplugin::Adapter;

struct Signal : benchplugin::StereoSignal
{
    explicit Signal(int32_t n) : StereoSignal(n, 64.0f) {}
};

void Chain(benchmark::State& state, int32_t n)
{
    CopyPlugin plugin(4);
    Adapter adapter(plugin);
    plugin.Initialize();
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.SetMaxBlockSize(n);
    adapter.ApplyProcessingSetup(false);
    Signal s(n);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        adapter.ProcessAudio(s.ip, s.op, n);
        benchmark::DoNotOptimize(s.out[0][0]);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Per block: time / block duration at 48 kHz, in percent of one core.
    if (state.iterations() > 0)
        state.counters["core_percent"] = elapsed / double(state.iterations()) / (double(n) / 48000.0) * 100.0;
}

void Direct(benchmark::State& state, int32_t n)
{
    CopyPlugin plugin(4);
    plugin.Initialize();
    Signal s(n);
    for (auto _ : state)
    {
        for (int32_t c = 0; c < 2; ++c)
            std::memcpy(s.op[c], s.ip[c], size_t(n) * sizeof(float));
        benchmark::DoNotOptimize(s.out[0][0]);
    }
}

void StateSave(benchmark::State& state)
{
    CopyPlugin plugin(200);
    Adapter adapter(plugin);
    plugin.Initialize();
    for (int32_t i = 0; i < 200; ++i)
        plugin.parameters[size_t(i)]->SetNormalized(double(i) / 200.0);
    ZBuffer chunk;
    for (auto _ : state)
    {
        adapter.SaveState(chunk);
        benchmark::DoNotOptimize(chunk.GetSize());
    }
    state.counters["bytes"] = double(chunk.GetSize());
}

void StateLoad(benchmark::State& state)
{
    CopyPlugin plugin(200);
    Adapter adapter(plugin);
    plugin.Initialize();
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.ApplyProcessingSetup(false);
    for (int32_t i = 0; i < 200; ++i)
        plugin.parameters[size_t(i)]->SetNormalized(double(i) / 200.0);
    ZBuffer chunk;
    adapter.SaveState(chunk);
    for (auto _ : state)
        benchmark::DoNotOptimize(adapter.LoadState(chunk.GetData(), chunk.GetSize()));
}
}  // namespace

int main(int argc, char** argv)
{
    // Interleaved in one run: each block size with the chain and with the direct call side by side.
    for (int32_t n : {32, 128, 1024})
    {
        const std::string size = "stereo " + std::to_string(n) + " frames";
        benchmark::RegisterBenchmark((size + "/chain").c_str(), [n](benchmark::State& s) { Chain(s, n); });
        benchmark::RegisterBenchmark((size + "/direct").c_str(), [n](benchmark::State& s) { Direct(s, n); });
    }
    benchmark::RegisterBenchmark("state of 200 parameters save/chain", StateSave);
    benchmark::RegisterBenchmark("state of 200 parameters load/chain", StateLoad);
    return benchratio::Main(argc, argv, "chain", "direct");
}
