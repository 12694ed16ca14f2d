// The settings store of ZAudioPlugin and the locked state load and save.
#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/host/ZAudioPluginAdapter.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace
{
// The stored "ChannelMode" names are the keyword table's; an unknown name reads as the first mode.
static_assert(std::remove_reference_t<decltype(ZKeywords::ChannelMode())>::GetCount() == ZAudioPlugin::kModeCount);

int32_t ModeFromText(const ZString& text) { return std::max(ZKeywords::ChannelMode().Find(text), 0); }

void StoreFactor(ZStoreContext& context, const ZXMLKey& key, ZListParameter& parameter)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        const int32_t index = std::clamp(parameter.GetIndex(), 0, ZAudioPlugin::kFactorCount - 1);
        if (index != 0)
            node.SetAttribute(key, ZVariant(ZAudioPlugin::kFactors[index]));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(key);
    const int32_t factor = attribute != nullptr ? attribute->ToInt32() : 1;
    parameter.GetValue().Set(ZAudioPlugin::FactorToIndex(factor));
    parameter.GetValue().Clamp();
}

void StoreSwitch(ZStoreContext& context, const ZXMLKey& key, ZSwitchParameter& parameter, bool absent)
{
    bool state = parameter.GetState();
    zstore::Bool(context, key, state, absent);
    if (context.IsLoading())
        parameter.SetNormalized(state ? 1.0 : 0.0);
}

// Rethrows the current exception as a ZException (a foreign one is logged first).
[[noreturn]] void RethrowAsZException(const char* operation)
{
    try
    {
        throw;
    }
    catch (const ZException&)
    {
        throw;
    }
    catch (...)
    {
        LogSystemException(operation);
        throw ZException(ZString("SYSTEM EXCEPTION! ") + ZString(operation));
    }
}
// One modulation section of Store: a ZException ends it quietly, anything else is logged under its name; the
// next section runs either way.
template <typename Body>
void StoreSection(const char* name, Body&& body)
{
    try
    {
        body();
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException(name);
    }
}
}  // namespace

void ZAudioPlugin::Store(ZStoreContext& context)
{
    // "#" and the stored parameters.
    ZAudioPluginRoot::Store(context);
    if (context.IsLoading())
        ClearModulationForLoad(context);
    if (!settings_.lean)
    {
        int32_t version = kVersion;
        if (context.IsSaving())
            context.Node().SetAttribute("Version", ZVariant(version));
        else
        {
            const ZVariant* stored = context.Node().FindAttribute("Version");
            loadedVersion_ = stored != nullptr ? stored->ToInt32() : 0;
        }
    }
    if (!IsPresetTree(context.Node()))
        StoreGlobal(context);
    if (!settings_.lean)
    {
        StoreArp(context);
        // Settings before links: a link names its target by the names the settings give.
        StoreSection("ZAudioPlugin::StoreMultiParameters settings", [&] { StoreMultiParameterSettings(context); });
        // A modulator element that cannot be read fails the whole load, so that the plug-in returns to the
        // state it had instead of keeping half of the modulators; a save keeps going past a failing one.
        const auto storeLFOs = [&](const char* name, bool parameters)
        {
            if (context.IsLoading())
                StoreLFOs(context, parameters);
            else
                StoreSection(name, [&] { StoreLFOs(context, parameters); });
        };
        storeLFOs("ZAudioPlugin::StoreLFO settings", false);
        StoreParameterList(context);
        StoreSection("ZAudioPlugin::StoreMultiParameters parameters", [&] { StoreMultiParameterLinks(context); });
        storeLFOs("ZAudioPlugin::StoreLFO parameters", true);
        StoreModulation(context);
    }
    StoreProcessingSettings(context);
    if (context.IsLoading())
    {
        SetEventFlagBits(kEventFlushPending, true);
        Setup();
    }
}

bool ZAudioPlugin::ClearParametersAndQuery()
{
    ClearParameters();
    return false;
}

void ZAudioPlugin::StoreParameterList(ZStoreContext& context)
{
    if (context.IsSaving())
    {
        // A save may hold the block lock: the parameter lock, which comes before it, is only tried.
        if (GetParameterCount() == 0 && !rowsAwaitLoad_ && GetParameterLock().Lock(kLockExclusive))
        {
            RebuildParameterList(false);
            GetParameterLock().Unlock(kLockExclusive);
        }
        return;
    }
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    // The rows stay connected while the load's table is named: a load that gives the same rows (a module's
    // own state, a state equal in structure) keeps them instead of disconnecting and connecting every one.
    ZDetachedRows kept = DetachParameterRows();
    if (ClearParametersAndQuery())
    {
        kept.Drop();
        GetParameterListChangingEvent().ExecuteImmediately(&payload);
        RebuildParameterList(false);
    }
    else
        RebuildParameterListKeeping(kept);
    GetParameterListChangedEvent().ExecuteImmediately(&payload);
}

