// The same 60 s render (48 kHz stereo noise, blocks of 512) through the VST 3 and the VST 2 face of one plug-in in
// one process. Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true so that the two
// alternate; the ratio of their times is the figure of interest (they should be within 2 %).
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/adapters/vst2/ZVST2Dispatch.h"
#include "library/adapters/vst3/ZVST3Entry.h"
#include "platform/vst3/ZVst3Host.h"
#include "tests/adapters/plugin/ZTestReverbPlugin.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace platform::vst3;

namespace
{
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 512;
constexpr int32_t kTotal = 60 * kRate;

struct Signal
{
    Signal() : left(kTotal), right(kTotal), outLeft(kBlock), outRight(kBlock)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (int32_t i = 0; i < kTotal; ++i)
        {
            left[size_t(i)] = uniform(random);
            right[size_t(i)] = uniform(random);
        }
    }
    std::vector<float> left, right, outLeft, outRight;
};

Signal& Noise()
{
    static Signal signal;
    return signal;
}

vst2::VstIntPtr HostCallback(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32, vst2::VstIntPtr, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

void BM_RenderVST2(benchmark::State& state)
{
    Signal& s = Noise();
    vst2::AEffect* effect =
        ZVST2DispatchCreateInstance("Aurovane", "Reverb", vst2::FourCharCode('A', 'u', 'r', 'v'), &HostCallback);
    auto dispatch = [&](int32_t opcode, vst2::VstIntPtr value = 0, float opt = 0.0f)
    { return effect->dispatcher(effect, opcode, 0, value, nullptr, opt); };
    dispatch(vst2::effOpen);
    dispatch(vst2::effSetSampleRate, 0, float(kRate));
    dispatch(vst2::effSetBlockSize, kBlock);
    dispatch(vst2::effMainsChanged, 1);
    dispatch(vst2::effStartProcess);
    for (auto _ : state)
        for (int32_t done = 0; done < kTotal; done += kBlock)
        {
            float* in[2] = {s.left.data() + done, s.right.data() + done};
            float* out[2] = {s.outLeft.data(), s.outRight.data()};
            effect->processReplacing(effect, in, out, kBlock);
            benchmark::DoNotOptimize(s.outLeft[0]);
        }
    dispatch(vst2::effClose);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTotal);
}

void BM_RenderVST3(benchmark::State& state)
{
    Signal& s = Noise();
    static const ZVST3ClassDescription& product = ZVST3ProductDescription();
    ModuleEntryPoints entry;
    entry.moduleEntry = [](void*) { return ZVST3ModuleEntry(); };
    entry.moduleExit = [] { return ZVST3ModuleExit(); };
    entry.getPluginFactory = [] { return ZVST3GetPluginFactory(product); };
    HostedPlugin host;
    if (!host.Open(entry, "", kRate, kBlock))
    {
        state.SkipWithError(host.GetError().c_str());
        return;
    }
    for (auto _ : state)
        for (int32_t done = 0; done < kTotal; done += kBlock)
        {
            float* in[2] = {s.left.data() + done, s.right.data() + done};
            float* out[2] = {s.outLeft.data(), s.outRight.data()};
            host.Process(in, out, kBlock);
            benchmark::DoNotOptimize(s.outLeft[0]);
        }
    host.Close();
    state.SetItemsProcessed(int64_t(state.iterations()) * kTotal);
}

BENCHMARK(BM_RenderVST2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenderVST3)->Unit(benchmark::kMillisecond)->Iterations(3);
}
