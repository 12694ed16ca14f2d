// One second of 48 kHz audio in the product's 32-sample sub-blocks: 16 modulators in "Normal" mode (a shape
// read per sub-block, handed to one link each) and 16 in "Envelope" mode (the level follower on a stereo input),
// beside the same shape reads and followers written as a plain loop (no parameters, links or modes), and the
// LFOs again with their "Shape" modulated every sub-block (a table render each). The time
// per iteration is the cost of one second of audio: divided by one second it is the share of a core.
#include "library/multiparams/modulators/ZModulatorHost.h"
#include "library/plugin/ZAudioPlugin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kModBenchRate = 48000;
constexpr int32_t kModBenchBlock = 32;
constexpr int32_t kModBenchBlocks = kModBenchRate / kModBenchBlock;
constexpr int32_t kModBenchCount = 16;

class ModBenchPlugin : public ZAudioPlugin
{
public:
    ModBenchPlugin() : ZAudioPlugin(ZString("Modulator Bench"))
    {
        for (int32_t i = 0; i < kModBenchCount; ++i)
        {
            targets.push_back(std::make_unique<ZValueParameter>(0, 1, 0));
            targets.back()->InitReal(this, ZString("T") + ZString::FromInteger(i), ZString("~"), ZString());
        }
    }
    ~ModBenchPlugin() override { Uninitialize(); }
    void CreateParts() override
    {
        ZAudioPlugin::CreateParts();
        mods.Create(kModBenchCount);
    }
    void NameParameters() override
    {
        ZAudioPlugin::NameParameters();
        mods.RegisterParameters(*this);
    }

    std::vector<std::unique_ptr<ZValueParameter>> targets;
    ZModulatorHost mods{*this};
};

std::unique_ptr<ModBenchPlugin> MakeModBenchPlugin(int32_t mode)
{
    auto plugin = std::make_unique<ModBenchPlugin>();
    plugin->SetHostSampleRate(kModBenchRate);
    plugin->SetHostChannelCount(2);
    plugin->Initialize();
    plugin->Setup();
    for (int32_t k = 0; k < kModBenchCount; ++k)
    {
        ZLFO& lfo = plugin->mods.Get(k);
        lfo.mode = mode;
        lfo.Frequency.StoreEffective(0.5 + 0.1 * k);
        lfo.Enabled.SetNormalized(1.0);
        lfo.Setup();
        const ZLockGuard guard = ZLockGuard::Wait(lfo.GetPartLock());
        ZParameterRange& link = lfo.AddLink();
        link.targetIndex = plugin->IndexOfParameter(plugin->targets[size_t(k)].get());
        link.FullRange = 4;
    }
    return plugin;
}

std::vector<float> ModBenchTone(int32_t n)
{
    std::vector<float> tone(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        tone[size_t(i)] = float(0.3 * std::sin(i * 0.0575) * (1 + 0.5 * std::sin(i * 0.0003)));
    return tone;
}

void BM_Modulators_Normal(benchmark::State& state)
{
    auto plugin = MakeModBenchPlugin(ZLFO::kNormal);
    for (auto _ : state)
    {
        for (int32_t b = 0; b < kModBenchBlocks; ++b)
            plugin->mods.ProcessSubBlock(nullptr, kModBenchBlock, 2);
        benchmark::DoNotOptimize(plugin->targets[0]->GetNormalized());
    }
}

// The same shape reads: phase steps, the interpolated table read, the full-range map into a double.
void BM_PlainLoop_Normal(benchmark::State& state)
{
    auto plugin = MakeModBenchPlugin(ZLFO::kNormal);
    const float* table = plugin->mods.Get(0).Signal.GetWaveTable();
    double phases[kModBenchCount] = {};
    double out[kModBenchCount] = {};
    for (auto _ : state)
    {
        for (int32_t b = 0; b < kModBenchBlocks; ++b)
            for (int32_t k = 0; k < kModBenchCount; ++k)
            {
                const double p = phases[k] - std::floor(phases[k]);
                const double g = 8192.0 * p;
                const auto i = int32_t(g);
                const float f = float(g - i);
                const double v = table[i] + (table[i + 1] - table[i]) * f;
                out[k] = 0.5 * v + 0.5;
                phases[k] += kModBenchBlock * (0.5 + 0.1 * k) / kModBenchRate;
            }
        benchmark::DoNotOptimize(out);
    }
}

// The same 16 LFOs with their "Shape" modulated: a new shape position reaches every generator each sub-block,
// so each renders its 8192-sample table again before its read (the worst case of shape modulation).
void BM_Modulators_ModulatedShape(benchmark::State& state)
{
    auto plugin = MakeModBenchPlugin(ZLFO::kNormal);
    double position = 0;
    for (auto _ : state)
    {
        for (int32_t b = 0; b < kModBenchBlocks; ++b)
        {
            position = position >= 1.0 ? 0.0 : position + 1e-4;
            for (int32_t k = 0; k < kModBenchCount; ++k)
                plugin->mods.Get(k).ShapeSection.Shape.SetEffectiveNormalized(position);
            plugin->mods.ProcessSubBlock(nullptr, kModBenchBlock, 2);
        }
        benchmark::DoNotOptimize(plugin->targets[0]->GetNormalized());
    }
}

void BM_Modulators_Follower(benchmark::State& state)
{
    auto plugin = MakeModBenchPlugin(ZLFO::kEnvelope);
    std::vector<float> left = ModBenchTone(kModBenchRate);
    std::vector<float> right = ModBenchTone(kModBenchRate);
    for (auto _ : state)
    {
        for (int32_t b = 0; b < kModBenchBlocks; ++b)
        {
            float* inputs[2] = {left.data() + b * kModBenchBlock, right.data() + b * kModBenchBlock};
            plugin->mods.ProcessSubBlock(inputs, kModBenchBlock, 2);
        }
        benchmark::DoNotOptimize(plugin->targets[0]->GetNormalized());
    }
}

// The same follower by hand: power sum of the channels, a one-pole attack and release on it, the level
// mapped logarithmically between -50 and 0 dB once per sub-block.
void BM_PlainLoop_Follower(benchmark::State& state)
{
    std::vector<float> left = ModBenchTone(kModBenchRate);
    std::vector<float> right = ModBenchTone(kModBenchRate);
    const float attack = float(1 - std::exp(-1.0 / (0.01 * kModBenchRate)));
    const float release = float(1 - std::exp(-1.0 / (0.1 * kModBenchRate)));
    float env[kModBenchCount] = {};
    double out[kModBenchCount] = {};
    for (auto _ : state)
    {
        for (int32_t b = 0; b < kModBenchBlocks; ++b)
            for (int32_t k = 0; k < kModBenchCount; ++k)
            {
                float e = env[k];
                const float* l = left.data() + b * kModBenchBlock;
                const float* r = right.data() + b * kModBenchBlock;
                for (int32_t i = 0; i < kModBenchBlock; ++i)
                {
                    const float x = 0.5f * (l[i] * l[i] + r[i] * r[i]);
                    e += (x > e ? attack : release) * (x - e);
                }
                env[k] = e;
                const double db = 10 * std::log10(std::max(double(e), 1e-12));
                out[k] = std::clamp((db + 50) / 50, 0.0, 1.0);
            }
        benchmark::DoNotOptimize(out);
    }
}
}  // namespace

// Interleaved: each pair runs side by side in one program.
BENCHMARK(BM_Modulators_Normal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop_Normal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Modulators_ModulatedShape)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Modulators_Follower)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop_Follower)->Unit(benchmark::kMicrosecond);