void ZAudioPlugin::StoreLFOs(ZStoreContext& context, bool parameters)
{
    const int32_t count = GetLFOCount();
    if (count <= 0)
        return;
    ZXMLNode& element = context.Node().SubItem(ZString("LFOs"));
    for (int32_t k = 0; k < count; ++k)
    {
        const ZString name = ZString("LFO") + ZString::FromInteger(k);
        ZXMLNode* child = context.IsSaving() ? &element.SubItem(name) : element.FindSubItem(name);
        if (child == nullptr)
        {
            if (!parameters)
                ResetLFO(k);
            continue;
        }
        ZStoreContext lfo = context.For(*child);
        StoreLFO(k, lfo, parameters);
        if (context.IsSaving() && child->GetAttributeCount() == 0 && child->GetChildCount() == 0)
            child->Delete();
    }
    if (context.IsSaving())
    {
        if (!lfosEnabled_)
            element.SetAttribute("Enabled", ZVariant(int32_t(0)));
    }
    else
    {
        const ZVariant* enabled = element.FindAttribute("Enabled");
        lfosEnabled_ = enabled != nullptr ? enabled->ToBool() : true;
    }
    if (element.GetAttributeCount() == 0 && element.GetChildCount() == 0)
        element.Delete();
}

void ZAudioPlugin::StoreArp(ZStoreContext& context)
{
    if (!arpeggiator_)
        return;
    ZXMLNode& element = context.Node().SubItem(ZString("Arp"));
    ZStoreContext arp = context.For(element);
    try
    {
        arpeggiator_->StoreNotes(arp);
    }
    catch (const ZException&)
    {
        throw;
    }
    catch (...)
    {
        RethrowAsZException("ZAudioPlugin::StoreArp");
    }
    if (element.GetAttributeCount() == 0 && element.GetChildCount() == 0)
        element.Delete();
}

void ZAudioPlugin::StoreGlobal(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const int32_t defaultMode = IsModule() ? 11 : 0;
    if (context.IsSaving())
    {
        if (requestedMode_ != defaultMode && requestedMode_ >= 0 && requestedMode_ < kModeCount)
            node.SetAttribute("ChannelMode", ZVariant(ZKeywords::ChannelMode().GetKeywordString(requestedMode_)));
    }
    else if (const ZVariant* mode = node.FindAttribute("ChannelMode"))
        requestedMode_ = ModeFromText(mode->ToString());
    else
        requestedMode_ = defaultMode;
    if (requestedMode_ >= 11)
        surround_.Store(context);
    if (const ZVariant* surround = context.IsLoading() ? node.FindAttribute("EnableSurroundProcessing") : nullptr)
        requestedMode_ = surround->ToInt32() != 0 ? 11 : 0;
    if (!IsModule() && requestedMode_ >= 11 && settings_.maxChannels <= 2)
        requestedMode_ = 0;
    if (settings_.bypassOption)
    {
        StoreSwitch(context, "Bypass", bypass_, false);
        zstore::Bool(context, "SmartBypass", options_.smartBypass, true);
    }
    zstore::Int(context, "MaxLFOBlockSizeOffline", options_.maxLFOBlockSizeOffline, 2048);
    zstore::Bool(context, "RandomizerCompensation", options_.randomizerCompensation, true);
    if (settings_.agcStored)
        zstore::Bool(context, "AGC", options_.agc, false);
    if (settings_.limiterStored)
        zstore::Bool(context, "Limiter", options_.limiter, false);
    if (settings_.auditionStored)
        zstore::Bool(context, "AuditionDifference", options_.auditionDifference, false);
    bool reporting = IsLatencyReporting();
    zstore::Bool(context, "EnableLatencyReporting", reporting, true);
    SetLatencyReporting(reporting);
    // A block reads this one before its try-locks.
    bool sleepOnSilence = options_.sleepOnSilence;
    zstore::Bool(context, "SleepOnSilence", sleepOnSilence, true);
    std::atomic_ref<bool>(options_.sleepOnSilence).store(sleepOnSilence, std::memory_order_relaxed);
    StoreFactor(context, "Upsampling", oversamplingNormal_);
    StoreFactor(context, "UpsamplingOffline", oversamplingOffline_);
    StoreSwitch(context, "HQUpsampling", hqOversampling_, true);
    if (context.IsLoading())
        UpdateOversamplingFactor();
    StoreControllerAssignments(context);
}

