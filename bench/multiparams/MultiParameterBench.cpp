// Propagation cost per processing block in the product's default state size: 45 multiparameters with 241
// links, 8 of them automated by the host every block (the others gliding where a change is pending).
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class BenchPlugin : public ZAudioPluginBase
{
public:
    BenchPlugin() : ZAudioPluginBase("Bench", "Reverb")
    {
        for (int32_t i = 0; i < 241; ++i)
        {
            params.push_back(std::make_unique<ZValueParameter>(0, 1, 0));
            params.back()->SetNames(nullptr, ZString("T") + ZString::FromInteger(i), ZString(), ZString());
            AddParameter(params.back().get(), ZString("Mod"));
        }
        SetSampleRate(48000);
    }
    // The base was given raw pointers to these parameters, and the params vector is destroyed
    // before the base destructor runs, so they are taken out first.
    ~BenchPlugin() override { ClearParameters(); }
    void OnStateLoaded() override {}
    void OnStateLoadedGUI() override {}
    std::vector<std::unique_ptr<ZValueParameter>> params;
};

void BM_PropagationPerBlock(benchmark::State& state)
{
    BenchPlugin plugin;
    ZMultiParameterHost host(&plugin);
    host.CreateMultiParameters(45);
    for (int32_t link = 0; link < 241; ++link)
    {
        // 241 links over 45 multiparameters give the first 16 six links and the others five.
        // Parameters were added in order, so the link number is also the index of its target, and
        // no target is shared.
        ZParameterRange& l = host.Get(link % 45).AddLink();
        l.targetIndex = link;
        l.FullRange = link % 5;
        l.Value.GetValue().Set(0.3);
        l.Range.GetValue().Set(0.5);
    }
    for (int32_t i = 0; i < 45; ++i)
        host.Get(i).Speed.GetValue().Set(0.05);
    host.Setup();
    double v = 0;
    for (auto _ : state)
    {
        // A ramp that restarts after passing 0.9, so the value differs from the previous block's
        // every time.
        v = v > 0.9 ? 0.0 : v + 0.01;
        for (int32_t i = 0; i < 8; ++i)
        {
            // Picks 0, 5, up to 35, which stays below the 45 created.
            host.Get(i * 5).GetValueParameter().SetNormalized(v);
            host.Get(i * 5).GetValueParameter().SetEffectiveNormalized(v);
        }
        host.UpdateActiveFlag();
        host.ProcessSubBlock(32);
        benchmark::DoNotOptimize(plugin.params[0]->GetNormalized());
    }
    // An item is one 32-sample block, so the rate reads as blocks per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropagationPerBlock);
}
