#pragma once
// A multiband test module: band plug-ins that apply a gain and a latency (the plug-in layer's test double), an
// optional master plug-in, and a rig that runs it through an adapter.
#include "library/plugin/multiband/ZAudioPluginMB.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace mbtest
{
// A band: gain x input delayed by its latency; a settable tail, block limit and input port count.
class Band : public testsupport::GainPlugin
{
public:
    explicit Band(int32_t latency = 0, int32_t inputPorts = 1) : testsupport::GainPlugin(ZString("Band"), latency)
    {
        SetPortLayout(2, inputPorts, 1);
    }
    int32_t GetTailLength() const override { return tail; }
    int32_t GetSleepTail() const override { return sleepTail; }
    void UpdateMaxBlockSize() override
    {
        testsupport::GainPlugin::UpdateMaxBlockSize();
        if (blockLimit > 0)
            internalMaxBlock_ = std::min(internalMaxBlock_, blockLimit);
    }

    int32_t tail = 0;
    int32_t sleepTail = 0;
    int32_t blockLimit = 0;
};

struct ModuleOptions
{
    int32_t bands = 6;
    std::vector<int32_t> latencies;
    bool master = false;
    int32_t masterLatency = 0;
    uint8_t features = 0x68;
    uint8_t features2 = 0x41;
    int32_t inputPorts = 1;
    int32_t defaultBandCount = 3;
};

class Module : public ZAudioPluginMB
{
public:
    explicit Module(const ModuleOptions& options = ModuleOptions())
        : ZAudioPluginMB(ZString("Test Multiband")), options_(options)
    {
        Features = options.features;
        Features2 = options.features2;
        DefaultBandCount = options.defaultBandCount;
        MasterParameterPrefix = ZString("Master");
        for (int32_t b = 0; b < options.bands; ++b)
        {
            const int32_t latency = b < int32_t(options.latencies.size()) ? options.latencies[size_t(b)] : 0;
            auto band = std::make_unique<Band>(latency, options.inputPorts);
            bands.push_back(band.get());
            AddBandPlugin(std::move(band));
        }
        SetPortLayout(2, options.inputPorts, 1);
    }
    void DefineParameters() override
    {
        if (options_.master)
        {
            auto m = std::make_unique<Band>(options_.masterLatency);
            master = m.get();
            SetMasterPlugin(std::move(m));
        }
        ZAudioPluginMB::DefineParameters();
    }

    // With a side-chain the host's channels are stereo buses.
    int32_t AdjustChannelCount(int32_t count) const override
    {
        return options_.inputPorts > 1 ? 2 : ZAudioPluginMB::AdjustChannelCount(count);
    }

    std::vector<Band*> bands;
    Band* master = nullptr;

private:
    ModuleOptions options_;
};

// A set-up stereo module with its adapter.
struct MBRig
{
    explicit MBRig(const ModuleOptions& options = ModuleOptions(), double rate = 48000, int32_t maxBlock = 1024)
        : plugin(options), adapter(plugin)
    {
        plugin.Initialize();
        adapter.SetHostChannelCounts(2 * options.inputPorts, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    // The crossover settings take effect: a set-up under the locks.
    void Setup() { plugin.Setup(); }
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, int32_t block)
    {
        return testsupport::RunInBlocks(adapter, input, block);
    }

    Module plugin;
    testsupport::TestAdapter adapter;
};

inline std::vector<std::vector<float>> Impulse(size_t channels, size_t n, size_t at = 0)
{
    std::vector<std::vector<float>> s(channels, std::vector<float>(n, 0.0f));
    for (auto& c : s)
        c[at] = 1.0f;
    return s;
}

// The position of the largest magnitude.
inline size_t PeakIndex(const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

inline double MaxDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0, size_t shift = 0)
{
    double worst = 0.0;
    for (size_t i = from; i + shift < a.size() && i < b.size(); ++i)
        worst = std::max(worst, double(std::fabs(a[i + shift] - b[i])));
    return worst;
}

// A host change of a parameter of the plug-in's table, at the start of the next block.
inline void HostSet(ZAudioPluginMB& plugin, ZParameter& parameter, double normalized)
{
    const int32_t row = plugin.IndexOfParameter(&parameter);
    if (row >= 0)
        plugin.SetParameterFromHost(0, row, normalized);
}

// A "Crossover type" choice and its deferred rebuild.
inline void ChooseType(ZAudioPluginMB& plugin, int32_t type)
{
    HostSet(plugin, plugin.crossoverType, double(type) / 13.0);
    plugin.FlushCrossoverChoice();
}

inline void ChooseSlope(ZAudioPluginMB& plugin, int32_t slope)
{
    HostSet(plugin, plugin.crossoverMode, double(slope) / 7.0);
    plugin.FlushCrossoverChoice();
}

inline void SetLimitHz(ZAudioPluginMB& plugin, int32_t index, double hz)
{
    plugin.BandLimits[index]->Assign(std::log10(hz));
}
}  // namespace mbtest
