#pragma once
// A reverb module set up behind a test adapter, and helpers to set parameters as a host would.
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace reverbtest
{
inline std::string Text(const ZString& s) { return s.ToUTF8String(); }

// Value and effective value at once, marking the module for an update when the parameter asks for it.
inline void Set(ZValueParameter& p, double value) { ZReverbSetup::SetValueNow(p, value); }
inline void Set(ZSwitchParameter& p, bool on) { p.SetNormalized(on ? 1.0 : 0.0); }
inline void Set(ZIntegerParameter& p, int32_t value)
{
    p.GetValue().Set(value);
    p.FireValueChanged();
}
inline void Set(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

struct Rig
{
    explicit Rig(double rate = 48000, int32_t channels = 2, int32_t maxBlock = 1024)
        : plugin(std::make_unique<ZDeepverbPlugin>()), adapter(*plugin)
    {
        // Rebuilds in the block, so that a test sees them at once; the background path has its own tests.
        plugin->SetBackgroundBuilds(false);
        plugin->Initialize();
        if (channels > 2)
            plugin->SetRequestedChannelMode(11);  // "Surround", as a module in the modular host
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    ~Rig() { plugin->Uninitialize(); }

    // Runs the signal through in blocks of the given size; returns the output channels.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& input, int32_t block)
    {
        return RunInBlocks(adapter, input, block);
    }

    // Processes the module directly (no chain around it): the update when one is pending, then the block.
    void Direct(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int32_t n)
    {
        std::vector<float*> ip;
        std::vector<float*> op;
        for (auto& c : in)
            ip.push_back(c.data());
        while (ip.size() < 4)
            ip.push_back(nullptr);
        for (auto& c : out)
            op.push_back(c.data());
        if (plugin->TakeProcessingUpdatePending())
            plugin->UpdateProcessing();
        plugin->ProcessBasicPlugin(ip.data(), op.data(), n);
    }

    std::unique_ptr<ZDeepverbPlugin> plugin;
    testsupport::TestAdapter adapter;
};

// Every generator off: the module's wet signal is silence (after a reset, so that nothing fades out).
inline void AllGeneratorsOff(ZDeepverbPlugin& p)
{
    for (auto& e : p.EarlyGenerators())
        e.early.SetNormalized(0.0);
    for (auto& l : p.LateGenerators())
        l.late.SetNormalized(0.0);
    p.Reset();
    p.SetProcessingUpdatePending();
}

inline std::vector<std::vector<float>> Impulse(size_t channels, size_t n)
{
    std::vector<std::vector<float>> s(channels, std::vector<float>(n, 0.0f));
    for (auto& c : s)
        c[0] = 1.0f;
    return s;
}

// Magnitude in dB of one designed section at f.
inline double SectionDb(const ZFilterCoefficients& s, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / s.sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 - s.a1 * z1 - s.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// The decay (seconds to -60 dB) that the first late generator's lines and dampening shelves allow at f, from its
// configured channel 0: each line loses its decay gain per pass and, where a shelf filters it (every Sparse-th
// line), the shelf's attenuation; the lossless mixing spreads the energy over the lines by their lengths, so the
// tail falls by the summed loss over the summed length. The unfiltered lines hold a filtered band a little longer
// than this mean says, so a measured decay comes out up to about 12% longer where the shelves act.
inline double AllowedT60(ZDeepverbPlugin& p, double f)
{
    ZLateReflections& l = p.LateGenerators()[0];
    ZAlgorithmBuildContext& x = l.holder[0];
    const double rate = p.GetSampleRate();
    ZFilterCoefficients low, high;
    const bool lowOn = l.dampLowEnabled.GetState();
    const bool highOn = l.dampHighEnabled.GetState();
    if (lowOn)
        ZFilterDesign::Design(low, ZFilterType::LowShelf, l.dampLow.GetEffectiveValue(),
                              l.dampLowFrequency.GetEffectiveValue(), rate, l.dampLowQ.GetEffectiveValue());
    if (highOn)
        ZFilterDesign::Design(high, ZFilterType::HighShelf, l.dampHigh.GetEffectiveValue(),
                              l.dampHighFrequency.GetEffectiveValue(), rate, l.dampHighQ.GetEffectiveValue());
    const int32_t lowSparse = std::max(1, int32_t(l.dampLowSparse.GetCurrentValue()));
    const int32_t highSparse = std::max(1, int32_t(l.dampHighSparse.GetCurrentValue()));
    double lossDb = 0.0;
    double samples = 0.0;
    for (int32_t r = 0; r < x.delays.GetCount(); ++r)
    {
        const double d = x.delays[r];
        lossDb += -20.0 / std::log(10.0) * d * x.decayPerSample;
        if (lowOn && r % lowSparse == 0)
            lossDb -= SectionDb(low, f);
        if (highOn && r % highSparse == 0)
            lossDb -= SectionDb(high, f);
        samples += d;
    }
    return 60.0 / (lossDb / samples * rate);
}
}  // namespace reverbtest