void ZAudioPlugin::StoreProcessingSettings(ZStoreContext& context)
{
    const bool preset = IsPresetTree(context.Node());
    if (context.IsSaving() || !preset)
    {
        zstore::Int(context, "MaxLFOBlockSize", options_.maxLFOBlockSize, 256);
        options_.maxLFOBlockSize = std::clamp(options_.maxLFOBlockSize, 1, 1 << 20);
        if (settings_.parallelizationOption)
            zstore::Bool(context, "Parallelization", options_.parallelization, false);
    }
    options_.maxLFOBlockSizeOffline = std::clamp(options_.maxLFOBlockSizeOffline, 1, 1 << 20);
    zstore::Bool(context, "SampleAccurateEvents", options_.sampleAccurateEvents, true);
    if (!IsModule() && (GetInputPortCount() == 0 || options_.midiThru))
        zstore::Bool(context, "MIDIThru", options_.midiThru, false);
    if (settings_.sincOption)
        zstore::Bool(context, "Sinc", options_.sinc, false);
    if (settings_.synchronizePhaseOption && !settings_.synchronizePhaseNotStored)
    {
        if (context.IsSaving())
            context.Node().SetAttribute("SynchronizePhase", ZVariant(options_.synchronizePhase));
        else if (const ZVariant* synchronize = context.Node().FindAttribute("SynchronizePhase"))
            options_.synchronizePhase = synchronize->ToBool();
    }
}

void ZAudioPlugin::StoreControllerAssignments(ZStoreContext& context)
{
    static const char* const kKeys[16] = {"MC1", "MC2",  "MC3",  "MC4",  "MC5",  "MC6",  "MC7",  "MC8",
                                          "MC9", "MC10", "MC11", "MC12", "MC13", "MC14", "MC15", "MC16"};
    for (int32_t i = 0; i < 16; ++i)
        zstore::Int(context, ZXMLKey(kKeys[i]), mainControllers_[i], i == 0 ? 1 : i == 1 ? 2 : i == 2 ? 11 : 135);
    if (!settings_.controllerFlagsOption)
        return;
    for (int32_t i = 0; i < 16; ++i)
    {
        const ZString key = ZString("ZCmpe") + ZString::FromInteger(i + 1);
        zstore::Bool(context, ZXMLKey(key), controllerFlags_[i], false);
    }
}

void ZAudioPlugin::StoreSettingsOnly(ZStoreContext& context)
{
    // The compact form keeps the multiparameter values in "MP"; without multiparameters (a later layer) a
    // settings-only plug-in is stored through the full form.
    if (context.IsLoading() && context.Node().FindSubItem(ZString("MP")) == nullptr)
    {
        Store(context);
        return;
    }
    ZAudioPluginRoot::Store(context);
    if (!IsPresetTree(context.Node()))
        StoreGlobal(context);
    StoreProcessingSettings(context);
    StoreCompactValues(context);
    if (context.IsLoading())
    {
        SetEventFlagBits(kEventFlushPending, true);
        Setup();
    }
}

