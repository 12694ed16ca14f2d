#pragma once
// A limiter module set up behind a test adapter, parameters set as a host would, and test signals.
#include "library/modules/limiter/ZDynamicsPlugin.h"
#include "library/modules/limiter/ZLimiterMBPlugin.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace limitertest
{
using Signal = std::vector<std::vector<float>>;

// Value and effective value at once, marking the module for an update.
inline void Set(ZValueParameter& p, double value)
{
    p.GetValue().Set(value);
    p.GetValue().Clamp();
    p.CommitEffective();
    p.FireValueChanged();
}
inline void Set(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

// A live host: the shared pool runs its threads (the product's reverb modules start them).
inline bool StartPool()
{
    ZWorkerPool::GetDefault().EnsureThreads();
    return true;
}

struct NamedModule
{
    NamedModule() { module.SetName(ZString("Aurovane")); }
    ZModule module;
};

// A limiter ("Limiter", or "LimiterEx" when not lean) of channels channels, stereo unless told, set up at rate
// with blocks of up to maxBlock.
struct Rig
{
    explicit Rig(double rate = 48000.0, int32_t maxBlock = 4096, bool lean = true, int32_t channels = 2)
        : plugin(static_cast<ZDynamicsPlugin*>(lean ? CreateLimiterModule(named.module)
                                                    : CreateLimiterExModule(named.module))),
          adapter(*plugin)
    {
        plugin->GetOptions().smartBypass = false;
        plugin->Initialize();
        adapter.SetHostChannelCounts(channels, channels);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    ~Rig() { plugin->Uninitialize(); }

    // A set-up with the parameters set so far: they are in use from the first block.
    void Apply() { adapter.ApplyProcessingSetup(false); }
    Signal Run(const Signal& input, int32_t block) { return testsupport::RunInBlocks(adapter, input, block); }

    NamedModule named;
    bool pool;
    std::unique_ptr<ZDynamicsPlugin> plugin;
    testsupport::TestAdapter adapter;
};

// A multiband limiter behind a test adapter.
struct MBRig
{
    explicit MBRig(double rate = 48000.0, int32_t maxBlock = 4096)
        : pool(StartPool()), plugin(static_cast<ZLimiterMBPlugin*>(CreateLimiterMBModule(named.module))),
          adapter(*plugin)
    {
        plugin->GetOptions().smartBypass = false;
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    ~MBRig() { plugin->Uninitialize(); }

    void Setup() { adapter.ApplyProcessingSetup(false); }
    Signal Run(const Signal& input, int32_t block) { return testsupport::RunInBlocks(adapter, input, block); }

    NamedModule named;
    bool pool;
    std::unique_ptr<ZLimiterMBPlugin> plugin;
    testsupport::TestAdapter adapter;
};

inline Signal Sine(double amplitude, double hz, double rate, size_t n, size_t channels = 2)
{
    Signal s(channels, std::vector<float>(n));
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < n; ++i)
            s[c][i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate + 0.3 * double(c)));
    return s;
}

// Noise in -amplitude .. amplitude with drum-like bursts every 4800 samples (a decaying hit on top).
inline Signal Noise(double amplitude, size_t n, uint32_t seed, size_t channels = 2)
{
    Signal s(channels, std::vector<float>(n));
    uint32_t x = seed;
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < n; ++i)
        {
            x = x * 1664525u + 1013904223u;
            const double white = double(int32_t(x >> 8) - (1 << 23)) / double(1 << 23);
            const double hit = std::exp(-double(i % 4800) / 300.0);
            s[c][i] = float(amplitude * white * (0.3 + 0.7 * hit));
        }
    return s;
}

inline Signal Impulse(double amplitude, size_t at, size_t n, size_t channels = 2)
{
    Signal s(channels, std::vector<float>(n, 0.0f));
    for (auto& c : s)
        c[at] = float(amplitude);
    return s;
}

inline float Peak(const Signal& s, size_t from = 0)
{
    float peak = 0.0f;
    for (const auto& c : s)
        for (size_t i = from; i < c.size(); ++i)
            peak = std::max(peak, std::fabs(c[i]));
    return peak;
}

inline double Rms(const std::vector<float>& c, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(c[i]) * double(c[i]);
    return std::sqrt(sum / double(std::max<size_t>(to - from, 1)));
}

// The first sample (channel x 1000000 + index) where two signals differ, -1 when they are equal.
inline int64_t FirstDifference(const Signal& a, const Signal& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < std::min(a[c].size(), b[c].size()); ++i)
            if (a[c][i] != b[c][i])
                return int64_t(c) * 1000000 + int64_t(i);
    return -1;
}

// The index of the largest magnitude of a channel.
inline size_t PeakIndex(const std::vector<float>& c)
{
    size_t best = 0;
    for (size_t i = 1; i < c.size(); ++i)
        if (std::fabs(c[i]) > std::fabs(c[best]))
            best = i;
    return best;
}

// Every value parameter of the limiter with its range, for sweeps.
struct Range
{
    ZValueParameter* parameter;
    double minimum;
    double maximum;
};

inline std::vector<Range> ValueRanges(ZDynamicsPlugin& p)
{
    std::vector<Range> r;
    for (ZValueParameter* v :
         {static_cast<ZValueParameter*>(&p.threshold), static_cast<ZValueParameter*>(&p.outputGain),
          static_cast<ZValueParameter*>(&p.inputGain), static_cast<ZValueParameter*>(&p.ceiling),
          static_cast<ZValueParameter*>(&p.absoluteThreshold), static_cast<ZValueParameter*>(&p.kneeSize),
          static_cast<ZValueParameter*>(&p.attack), static_cast<ZValueParameter*>(&p.release),
          static_cast<ZValueParameter*>(&p.peakHold), static_cast<ZValueParameter*>(&p.lookAhead),
          static_cast<ZValueParameter*>(&p.saturation), static_cast<ZValueParameter*>(&p.saturationThreshold)})
        r.push_back({v, v->GetValue().GetMinimum(), v->GetValue().GetMaximum()});
    return r;
}

inline std::vector<ZListParameter*> Lists(ZDynamicsPlugin& p) { return {&p.mode, &p.character, &p.saturationMode}; }
}  // namespace limitertest
