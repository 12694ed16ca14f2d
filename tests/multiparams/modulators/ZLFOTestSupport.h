#pragma once
// A gain plug-in that owns 16 modulators and runs them in its processing chain, as the modular host does.
#include "library/multiparams/modulators/ZModulatorHost.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <memory>

namespace lfotest
{
class ModPlugin : public testsupport::GainPlugin
{
public:
    explicit ModPlugin(int32_t inputPorts = 1) : ports(inputPorts), target(0, 1, 0)
    {
        // Not stored: what a modulator last wrote into it stays out of the state.
        target.InitReal(this, ZString("Target"), ZString("~"), ZString());
    }
    ~ModPlugin() override { Uninitialize(); }

    void DefineParameters() override
    {
        GainPlugin::DefineParameters();
        SetPortLayout(GetChannelsPerPort(), ports, 1);
    }
    void CreateParts() override
    {
        GainPlugin::CreateParts();
        mods.Create(16);
    }
    void NameParameters() override
    {
        GainPlugin::NameParameters();
        mods.RegisterParameters(*this);
    }
    void Setup_Locked() override
    {
        GainPlugin::Setup_Locked();
        mods.Setup();
    }
    void ProcessModulation(float* const* inputs, int32_t n) override
    {
        mods.ProcessSubBlock(inputs, n, GetChannelCount());
    }
    void ProcessNote(ZMIDINoteMessage& message) override
    {
        GainPlugin::ProcessNote(message);
        mods.ProcessNote(message);
    }
    int32_t GetLFOCount() const override { return mods.GetCount(); }
    void StoreLFO(int32_t index, ZStoreContext& context, bool parameters) override
    {
        mods.Store(index, context, parameters);
        if (parameters && context.IsLoading())
            mods.Get(index).ResolveTargets();
    }
    void ResetLFO(int32_t index) override { mods.ResetModulator(index); }

    int32_t ports;
    ZValueParameter target;
    ZModulatorHost mods{*this};
};

// The plug-in at 48 kHz with sub-blocks of at most 32 samples, set up through its adapter.
struct ModRig
{
    explicit ModRig(int32_t ports = 1) : plugin(ports), adapter(plugin)
    {
        plugin.GetOptions().maxLFOBlockSize = 32;
        plugin.GetOptions().maxLFOBlockSizeOffline = 32;
        plugin.Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(48000);
        adapter.SetMaxBlockSize(1024);
        adapter.ApplyProcessingSetup(false);
    }
    int32_t LevelRow() { return plugin.IndexOfParameter(&plugin.level); }
    int32_t TargetRow() { return plugin.IndexOfParameter(&plugin.target); }
    // A full-range link from modulator k to row (the plug-in's "Level" by default).
    ZParameterRange& Link(int32_t k, int32_t row = -1)
    {
        if (row < 0)
            row = LevelRow();
        ZLFO& lfo = plugin.mods.Get(k);
        const ZLockGuard guard = ZLockGuard::Wait(lfo.GetPartLock());
        ZParameterRange& link = lfo.AddLink();
        link.targetIndex = row;
        link.ParameterName = plugin.GetParameterFullName(row);
        link.FullRange = 4;
        return link;
    }

    ModPlugin plugin;
    testsupport::TestAdapter adapter;
};
}  // namespace lfotest
