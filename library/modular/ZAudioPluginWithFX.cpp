#include "library/modular/ZAudioPluginWithFX.h"

#include "library/core/ZException.h"

#include <algorithm>

ZAudioPluginWithFX::ZAudioPluginWithFX(const ZString& name, const ZString& category) : ZAudioPlugin(name, category) {}

ZAudioPluginWithFX::~ZAudioPluginWithFX() { DeleteSlots(); }

void ZAudioPluginWithFX::DeleteSlots()
{
    nestedHosts_.clear();
    // Last created first: a module never outlives one created before it.
    while (!slots_.empty())
        slots_.pop_back();
}

void ZAudioPluginWithFX::NoteNestedHosts()
{
    // Emptied first: a list that fails to grow names no slot that is gone.
    nestedHosts_.clear();
    for (const auto& slot : slots_)
        if (ZAudioPluginModular* host = slot->GetNestedHost())
            nestedHosts_.push_back(host);
}

ZModuleSlot* ZAudioPluginWithFX::SlotOfModule(const ZAudioPlugin& module) const
{
    const int32_t index = module.GetModuleIndex();
    if (index >= 0 && index < GetSlotCount() && &slots_[size_t(index)]->GetModule() == &module)
        return slots_[size_t(index)].get();
    return nullptr;
}

void ZAudioPluginWithFX::Uninitialize()
{
    {
        // Each module resets in its own Uninitialize when its slot is deleted below.
        ZModulesResetNextScope later(*this, true);
        ZAudioPlugin::Uninitialize();
    }
    DeleteSlots();
}

void ZAudioPluginWithFX::OnStateLoaded()
{
    // This host's set-up sets up every module again: the modules skip their own (with a nested host, the
    // modules would otherwise be set up three times per load).
    const bool setUpHere = IsSetUpAfterStateLoad();
    for (auto& slot : slots_)
    {
        if (setUpHere)
            slot->GetModule().OnStateLoadedBeforeHostSetup();
        else
            slot->GetModule().OnStateLoaded();
    }
    ZAudioPlugin::OnStateLoaded();
}

void ZAudioPluginWithFX::OnStateLoadedGUI()
{
    for (auto& slot : slots_)
        slot->GetModule().OnStateLoadedGUI();
    ZAudioPlugin::OnStateLoadedGUI();
}

void ZAudioPluginWithFX::Setup_Locked()
{
    {
        // With a rate, every module's set-up below resets it (a module's Setup does nothing without one).
        ZModulesResetNextScope later(*this, GetHostSampleRate() >= 1);
        ZAudioPlugin::Setup_Locked();
    }
    // The table holds the modules' defined parameters as rows (renamed) and the set-up above committed them:
    // a module whose commits only store values does not commit them again.
    const bool rowsCommitted = (hostingFlags_ & kHostRenamesModuleParameters) != 0 && GetHostSampleRate() >= 1;
    for (int32_t i = 0; i < GetSlotCount(); ++i)
    {
        ZAudioPlugin& module = slots_[size_t(i)]->GetModule();
        module.SetModuleIndex(i);
        module.SetRowsCommittedByHost(rowsCommitted && module.AreCommitsPlain());
        slots_[size_t(i)]->SetupModule();
        module.SetRowsCommittedByHost(false);
    }
    AfterSetup();
}

void ZAudioPluginWithFX::ResetState()
{
    if (!modulesResetNext_)
        for (auto& slot : slots_)
            slot->GetModule().ResetState();
    ZAudioPlugin::ResetState();
}

void ZAudioPluginWithFX::NameParameters()
{
    ZAudioPlugin::NameParameters();
    for (auto& slot : slots_)
    {
        slot->AddParameters(*this, slot->GetInstanceName());
        // The module's own parameters join the host's table under the slot's name, grouped by the module's
        // panel headers as in its own table ("Deepverb 1 - Late reflections 2 - Length"), so that the
        // parameters of repeated panels keep distinct names.
        ZAudioPlugin& module = slot->GetModule();
        if ((hostingFlags_ & kHostRenamesModuleParameters) != 0)
            AddParameterGroup(module.GetDefinedParameters(), slot->GetInstanceName());
    }
}

bool ZAudioPluginWithFX::IsParameterModulated(int32_t row) const
{
    if (ZAudioPlugin::IsParameterModulated(row))
        return true;
    for (const auto& slot : slots_)
        if (slot->GetModule().IsParameterModulated(row))
            return true;
    return false;
}

void ZAudioPluginWithFX::OnLatencyChanged()
{
    ZAudioPlugin::OnLatencyChanged();
    for (auto& slot : slots_)
        slot->GetModule().OnLatencyChanged();
}

void ZAudioPluginWithFX::UpdateSleepCapability()
{
    // Worked out first and stored once: the audio thread reads it.
    bool capable = GetClassSettings().sleepCapable;
    for (auto& slot : slots_)
    {
        if (!capable)
            break;
        if (!slot->IsActive())
            continue;
        ZAudioPlugin& module = slot->GetModule();
        module.UpdateSleepCapability();
        if (!module.GetClassSettings().sleepCapable)
            capable = false;
    }
    sleepCapable_.store(capable, std::memory_order_relaxed);
}

void ZAudioPluginWithFX::UpdateMaxBlockSize()
{
    ZContainExceptions("ZAudioPluginWithFX::UpdateMaxBlockSize",
                       [&]
                       {
                           ZAudioPlugin::UpdateMaxBlockSize();
                           int32_t limit = internalMaxBlock_;
                           for (auto& slot : slots_)
                               limit = std::min(limit, slot->GetModule().GetClassSettings().configuredMaxBlock);
                           internalMaxBlock_ = std::max(limit, 1);
                       });
}

int32_t ZAudioPluginWithFX::GetSleepTail() const
{
    int32_t tail = 0;
    for (const auto& slot : slots_)
        if (slot->IsActive())
            tail = std::max(tail, slot->GetModule().GetSleepTail());
    return tail;
}

bool ZAudioPluginWithFX::CanSleep() const
{
    for (const auto& slot : slots_)
    {
        ZAudioPlugin& module = slot->GetModule();
        if (slot->IsActive() && !module.IsBypassed() && !module.CanSleep())
            return false;
    }
    return true;
}

void ZAudioPluginWithFX::UpdateGainReductionMeter(ZAudioPlugin& module, const float* const* buffers, int32_t n,
                                                  int32_t channels)
{
    if (ZModuleSlot* slot = SlotOfModule(module))
        slot->FeedGainReduction(buffers, n, channels);
}

void ZAudioPluginWithFX::UpdateLevelMeter(ZAudioPlugin& module, const float* const* buffers, int32_t n,
                                          int32_t channels)
{
    if (ZModuleSlot* slot = SlotOfModule(module))
        slot->FeedLevel(buffers, n, channels);
}

void ZAudioPluginWithFX::AddToList(std::vector<ZAudioPlugin*>& list)
{
    list.push_back(this);
    for (auto& slot : slots_)
        list.push_back(&slot->GetModule());
}

ZAudioPluginModuleHost::~ZAudioPluginModuleHost()
{
    types_.clear();
    aliases_.Clear();
    imports_.Clear();
}
