#pragma once
// A dynamics module behind a test adapter, and helpers to set its parameters as a host would.
#include "library/modules/dynamics/ZDynamics.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "library/runtime/ZModule.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace dyntest
{
using Signal = std::vector<std::vector<float>>;

inline void Set(ZValueParameter& p, double value) { ZReverbSetup::SetValueNow(p, value); }
// As a host's change arrives: the value, then the effective value (which marks the module for an update).
inline void Set(ZSwitchParameter& p, bool on)
{
    p.SetNormalized(on ? 1.0 : 0.0);
    p.SetEffectiveNormalized(on ? 1.0 : 0.0);
}
inline void Set(ZListParameter& p, int32_t index)
{
    p.GetValue().Set(index);
    p.FireValueChanged();
}

inline double Db(double gain) { return 20.0 * std::log10(gain); }

inline Signal Constant(size_t channels, size_t n, float value)
{
    return Signal(channels, std::vector<float>(n, value));
}

inline Signal Impulse(size_t channels, size_t n, size_t at = 0)
{
    Signal s(channels, std::vector<float>(n, 0.0f));
    for (auto& c : s)
        c[at] = 1.0f;
    return s;
}

// A stereo block of noise for a module's own processing call, both input ports reading it. Audio thread.
struct NoiseBlock
{
    explicit NoiseBlock(uint32_t seed, int32_t samples = 256)
        : in(testsupport::Noise(2, size_t(samples), seed)), out(Constant(2, size_t(samples), 0.0f)), n(samples)
    {
    }
    template <class T>
    void Process(T& plugin)
    {
        plugin.ProcessBasicPlugin(ip, op, n);
    }

    Signal in;
    Signal out;
    int32_t n;
    float* ip[4] = {in[0].data(), in[1].data(), in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
};

// A module with a processing owner of its own (its registry type's factory), set up at 48 kHz.
template <class T>
struct ModuleRig
{
    explicit ModuleRig(int32_t maxBlock = 4096, double rate = 48000)
        : plugin(std::make_unique<T>(module)), adapter(*plugin)
    {
        plugin->Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(maxBlock);
        adapter.ApplyProcessingSetup(false);
    }
    ~ModuleRig() { plugin->Uninitialize(); }

    Signal Run(const Signal& input, int32_t block) { return testsupport::RunInBlocks(adapter, input, block); }
    // Applies the settings now (the host-block entry would before its next block).
    void Update()
    {
        plugin->TakeProcessingUpdatePending();
        plugin->UpdateProcessing();
    }

    ZModule module;
    std::unique_ptr<T> plugin;
    testsupport::TestAdapter adapter;
};

using Rig = ModuleRig<ZDynamics>;
}  // namespace dyntest
