#include "library/multiparams/modulators/ZModulatorHost.h"

#include "library/plugin/ZAudioPlugin.h"

void ZModulatorHost::Create(int32_t count, int32_t baseCount)
{
    bank_.Clear();
    sources_.clear();
    list_.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        auto lfo = std::make_unique<ZLFO>(plugin_, this);
        lfo->index = i;
        lfo->versionStamp = i >= baseCount ? 90000 : 0;
        lfo->FinishCreation();
        sources_.push_back(std::make_unique<Source>(*lfo));
        bank_.Add(sources_.back().get(), ZString("Mod ") + ZString::FromInteger(i + 1));
        list_.push_back(std::move(lfo));
    }
}

void ZModulatorHost::RegisterParameters(ZAudioPluginBase& plugin)
{
    for (auto& lfo : list_)
        lfo->RegisterParameters(plugin);
}

bool ZModulatorHost::UpdateRangeParameters()
{
    bool changed = false;
    for (auto& lfo : list_)
        changed = lfo->UpdateRangeParameters() || changed;
    return changed;
}

void ZModulatorHost::ReleaseUnusedRangeParameters()
{
    for (auto& lfo : list_)
    {
        lfo->ReleaseUnusedRangeParameters();
        lfo->ReleaseUnusedShapeParameters();
    }
}

void ZModulatorHost::Setup()
{
    bank_.environment.sampleRate = std::max(plugin_.GetSampleRate(), 1.0);
    for (auto& lfo : list_)
        lfo->Setup();
    ++block_;
    for (auto& lfo : list_)
        if (lfo->Enabled.GetState())
            lfo->ProcessBlock(nullptr, 0, plugin_.GetChannelCount());
}

void ZModulatorHost::ProcessSubBlock(float* const* inputs, int32_t n, int32_t channels)
{
    ++block_;
    for (auto& lfo : list_)
        if (lfo->Enabled.GetState() && !lfo->Suspended.load(std::memory_order_relaxed))
            lfo->ProcessBlock(inputs, n, channels);
}

void ZModulatorHost::ProcessNote(const ZMIDINoteMessage& message)
{
    for (auto& lfo : list_)
        lfo->ProcessNote(message);
}

void ZModulatorHost::ProcessUpdate()
{
    for (auto& lfo : list_)
        lfo->ProcessUpdate();
}

void ZModulatorHost::ExchangePhaseSyncGroup(int32_t group, double& phase, double& increment)
{
    if (group < 0 || group >= kPhaseSyncGroups)
        return;
    Group& g = groups_[group];
    if (g.block != block_)
    {
        g.block = block_;
        g.phase = phase;
        g.increment = increment;
        return;
    }
    phase = g.phase;
    increment = g.increment;
}

void ZModulatorHost::OnArpSequenceStart()
{
    for (auto& lfo : list_)
        lfo->ResetPhaseFromArp();
}

bool ZModulatorHost::AreModulatorsRunning()
{
    for (auto& lfo : list_)
        if (lfo->Enabled.GetState() && !lfo->Suspended.load() && lfo->GetLinkCount() > 0)
            return true;
    return false;
}

void ZModulatorHost::Store(int32_t index, ZStoreContext& context, bool parameters)
{
    ZLFO& lfo = Get(index);
    if (context.IsSaving() && !lfo.HasStoredLinks())
        return;
    if (parameters)
        lfo.StoreParameters(context);
    else
        lfo.StoreSettings(context);
}