void ZAudioPlugin::StoreCompactValues(ZStoreContext& context)
{
    // "MP": the multiparameters' current values as little-endian doubles, deflated.
    ZXMLNode& values = context.Node().SubItem(ZString("MP"));
    const int32_t n = std::max(GetMultiParameterValueCount(), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * 8);
    if (context.IsSaving())
    {
        for (int32_t i = 0; i < n; ++i)
        {
            const double v = GetMultiParameterValue(i);
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            for (int32_t b = 0; b < 8; ++b)
                bytes[size_t(i) * 8 + size_t(b)] = uint8_t(bits >> (8 * b));
        }
        values.SetValueBytes(bytes.data(), int64_t(bytes.size()), true);
        return;
    }
    if (n == 0)
        return;
    // Fewer values than multiparameters: refused before any is applied; extra bytes are ignored.
    if (values.GetValueBytes(bytes.data(), int32_t(bytes.size()), true, 1) < int64_t(bytes.size()))
        throw ZException(ZString("Value doesn't have correct format."));
    std::vector<double> loaded(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
    {
        uint64_t bits = 0;
        for (int32_t b = 0; b < 8; ++b)
            bits |= uint64_t(bytes[size_t(i) * 8 + size_t(b)]) << (8 * b);
        std::memcpy(&loaded[size_t(i)], &bits, 8);
    }
    ApplyMultiParameterValues(loaded.data(), n, IsPresetTree(context.Node()));
}

void ZAudioPlugin::StoreDispatch(ZStoreContext& context)
{
    if (settings_.settingsOnly)
        StoreSettingsOnly(context);
    else
        Store(context);
}

ZAudioPlugin* ZAudioPlugin::GetTopmost()
{
    ZAudioPlugin* top = this;
    while (auto* owner = dynamic_cast<ZAudioPlugin*>(top->GetHostPlugin()))
        top = owner;
    return top;
}

void ZAudioPlugin::AddMissingResource(const ZString& name) { GetTopmost()->missingResources_.Add(name); }

void ZAudioPlugin::ShowMissingResources(const ZString& message) { ShowWarningMessage(message); }

void ZAudioPlugin::StoreChild(ZAudioPlugin& child, ZStoreContext& context)
{
    ZXMLNode& root = XMLRootOf(context.Node());
    constexpr uint8_t kPresetForChildren = 2;
    if ((root.GetFlags() & kPresetForChildren) != 0)
    {
        child.StoreLock(context);
        return;
    }
    const bool preset = IsPresetTree(root);
    SetPresetTree(root, false);
    try
    {
        child.StoreLock(context);
    }
    catch (...)
    {
        SetPresetTree(root, preset);
        throw;
    }
    SetPresetTree(root, preset);
}

void ZAudioPlugin::StoreLock(ZStoreContext& context)
{
    if (context.IsSaving())
    {
        // A save holds the block lock for a consistent snapshot (at most one block's wait, during which the
        // audio thread passes its input through); never the processing lock, so a save never waits for a load.
        // It touches none of a load's bookkeeping (store flag, reports, automation counter): a host saves on a
        // worker thread beside a load on its UI thread, and automation that arrives meanwhile is applied.
        try
        {
            const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
            StoreDispatch(context);
        }
        catch (...)
        {
            RethrowAsZException("ZAudioPlugin::StoreLock");
        }
        return;
    }
    LoadUnderLocks(&context);
}

void ZAudioPlugin::ReloadRunningState() { LoadUnderLocks(nullptr); }

void ZAudioPlugin::ShowParameterReplacementLog(bool force, const ZString& text)
{
    ZString& log = GetReplacementLog();
    if (!text.IsEmpty())
        log = text + log;
    if (log.IsEmpty())
        return;
    const ZString shown = log;
    log = ZString();
    ZContainExceptions("ZAudioPlugin::ShowParameterReplacementLog", [&] { ShowReplacementLog(shown, force); });
}

int32_t ZAudioPlugin::ResetParameterList(bool showLog)
{
    ZAudioPlugin* top = GetTopmost();
    if (showLog)
        top->GetReplacementLog() = ZString();
    {
        // The order of a load's locks, so that the two never wait for each other.
        const ZLockGuard parameters = ZLockGuard::Wait(top->GetParameterLock());
        const ZLockGuard processing = ZLockGuard::Wait(top->GetProcessingLock());
        const ZLockGuard block = ZLockGuard::Wait(top->GetBlockLock());
        ZEvent24::PayloadType payload{nullptr, this, {0}};
        GetParameterListChangingEvent().ExecuteImmediately(&payload);
        ClearParametersAndQuery();
        GetParameterListChangedEvent().ExecuteImmediately(&payload);
    }
    if (showLog)
        ShowParameterReplacementLog(true);
    return 0;
}

void ZAudioPlugin::LoadUnderLocks(ZStoreContext* context)
{
    GetReplacementLog() = ZString();
    ZAudioPlugin* top = GetTopmost();
    const bool wasStoring = storing_;
    storing_ = true;
    if (top->loadDepth_ == 0)
        top->missingResources_.Clear();
    ++top->loadDepth_;
    // Runs last: the load depth, the missing-resources report and the replacement log.
    struct Reports
    {
        ZAudioPlugin& plugin;
        ZAudioPlugin& top;
        ~Reports()
        {
            --top.loadDepth_;
            if (top.loadDepth_ == 0 && top.missingResources_.GetCount() > 0)
            {
                ZString message(
                    "Could not find following resources. Please make sure the plugin and resources are properly "
                    "installed and paths to samples and other resources are set correctly. The engine will now "
                    "search for the missing files, just in case you moved them manually.\n\n");
                for (int32_t i = 0; i < top.missingResources_.GetCount(); ++i)
                    message += (i > 0 ? ZString("\n") : ZString()) + top.missingResources_[i];
                top.missingResources_.Clear();
                ZContainExceptions("ZAudioPlugin::ReportMissingResources",
                                   [&] { plugin.ShowMissingResources(message); });
            }
            plugin.ShowParameterReplacementLog(false);
        }
    } reports{*this, *top};
    BeginOwnAutomation();
    struct Restore
    {
        ZAudioPlugin& plugin;
        bool wasStoring;
        ~Restore()
        {
            plugin.EndOwnAutomation();
            plugin.storing_ = wasStoring;
        }
    } restore{*this, wasStoring};

    std::optional<ZLockGuard> parameters;
    std::optional<ZLockGuard> ownParameters;
    if (UsesSharedLocks())
    {
        parameters.emplace(ZLockGuard::Wait(top->GetParameterLock()));
        // A module that hosts modules takes its own too, in its place before the processing lock: its graph
        // edits during the load take it.
        if (top != this)
            ownParameters.emplace(ZLockGuard::Wait(GetParameterLock()));
    }
    else
        // The store builds the parameter table again, under this lock: it comes before the others.
        ownParameters.emplace(ZLockGuard::Wait(GetParameterLock()));
    const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
    // What the host knows before the load: OnStateLoaded tells it of every value the load changed.
    const std::vector<double> known = GetAdapter() != nullptr ? GetHostRowValues() : std::vector<double>();
    if (context != nullptr)
    {
        // The state before the load: a failing load is rolled back to it.
        ZXMLNode snapshot(context->Node().GetName());
        {
            ZStoreContext save{ZStoreContext::kSaving, &snapshot};
            StoreDispatch(save);
        }
        try
        {
            StoreDispatch(*context);
        }
        catch (...)
        {
            try
            {
                ZStoreContext back{0, &snapshot};
                StoreDispatch(back);
            }
            catch (...)
            {
                LogSystemException("ZAudioPlugin::StoreLock rollback");
            }
            midi_.Reset();
            // A load attempt always leaves the plug-in set up.
            Setup();
            RethrowAsZException("ZAudioPlugin::StoreLock");
        }
    }
    SetHostRowLastValues(known);
    midi_.Reset();
    GetUndoHistory().Clear();
    // A module inside a store of its host leaves the notifications to the host, which runs them once.
    bool enclosingStore = false;
    for (ZAudioPlugin* p = dynamic_cast<ZAudioPlugin*>(GetHostPlugin()); p != nullptr;
         p = dynamic_cast<ZAudioPlugin*>(p->GetHostPlugin()))
        enclosingStore = enclosingStore || p->storing_;
    if (top->initialized_ && !enclosingStore)
    {
        OnStateLoaded();
        OnStateLoadedGUI();
    }
}

void ZAudioPlugin::OnStateLoaded()
{
    if (!initialized_)
        return;
    if (!setupByHost_)
        Setup();
    // The rows' last values are what the host was told: only an adapter reads them (a module has none, and a
    // table of thousands of rows is not walked for nothing at every load).
    if (GetAdapter() == nullptr)
        return;
    GetAdapter()->RequestLatencyCheck(2);
    GetAdapter()->SendAllAutomation();
    SetLastValuesToValues();
}

void ZAudioPlugin::OnStateLoadedBeforeHostSetup()
{
    setupByHost_ = true;
    try
    {
        OnStateLoaded();
    }
    catch (...)
    {
        setupByHost_ = false;
        throw;
    }
    setupByHost_ = false;
}

// ---- Presets ----

void ZAudioPlugin::SavePreset(ZXMLNode& root)
{
    SetPresetTree(root, true);
    ZStoreContext context{ZStoreContext::kSaving, &root};
    StoreDispatch(context);
}

void ZAudioPlugin::ApplyPreset(ZXMLNode& root)
{
    UndoStoreSettings(false);
    SetPresetTree(root, true);
    // The store builds the parameter table again, under the parameter lock: it comes first.
    const ZLockGuard parameters = ZLockGuard::Wait(GetParameterLock());
    const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
    const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
    ZXMLNode snapshot(ZString("preset"));
    SetPresetTree(snapshot, true);
    {
        ZStoreContext save{ZStoreContext::kSaving, &snapshot};
        StoreDispatch(save);
    }
    const std::vector<double> known = GetAdapter() != nullptr ? GetHostRowValues() : std::vector<double>();
    try
    {
        ZStoreContext load{0, &root};
        StoreDispatch(load);
    }
    catch (...)
    {
        try
        {
            ZStoreContext back{0, &snapshot};
            StoreDispatch(back);
        }
        catch (...)
        {
            LogSystemException("ZAudioPlugin::ApplyPreset rollback");
        }
        Setup();
        RethrowAsZException("ZAudioPlugin::ApplyPreset");
    }
    SetHostRowLastValues(known);
    if (GetAdapter() != nullptr)
    {
        GetAdapter()->SendAllAutomation();
        if (!IsModule())
            GetAdapter()->NotifyPresetChanged();
    }
}
