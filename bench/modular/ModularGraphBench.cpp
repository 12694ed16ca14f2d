// The module graph's overhead per block: N pass-through modules run by a modular host (adapter process call,
// host chain, graph nodes with their bus buffers, slot meters or none, output routing) beside the same N modules called
// one after the other through their block entry. Stereo, 256-sample blocks at 48 kHz; the ratio is graph / direct.
#include "bench/dsp/ZBenchRatio.h"
#include "bench/plugin/ZBenchAdapter.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/modular/ZBuiltinModules.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = 256;

using Adapter = benchplugin::Adapter;

ZAudioPlugin* CreatePassThrough(ZModule*)
{
    return new ZPassThroughModule(ZString("ZPass"), ZString("Utility"), ZPassThroughModule::Kind::PassThrough, 1, 1);
}

struct Signal : benchplugin::StereoSignal
{
    Signal() : StereoSignal(kBlock, 64.0f) {}
};

void Prepare(ZAudioPluginAdapter& adapter)
{
    adapter.SetHostChannelCounts(2, 2);
    adapter.SetSampleRate(48000);
    adapter.SetMaxBlockSize(kBlock);
    adapter.ApplyProcessingSetup(false);
}

// Chains of up to 16 modules down bus 0, then bus 1 and on, each chain fed by the plug-in input and heard at the
// output. meters: the slots' level meters run too.
void GraphCase(benchmark::State& state, int32_t count, bool meters)
{
    const ZModuleTypeFactory previous = ZModuleType::InstallFactory(ZString("VolPan"), CreatePassThrough);
    {
        ZAudioPluginModularFX host(nullptr, 6);
        host.GetOptions().sleepOnSilence = false;
        host.Initialize();
        Adapter adapter(host);
        Prepare(adapter);
        const ZModuleType& type = *host.FindModuleType(ZString("VolPan"));
        if (!meters)
            host.SetHostingFlags(uint8_t(host.GetHostingFlags() & ~ZAudioPluginWithFX::kHostSlotMetering));
        for (int32_t i = 0; i < count; ++i)
            host.AddModule(i / 16, i % 16, type, false);
        for (int32_t b = 0; b < 6; ++b)
            host.SetBusOutputEnabled(b, b <= (count - 1) / 16);
        host.RebuildGraphLocked();
        Signal s;
        for (auto _ : state)
        {
            adapter.ProcessAudio(s.ip, s.op, kBlock);
            benchmark::DoNotOptimize(s.out[0][0]);
        }
    }
    ZModuleType::InstallFactory(ZString("VolPan"), previous);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void DirectCase(benchmark::State& state, int32_t count)
{
    std::vector<std::unique_ptr<ZAudioPlugin>> modules;
    std::vector<std::unique_ptr<Adapter>> adapters;
    for (int32_t i = 0; i < count; ++i)
    {
        modules.emplace_back(CreatePassThrough(nullptr));
        modules.back()->GetOptions().sleepOnSilence = false;
        modules.back()->Initialize();
        adapters.push_back(std::make_unique<Adapter>(*modules.back()));
        Prepare(*adapters.back());
    }
    Signal s;
    Signal t;
    const ZPluginTransport transport;
    for (auto _ : state)
    {
        float* const* from = s.ip;
        float* const* to = t.op;
        for (auto& module : modules)
        {
            module->ProcessBlock(from, to, kBlock, transport);
            std::swap(from, to);
        }
        benchmark::DoNotOptimize(t.out[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

int main(int argc, char** argv)
{
    for (const int32_t n : {1, 4, 16, 25})
    {
        const std::string name = "PassThroughModules" + std::to_string(n);
        benchmark::RegisterBenchmark((name + "/direct").c_str(), DirectCase, n);
        benchmark::RegisterBenchmark((name + "/graph").c_str(), GraphCase, n, true);
        benchmark::RegisterBenchmark((name + "NoMeters/direct").c_str(), DirectCase, n);
        benchmark::RegisterBenchmark((name + "NoMeters/graph").c_str(), GraphCase, n, false);
    }
    return benchratio::Main(argc, argv, "graph", "direct");
}
