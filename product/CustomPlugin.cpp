#include "product/CustomPlugin.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZStringArray.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/gui/presets/dialogs/ZEditorEntries.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/shell/ZControlHelpWindow.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZPluginGUI.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/modular/ZBuiltinModules.h"
#include "library/modular/ZModuleType.h"
#include "library/modules/agc/ZAGC.h"
#include "library/modules/common/ZEnvelopeStores.h"
#include "library/modules/dynamiceq/ZDynamicEqPlugin.h"
#include "library/modules/dynamics/ZDynamics.h"
#include "library/modules/dynamics/ZDynamicsMB.h"
#include "library/modules/limiter/ZDynamicsPlugin.h"
#include "library/modules/limiter/ZLimiterMBPlugin.h"
#include "library/modules/math/ZMath.h"
#include "library/modules/ratio/ZRatio.h"
#include "library/modules/ratio/ZRatioMB.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"
#include "library/modules/saturator/ZSaturatorMBPlugin.h"
#include "library/modules/saturator/ZSaturatorPlugin.h"
#include "library/modules/thickbox/ZThickbox.h"
#include "library/modules/transient/ZTransient.h"
#include "library/modules/volpan/ZVolumePanoramaPlugin.h"
#include "library/multiparams/arpeggiator/ZArp.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/plugin/presets/ZPluginPresets.h"
#include "library/runtime/ZModule.h"
#include "product/ZProductDocuments.h"
#include "product/ZProductImages.h"

#include <atomic>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace
{
// Integer value of a definition attribute, absent when missing.
int32_t Attribute(ZPluginDefinition& d, const ZXMLKey& key, int32_t absent) { return d.GetInteger(key, absent); }

void StoreText(ZStoreContext& context, const ZString& key, ZString& field)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (!field.IsEmpty())
            node.SetAttribute(ZXMLKey(key), ZVariant(field));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
    field = attribute != nullptr ? attribute->ToString() : ZString();
}

// Splits "a,b" (or "a;b") into two int32; a number neither pattern yields stays 0.
void ParseSize(const ZString& text, int32_t& width, int32_t& height)
{
    width = height = 0;
    for (char16_t separator : {u',', u';'})
    {
        const int32_t at = text.Find(separator);
        if (at < 0)
            continue;
        width = ZVariant(text.Left(at)).ToInt32();
        height = ZVariant(text.Mid(at + 1, text.Length() - at - 1)).ToInt32();
        return;
    }
}
}  // namespace

// ---- Module types ----

namespace
{
// A part of a comma-separated definition list without characters <= 32 at its ends.
ZString TrimmedPart(const ZString& part)
{
    ZString trimmed = part;
    trimmed.Trim();
    return trimmed;
}

template <ZAudioPlugin* (*Factory)(ZModule&)>
ZAudioPlugin* ByPointer(ZModule* module)
{
    // Modules of a product without a module object (tests) share one empty one.
    static ZModule* const fallback = new ZModule();
    return Factory(module != nullptr ? *module : *fallback);
}

}  // namespace

void InstallProductModules()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    InstallEnvelopeStores();
    struct Row
    {
        const char* type;
        ZModuleTypeFactory factory;
    };
    const Row rows[] = {
        {"VolPan", ByPointer<CreateVolumePanoramaModule>},
        {"Dynamics", ByPointer<CreateDynamicsModule>},
        {"DynamicsEx", ByPointer<CreateDynamicsExModule>},
        {"DynamicsMB", ByPointer<CreateDynamicsMBModule>},
        {"DynMB", ByPointer<CreateDynamicsMBModule>},
        {"Saturator", ByPointer<CreateSaturatorModule>},
        {"SaturatorMB", ByPointer<CreateSaturatorMBModule>},
        {"SatMB", ByPointer<CreateSaturatorMBModule>},
        {"Limiter", ByPointer<CreateLimiterModule>},
        {"LimiterEx", ByPointer<CreateLimiterExModule>},
        {"LimiterMB", ByPointer<CreateLimiterMBModule>},
        {"Deepverb", CreateDeepverbModule},
        {"Transient", ByPointer<CreateTransientModule>},
        {"TransientEx", ByPointer<CreateTransientExModule>},
        {"TransientMB", ByPointer<CreateTransientMBModule>},
        {"Math", ByPointer<CreateMathModule>},
        {"Ratio", ByPointer<CreateRatioModule>},
        {"RatioMB", ByPointer<CreateRatioMBModule>},
        {"RatioSplit", ByPointer<CreateRatioSplitterModule>},
        {"AGC", ByPointer<CreateAGCModule>},
        {"Crossover", CreateCrossoverModule},
        {"Thickbox", ByPointer<CreateThickboxModule>},
        {"DynamicsEq", ByPointer<ZDynamicEqPlugin::CreateDynamicEq>},
        {"DynamicsEqEx", ByPointer<ZDynamicEqPlugin::CreateDynamicEqEx>},
    };
    for (const Row& row : rows)
        ZModuleType::InstallFactory(ZString(row.type), row.factory);
}

// ---- Suspend scope ----

ZPluginSuspendScope::ZPluginSuspendScope(CustomPlugin& plugin) : plugin_(&plugin)
{
    previous_ = plugin.ExchangeSuspendBit(true);
}

ZPluginSuspendScope::~ZPluginSuspendScope() { End(); }

void ZPluginSuspendScope::End()
{
    if (plugin_ == nullptr)
        return;
    CustomPlugin& plugin = *plugin_;
    plugin_ = nullptr;
    plugin.ExchangeSuspendBit(previous_);
    // The list is built afresh only when a rebuild was held back meanwhile (or none was built): rebuilding
    // connects and disconnects events for every row of the nested hosts' tables.
    const bool deferred = plugin.TakeDeferredRebuild();
    if (!previous_ && (deferred || plugin.GetParameterCount() == 0))
    {
        plugin.ClearParameters();
        plugin.RebuildParameterList(true);
    }
}

bool CustomPlugin::ExchangeSuspendBit(bool on)
{
    const bool previous = (GetEventFlags() & kEventRebuildSuppressed) != 0;
    SetEventFlagBits(kEventRebuildSuppressed, on);
    return previous;
}

// ---- Construction ----

// The module types are installed before the host's constructor reads them.
CustomPlugin::CustomPlugin(const ZPluginCreateInfo& record) : ZProductBase((InstallProductModules(), record.module), 6)
{
    InitProductBase();
    presetManager_.SetTarget(this, nullptr, kProductName, ZString());
    presetManager_.OnDocumentWritten().Connect(this, &CustomPlugin::OnPresetsWritten);
    // The graph's module parameters join the product's table under their slot names ("Limiter 1 - Ceiling").
    SetHostingFlags(uint8_t(GetHostingFlags() | kHostRenamesModuleParameters));
    // The alias rows are a nested modular module's rows (NameParameters): its set-up, which follows the
    // product's, commits them.
    SetAliasRowsSetUpByModules(true);
    // Hosts see the multiparameters alone (UpdateParameterOrder then keeps the public ones).
    GetClassSettings().multiParametersOnly = true;
    // The arpeggiator turns the notes a host sends into notes of its own on the host's MIDI output.
    GetClassSettings().arpeggiator = true;
    SetMIDIFlags(uint8_t(GetMIDIFlags() | kMIDIFlagInput | kMIDIFlagOutput));
    // The product's own category text is empty: hosts list it under the category its entry point names
    // ("Reverb"), which the adapters keep.
    SetNameAndCategory(ZString(kProductName), ZString());
    SetDefinition(std::make_unique<ZPluginDefinition>());
    UpdateABSwitches();
    ZProductDocuments::LoadDefinition(*GetDefinition());
    GetFeatureOptions().LoadFromDefinition(*GetDefinition());
}

CustomPlugin::~CustomPlugin() = default;

std::unique_ptr<ZNoteGenerator> CustomPlugin::CreateArpeggiator() { return std::make_unique<ZArp>(*this); }

ZAudioPlugin* CreateProductPlugin(const ZPluginCreateInfo& record)
{
    InstallProductModules();
    try
    {
        return new CustomPlugin(record);
    }
    catch (const ZException& e)
    {
        ZFormatter text(ZString("Could not create plugin {0}.\n\nError: {1}"));
        text.AppendString(record.name).AppendString(e.GetMessage());
        text.GetText().ShowWarning();
        throw;
    }
}

int32_t CustomPlugin::GetPublicMultiCount() const { return GetDefinition()->GetPublicMultiCount(); }

// ---- Parameters ----

void CustomPlugin::DefineParameters()
{
    ZProductBase::DefineParameters();
    ZPluginDefinition& d = *GetDefinition();
    settings_.minChannels = 1;
    settings_.maxChannels = 2;
    if (moduleObject_ != nullptr)
        moduleObject_->SetTitle(GetName());
    multiParameters_.NumberingLimit = INT32_MAX;
    SetMultiParameterCount(std::max(Attribute(d, "multi", 0), 0));
    SetModulatorCount(std::max(Attribute(d, "mod", 0), 0));
    if (multiParameters_.GetCount() == 0)
        multiParameters_.CreateMultiParameters(GetMultiParameterCount());
    settings_.midiControllerCount = std::max(Attribute(d, "midi", 0), 0);
    resetOnPreset_ = Attribute(d, "resetonpreset", 0) != 0;
    const int32_t ports = Attribute(d, "sidechain", 0) != 0 ? 2 : 1;
    SetPortLayout(GetChannelsPerPort(), ports, 1);
    ApplyDefinitionOptions();
    const int32_t smart = Attribute(d, "smartinterpolation", 32);
    GetFeatureOptions().smartInterpolation[0] = smart;
    GetFeatureOptions().smartInterpolation[1] = smart;
}

void CustomPlugin::ApplyDefinitionOptions()
{
    ZPluginDefinition& d = *GetDefinition();
    const int32_t publicCount = std::max(GetPublicMultiCount(), 0);
    for (int32_t slot = 0; slot < 2; ++slot)
        d.GetSlotValues(slot).SetCount(publicCount);
    const ZString maxFactor = d.GetAttributeText("maxoversampling", ZString("8"));
    d.GetOversampling().SetRange(0, ZBoundPowerOfTwo::ExponentOf(maxFactor));
    SetResizable(Attribute(d, "resizable", 1) != 0);
}

void CustomPlugin::CreateParts()
{
    ZProductBase::CreateParts();
    ApplyIgnoredMultiParameters();
}

void CustomPlugin::ApplyIgnoredMultiParameters()
{
    ZPluginDefinition& d = *GetDefinition();
    ZXMLNode* ignore = d.FindSubItem(ZString("ignoremultiparameters"));
    if (ignore == nullptr)
        return;
    for (int32_t i = 0; i < multiParameters_.GetCount(); ++i)
    {
        multiParameters_.Get(i).Storable = true;
        multiParameters_.Get(i).StorableInPresets = true;
    }
    ZStringArray parts;
    parts.Split(ignore->GetValue().ToString(), u',');
    for (int32_t k = 0; k < parts.GetCount(); ++k)
    {
        const int32_t number = ZVariant(parts[k]).ToInt32();
        if (number < 1 || number > multiParameters_.GetCount())
            throw ZException(ZString("Incorrect ignore multiparameters settings."));
        multiParameters_.Get(number - 1).Storable = false;
        multiParameters_.Get(number - 1).StorableInPresets = false;
    }
}

void CustomPlugin::NameParameters()
{
    ZProductBase::NameParameters();
    // A nested modular module's own table joins under its slot name ("Modular 1 - Deepverb 1 - Dry/Wet"), so
    // that the product's links reach the modules inside it.
    for (int32_t bus = 0; bus < GetBusCount(); ++bus)
        for (int32_t row = 0; row < GetRowCount(); ++row)
        {
            ZModuleSlot* slot = GetCell(bus, row);
            auto* nested = slot != nullptr ? dynamic_cast<ZAudioPluginModular*>(&slot->GetModule()) : nullptr;
            if (nested == nullptr)
                continue;
            nested->RebuildParameterList(true);
            const ZStringSetPrefix prefix(slot->GetInstanceName());
            for (int32_t r = 0; r < nested->GetParameterCount(); ++r)
                AddParameterAlias(nested->GetRecord(r), prefix);
        }
    multiParameters_.RegisterParameters(*this);
}

void CustomPlugin::UpdateParameterOrder()
{
    // The multiparameters only (the class setting), and of them the public ones.
    ZProductBase::UpdateParameterOrder();
    const int32_t publicCount = GetPublicMultiCount();
    for (int32_t i = 0; i < multiParameters_.GetCount(); ++i)
        multiParameters_.Get(i).GetValueParameter().SetFlagBits(ZParameter::kFlagHostVisible, i < publicCount);
}

// ---- Initialisation ----

void CustomPlugin::Initialize()
{
    // The modules' random defaults (the early reflections' taps, which the default state does not store) come
    // from a fixed sequence: every new instance sounds the same, and so does every offline render of it.
    ZRandomState::ScopedSequence sequence(kDefaultStateSeed);
    ZProductBase::Initialize();
    ZPluginSuspendScope scope(*this);
    ZPluginDefinition& d = *GetDefinition();
    {
        ZXMLNode state;
        ZProductDocuments::LoadDefaultState(state);
        ZStoreContext context{0, &state};
        // No other thread knows the instance yet; the locks of a load keep the one order of every load (the
        // host's before a module's, which the modules' loads take inside their own).
        const ZLockGuard parameters = ZLockGuard::Wait(GetParameterLock());
        const ZLockGuard processing = ZLockGuard::Wait(GetProcessingLock());
        const ZLockGuard block = ZLockGuard::Wait(GetBlockLock());
        ZAudioPluginModular::Store(context);
    }
    // The state's multiparameter settings give every one both flags; the definition's exclusions hold.
    ApplyIgnoredMultiParameters();
    SetBypass(false);
    if (const ZVariant* reporting = d.FindAttribute("latencyreporting"))
        latencyReporting_ = reporting->ToInt32() != 0;
    SetLatencyReporting(latencyReporting_);

    ZOwnedPtrArray<ZStoreModuleEntry>& table = d.GetStoreModules();
    table.Clear();
    for (ZXMLNode* child = d.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->GetName().EqualsNoCase(ZString("storemodule")))
            continue;
        auto entry = std::make_unique<ZStoreModuleEntry>();
        const ZString value = child->GetValue().ToString();
        entry->id = child->GetAttributeText("id", value);
        entry->module = &FindModuleByID(value).GetModule();
        const ZVariant* presets = child->FindAttribute("presets");
        entry->presets = uint8_t(presets != nullptr ? presets->ToInt32() != 0 : 1);
        table.Add(entry.release());
    }

    ceiling_ = nullptr;
    if (const ZVariant* ceilingParameter = d.FindAttribute("CeilingParam"))
    {
        const ZString name = ceilingParameter->ToString();
        const int32_t row = FindParameterIndex(name);
        if (row < 0)
            throw ZException(ZString("Ceiling parameter has not been found."));
        ceiling_ = GetParameter(row);
        ceilingInDecibels_ = false;
        if (auto* value = dynamic_cast<ZValueParameter*>(ceiling_))
            ceilingInDecibels_ = value->GetValue().GetFormat().ToString().Find(ZString("dB")) >= 0;
    }
    LoadPresetIDs();
    scope.End();
}

void CustomPlugin::CheckPresetFolderTexts(ZXMLNode& node)
{
    ZPluginDefinition& d = *GetDefinition();
    for (int32_t k = 0; k < d.GetPresetIDCount(); ++k)
    {
        const ZString suffix = k == 0 ? ZString() : d.GetPresetIDName(k);
        for (const char* key : {"PresetFolderA", "PresetFolderB"})
            if (const ZVariant* folder = node.FindAttribute(ZXMLKey(ZString(key) + suffix)))
                ZPluginPresets::CheckFolderText(folder->ToString());
    }
}

void CustomPlugin::LoadPresetIDs()
{
    ZPluginDefinition& d = *GetDefinition();
    for (ZXMLNode* child = d.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->GetName().EqualsNoCase(ZString("presetid")))
            continue;
        d.AddPresetID(child->GetRequiredAttribute("name").ToString());
        auto numbers = std::make_unique<ZAlignedArray<int32_t>>();
        ZStringArray parts;
        parts.Split(child->GetValue().ToString(), u',');
        for (int32_t k = 0; k < parts.GetCount(); ++k)
        {
            const ZString part = TrimmedPart(parts[k]);
            if (part.Length() > 0)
                numbers->Add(ZVariant(part).ToInt32() - 1);
        }
        d.GetPresetIDMultiParameters().Add(numbers.release());
        auto modules = std::make_unique<ZOwnedPtrArray<ZPresetModuleEntry>>();
        if (const ZVariant* moduleList = child->FindAttribute("Modules"))
        {
            ZStringArray ids;
            ids.Split(moduleList->ToString(), u',');
            for (int32_t k = 0; k < ids.GetCount(); ++k)
            {
                auto entry = std::make_unique<ZPresetModuleEntry>();
                entry->id = TrimmedPart(ids[k]);
                entry->module = &FindModuleByID(entry->id).GetModule();
                modules->Add(entry.release());
            }
        }
        d.GetPresetIDModules().Add(modules.release());
    }
}

// ---- Processing ----

void CustomPlugin::Setup_Locked()
{
    // The modules start from the controls' values (the loaded state's, and those a host set before processing
    // began): pushed before the modules' own set-up, which then builds its processing from them at once
    // instead of gliding or rebuilding after the first blocks.
    for (int32_t i = 0; i < multiParameters_.GetCount(); ++i)
    {
        ZMultiParameter& mp = multiParameters_.Get(i);
        mp.GetValueParameter().CommitEffective();
        mp.Setup();
        if (mp.GetLinkCount() > 0 && mp.GetMode() != ZMultiParameter::kMeter)
            mp.UpdateTargets(false, true);
    }
    ZProductBase::Setup_Locked();
    multiParameters_.Setup();
}

void CustomPlugin::PreProcessBlock(float* const* inputs, float* const* outputs, int32_t n)
{
    ZProductBase::PreProcessBlock(inputs, outputs, n);
    // Offline nothing waits for the block: a graph that a switch changed (the engine count) is rebuilt before
    // it, so that a render hears the change where it was made. In real time a worker rebuilds it between two
    // blocks (the modular host's AfterChunk).
    if (IsOffline())
        TryRebuildGraph();
    // The controls' motion flags follow with the first piece's modulation (ProcessSubBlock), after the host's
    // changes at its first sample have landed: nothing reads them before.
}

void CustomPlugin::ProcessModulation(float* const* inputs, int32_t n)
{
    // The modulators (the base), then the multiparameters; the arpeggiator follows (ZAudioPlugin::ProcessAudio).
    ZProductBase::ProcessModulation(inputs, n);
    multiParameters_.ProcessSubBlock(n);
    // A switch a host steps inside the block (VST 3 hands changes over with the audio) comes in on its sample:
    // offline the piece that starts there already runs the new graph, whatever the host's block size.
    if (IsOffline() && IsAnyRebuildPending())
        TryRebuildGraph();
}

void CustomPlugin::ProcessAsleep(int32_t n)
{
    // The modulators and the controls glide on while the product sleeps and the modules update; then they hear of
    // the samples, with the values of this piece.
    ProcessAsleepHost(n);
    multiParameters_.ProcessSubBlock(n);
    UpdateAsleep(false);
    PassAsleepToModules(n);
}

double CustomPlugin::GetOutputCeiling() const
{
    const auto* value = dynamic_cast<const ZValueParameter*>(ceiling_);
    if (value == nullptr)
        return ZProductBase::GetOutputCeiling();
    const double v = value->GetEffectiveValue();
    // The block processor clamps to this amplitude: a decibel setting becomes its linear gain.
    return ceilingInDecibels_ ? std::pow(10.0, v / 20.0) : v;
}

// ---- Editor ----

void CustomPlugin::RegisterImages()
{
    // The editor finds the product's images by name in the process's registry.
    ZProductImages::SetRegistrar([](const ZString& name, const uint8_t* bytes, int64_t size)
                                 { ZImageRegistry::Global().RegisterImage(name, bytes, int32_t(size)); });
    ZProductImages::RegisterImages();
}

bool CustomPlugin::LoadColors()
{
    try
    {
        ZXMLNode colors(ZString("D"));
        ZPluginDefinition& d = *GetDefinition();
        for (int32_t n = 0; n < 4; ++n)
        {
            const ZString digit = ZString::FromInteger(n);
            if (const ZVariant* color = d.FindAttribute(ZXMLKey(ZString("color") + digit)))
                colors.SetAttribute(ZXMLKey(ZString("MainColor") + digit), ZVariant(color->ToString()));
        }
        // The GUI subsystem starts with this element when the editor layer builds the editor.
        colors_.TakeContents(colors);
        return true;
    }
    catch (const ZException&)
    {
        ShowWarningMessage(
            ZString("Could not load the required resources. The software hasn't been installed correctly. "
                    "Please reinstall the software and contact our support if that doesn't help."));
        return false;
    }
}

std::unique_ptr<ZPluginEditorContents> CustomPlugin::CreateGUI(const ZString& name)
{
    RegisterImages();
    // Preset names and values typed as text are asked through the editor's own dialogs.
    InstallEditorEntries();
    auto window = std::make_unique<ZCustomEditorWindow>(*this, name);
    try
    {
        // The skin scale and the first size come from the window system's display.
        const ZPluginGUIScope gui;
        window->BuildGUI(nullptr);
    }
    catch (const ZException& e)
    {
        ShowWarningMessage(e.GetMessage());
        throw;
    }
    return window;
}

void CustomPlugin::ShowReplacementLog(const ZString& text, bool force)
{
    auto* editor = dynamic_cast<ZControl*>(GetEditorContents());
    if (!force || text.IsEmpty() || editor == nullptr || !IsEditorOpen())
        return;
    ShowInformationViewer(*editor, ZCaption(text, ZTextFlags::None), ZString("Parameter replacement log"), false);
}

bool CustomPlugin::ShowHelp(int32_t index, void* control)
{
    auto* editor = dynamic_cast<ZControl*>(GetEditorContents());
    if (editor == nullptr || !IsEditorOpen())
        return false;
    ZControl& anchor = control != nullptr ? *static_cast<ZControl*>(control) : *editor;
    std::vector<ZParameterMenuEntry> entries;
    BuildParameterMenu(index, entries);
    auto menu = std::make_unique<ZPopupMenu>(&anchor, ZString("ParameterMenu"));
    for (const ZParameterMenuEntry& entry : entries)
    {
        if (entry.command < 0)
            menu->AddSeparator();
        else
            menu->AddItem(entry.caption, entry.description, entry.icon, uint64_t(entry.command));
    }
    const int32_t row = menu->ExecuteNear(anchor, true);
    const ZMenuItem* item = row >= 0 ? menu->GetItems().ItemAt(row) : nullptr;
    const int32_t command = item != nullptr ? int32_t(item->GetValue()) : 0;
    menu.reset();
    ExecuteParameterMenuCommand(index, command, 0);
    return true;
}

void CustomPlugin::ShowParameterHelp(const ZString& helpText)
{
    auto* editor = dynamic_cast<ZControl*>(GetEditorContents());
    if (editor != nullptr && IsEditorOpen())
        ZControlHelpWindow::ShowText(*editor, helpText);
}

// ---- State ----

void CustomPlugin::StoreModulation(ZStoreContext& context)
{
    // The multiparameters have their own places in the plug-in's store (StoreMultiParameterSettings and
    // StoreMultiParameterLinks, through GetMultiParameters).
    ZProductBase::StoreModulation(context);
}

void CustomPlugin::StoreModules(ZStoreContext& context)
{
    ZAudioPluginModular::Store(context);
    if (context.IsLoading())
        ApplyIgnoredMultiParameters();
}

void CustomPlugin::UpdateABSwitches()
{
    ZPluginDefinition& d = *GetDefinition();
    d.GetSwitchA().Set(d.GetActiveSlot() == 0);
    d.GetSwitchB().Set(d.GetActiveSlot() == 1);
}

void CustomPlugin::CaptureABSlot()
{
    ZPluginDefinition& d = *GetDefinition();
    ZAlignedArray<double>& values = d.GetSlotValues(d.GetActiveSlot());
    const int32_t count = std::min(values.GetCount(), multiParameters_.GetCount());
    for (int32_t i = 0; i < count; ++i)
        values[i] = multiParameters_.Get(i).GetValueParameter().GetCurrentValue();
    if (!d.IsOtherSlotInitialized())
    {
        ZAlignedArray<double>& other = d.GetSlotValues(1 - d.GetActiveSlot());
        for (int32_t i = 0; i < std::min(count, other.GetCount()); ++i)
            other[i] = values[i];
    }
}

void CustomPlugin::ApplyABSlot()
{
    ZPluginDefinition& d = *GetDefinition();
    ZAlignedArray<double>& values = d.GetSlotValues(d.GetActiveSlot());
    const int32_t count = std::min(values.GetCount(), multiParameters_.GetCount());
    if (count > 0)
        multiParameters_.ApplyStoredValues(std::span<const double>(&values[0], size_t(count)), true, false);
}

void CustomPlugin::ToggleCompareAB()
{
    ZPluginDefinition& d = *GetDefinition();
    CaptureABSlot();
    d.SetOtherSlotInitialized(true);
    d.SetActiveSlot(uint8_t(1 - d.GetActiveSlot()));
    UpdateABSwitches();
    ApplyABSlot();
}

void CustomPlugin::CopyCompareSlot()
{
    ZPluginDefinition& d = *GetDefinition();
    CaptureABSlot();
    const ZAlignedArray<double>& active = d.GetSlotValues(d.GetActiveSlot());
    ZAlignedArray<double>& other = d.GetSlotValues(1 - d.GetActiveSlot());
    for (int32_t i = 0; i < std::min(active.GetCount(), other.GetCount()); ++i)
        other[i] = active[i];
    d.SetOtherSlotInitialized(true);
}

void CustomPlugin::RandomizeMultiParameters(const ZString& presetID, bool small)
{
    ZPluginDefinition& d = *GetDefinition();
    const int32_t k = d.GetPresetByID(presetID);
    UndoStoreSettings(false);
    const ZAlignedArray<int32_t>* list =
        k > 0 && k - 1 < d.GetPresetIDMultiParameters().GetCount() ? d.GetPresetIDMultiParameters()[k - 1] : nullptr;
    if (list != nullptr && list->GetCount() > 0)
    {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if ((*list)[i] >= 0 && (*list)[i] < multiParameters_.GetCount())
                multiParameters_.Get((*list)[i]).Randomize(small);
        return;
    }
    const int32_t publicCount = std::min(GetPublicMultiCount(), multiParameters_.GetCount());
    for (int32_t i = 0; i < publicCount; ++i)
        multiParameters_.Get(i).Randomize(small);
}

// ---- Presets of a preset ID ----

const ZAlignedArray<int32_t>* CustomPlugin::GetPresetIDList(int32_t k)
{
    ZPluginDefinition& d = *GetDefinition();
    if (k <= 0 || k - 1 >= d.GetPresetIDMultiParameters().GetCount())
        return nullptr;
    const ZAlignedArray<int32_t>* list = d.GetPresetIDMultiParameters()[k - 1];
    return list != nullptr && list->GetCount() > 0 ? list : nullptr;
}

void CustomPlugin::StorePresetModules(ZXMLNode& element, int32_t k, bool saving)
{
    ZPluginDefinition& d = *GetDefinition();
    // Entries whose presets flag is clear stay out of preset documents.
    const bool preset = IsPresetTree(element);
    auto store = [&](const ZString& id, ZAudioPlugin* module, uint8_t flag)
    {
        if (module == nullptr || (flag == 0 && preset))
            return;
        const ZStoreContext here{saving ? ZStoreContext::kSaving : uint8_t(0), &element};
        ZXMLNode missing;
        ZStoreContext child = here.For(StoreChildOf(here, element, id, missing));
        StoreChild(*module, child);
    };
    if (GetPresetIDList(k) != nullptr)
    {
        if (k - 1 < d.GetPresetIDModules().GetCount() && d.GetPresetIDModules()[k - 1] != nullptr)
        {
            const ZOwnedPtrArray<ZPresetModuleEntry>& modules = *d.GetPresetIDModules()[k - 1];
            for (int32_t i = 0; i < modules.GetCount(); ++i)
                store(modules[i]->id, modules[i]->module, modules[i]->flag);
        }
        return;
    }
    ZOwnedPtrArray<ZStoreModuleEntry>& table = d.GetStoreModules();
    for (int32_t i = 0; i < table.GetCount(); ++i)
        store(table[i]->id, table[i]->module, table[i]->presets);
}

void CustomPlugin::StorePresets(ZXMLNode& element, const ZString& presetID)
{
    ZPluginDefinition& d = *GetDefinition();
    const int32_t k = d.GetPresetByID(presetID);
    if (const ZAlignedArray<int32_t>* list = GetPresetIDList(k))
    {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if ((*list)[i] >= 0 && (*list)[i] < multiParameters_.GetCount())
                multiParameters_.Get((*list)[i]).StorePresetValue(element, true);
    }
    else
        multiParameters_.StorePresetValues(element, std::min(GetPublicMultiCount(), multiParameters_.GetCount()));
    StorePresetModules(element, k, true);
    if (k != 0 || d.GetPresetIDCount() < 2)
        return;
    ZXMLNode& presets = element.SubItem(ZString("Presets"));
    const uint8_t slot = d.GetActiveSlot();
    for (int32_t i = 1; i < d.GetPresetIDCount(); ++i)
    {
        ZXMLNode& child = presets.SubItem(d.GetPresetIDName(i));
        child.GetValue() = ZVariant(d.GetPresetFolders(slot)[i]);
        child.SetAttribute("name", ZVariant(d.GetPresetNames(slot)[i]));
    }
}

bool CustomPlugin::StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                               const ZString& proposedName)
{
    if (!ZProductBase::StorePreset(element, presetIndex, parent, silent, proposedName))
        return false;
    StorePresets(element, ZString());
    return true;
}

bool CustomPlugin::LoadPreset(ZXMLNode& element)
{
    try
    {
        ApplyPreset(element, ZString());
        return true;
    }
    catch (const ZException&)
    {
        return false;
    }
}

void CustomPlugin::ApplyPreset(ZXMLNode& element, const ZString& presetID)
{
    ZPluginDefinition& d = *GetDefinition();
    const int32_t k = d.GetPresetByID(presetID);
    UndoStoreSettings(false);
    {
        // With "resetonpreset" the blocks that meet the load pass their input through instead of hearing it
        // half done; the locks in the one order of every load.
        std::optional<ZLockGuard> parameters;
        std::optional<ZLockGuard> processing;
        std::optional<ZLockGuard> block;
        if (resetOnPreset_)
        {
            parameters.emplace(ZLockGuard::Wait(GetParameterLock()));
            processing.emplace(ZLockGuard::Wait(GetProcessingLock()));
            block.emplace(ZLockGuard::Wait(GetBlockLock()));
        }
        ZAlignedArray<double>& active = d.GetSlotValues(d.GetActiveSlot());
        const std::span<double> values =
            active.GetCount() > 0 ? std::span<double>(&active[0], size_t(active.GetCount())) : std::span<double>();
        StorePresetModules(element, k, false);
        if (const ZAlignedArray<int32_t>* list = GetPresetIDList(k))
        {
            for (int32_t i = 0; i < list->GetCount(); ++i)
                if ((*list)[i] >= 0 && (*list)[i] < multiParameters_.GetCount())
                    multiParameters_.Get((*list)[i]).LoadPresetValue(element, values, true);
        }
        else
            multiParameters_.LoadPresetValues(element, std::min(GetPublicMultiCount(), multiParameters_.GetCount()),
                                              values);
        if (resetOnPreset_)
            UpdateLatency();
    }
    if (GetAdapter() != nullptr)
    {
        GetAdapter()->SendAllAutomation();
        if (!IsModule())
            GetAdapter()->NotifyPresetChanged();
    }
}

void CustomPlugin::OnPresetsWritten(ZEvent24::PayloadType*)
{
    if (GetAdapter() != nullptr && !IsModule())
        GetAdapter()->NotifyProgramListChanged();
}

ZString& CustomPlugin::GetPresetByIDChecked(const ZString& presetID)
{
    ZPluginDefinition& d = *GetDefinition();
    const int32_t k = d.GetPresetByID(presetID);
    ZStringArray& names = d.GetPresetNames(d.GetActiveSlot());
    if (k >= names.GetCount())
        throw ZException(ZString("Internal preset system failure."));
    return names[k];
}

ZString CustomPlugin::GetPresetFolder(const ZString& presetID)
{
    return MakePresetFiles().GetPresetFolder(presetID, false);
}

ZPluginPresets CustomPlugin::MakePresetFiles()
{
    ZPluginDefinition& d = *GetDefinition();
    return ZPluginPresets(*this, d.GetAttributeText("company", ZString()), d.GetAttributeText("name", ZString()));
}

ZString CustomPlugin::GetPresetFileName(const ZString& folder, const ZString& name, const ZString& presetID)
{
    ZPluginDefinition& d = *GetDefinition();
    // The folder of a further ID is named as the definition spells the ID.
    return MakePresetFiles().GetPresetFileName(folder, name, d.GetPresetIDName(d.GetPresetByID(presetID)));
}

void CustomPlugin::SavePresetFile(const ZString& folder, const ZString& name, const ZString& presetID)
{
    ZPluginDefinition& d = *GetDefinition();
    const int32_t k = d.GetPresetByID(presetID);
    const ZString path = GetPresetFileName(folder, name, presetID);
    const ZString directory = GetDirectoryPart(path);
    if (!DirectoryExists(directory))
        CreateDirectoryPath(directory);
    ZXMLNode root(ZString("preset"));
    SetPresetTree(root, true);
    StorePresets(root, presetID);
    ZXMLDocument::SaveXMLTextToFile(root, path, false);
    d.GetPresetFolders(d.GetActiveSlot())[k] = folder;
    d.GetPresetNames(d.GetActiveSlot())[k] = name;
}

void CustomPlugin::LoadPresetFile(const ZString& presetID)
{
    ZPluginDefinition& d = *GetDefinition();
    const int32_t k = d.GetPresetByID(presetID);
    const ZString name = GetPresetByIDChecked(presetID);
    const uint8_t slot = d.GetActiveSlot();
    const ZString path = GetPresetFileName(d.GetPresetFolders(slot)[k], name, presetID);
    ZXMLNode root;
    ZXMLDocument::LoadFromFile(root, path);
    SetPresetTree(root, true);
    const int32_t count = k == 0 ? std::min(d.GetPresetIDCount(), d.GetPresetNames(slot).GetCount()) : 0;
    ZXMLNode* presets = root.FindSubItem(ZString("Presets"));
    // The further IDs' current presets, checked before anything is applied.
    ZStringArray folders, names;
    for (int32_t i = 1; i < count; ++i)
    {
        ZXMLNode* child = presets != nullptr ? presets->FindSubItem(d.GetPresetIDName(i)) : nullptr;
        const ZString folder = child != nullptr ? child->GetValue().ToString() : ZString();
        ZString current = child != nullptr ? child->GetAttributeText("name", ZString()) : ZString();
        if (current.IsEmpty())
            current = ZString("INIT");
        ZPluginPresets::CheckFolderText(folder);
        ZPluginPresets::CheckNameText(current);
        folders.Add(folder);
        names.Add(current);
    }
    ApplyPreset(root, presetID);
    for (int32_t i = 1; i < count; ++i)
    {
        d.GetPresetFolders(slot)[i] = folders[i - 1];
        d.GetPresetNames(slot)[i] = names[i - 1];
    }
}

void CustomPlugin::StoreModuleTable(ZStoreContext& context)
{
    ZOwnedPtrArray<ZStoreModuleEntry>& table = GetDefinition()->GetStoreModules();
    for (int32_t i = 0; i < table.GetCount(); ++i)
    {
        ZStoreModuleEntry& entry = *table[i];
        if (entry.module == nullptr)
            continue;
        ZStoreContext child = context.For(context.Node().SubItem(entry.id));
        StoreChild(*entry.module, child);
    }
}

void CustomPlugin::StoreABValues(ZStoreContext& context, const ZString& elementName, int32_t slot)
{
    ZXMLNode& child = context.Node().SubItem(elementName);
    ZAlignedArray<double>& values = GetDefinition()->GetSlotValues(slot);
    const int32_t count = values.GetCount();
    if (context.IsSaving())
    {
        std::vector<uint8_t> bytes(size_t(count) * 8);
        for (int32_t i = 0; i < count; ++i)
        {
            uint64_t bits;
            std::memcpy(&bits, &values[i], 8);
            for (int32_t b = 0; b < 8; ++b)
                bytes[size_t(i) * 8 + size_t(b)] = uint8_t(bits >> (8 * b));
        }
        if (slot >= 0 && slot < int32_t(packedSlots_.size()))
        {
            const ZLockGuard guard = ZLockGuard::Wait(packedSlotsLock_);
            PackedSlot& last = packedSlots_[size_t(slot)];
            if (last.bytes != bytes || last.packed.IsEmpty())
            {
                // Packed aside first: a failing compression leaves the last pair as it was.
                ZVariant packed;
                packed.SetBinary(bytes.data(), int64_t(bytes.size()), true);
                last.packed = std::move(packed);
                last.bytes = std::move(bytes);
            }
            child.GetValue() = last.packed;
            return;
        }
        child.SetValueBytes(bytes.data(), int64_t(bytes.size()), true);
        return;
    }
    std::vector<uint8_t> bytes(size_t(count) * 8);
    const int64_t copied =
        bytes.empty() ? 0 : std::max<int64_t>(child.GetValueBytes(bytes.data(), int32_t(bytes.size()), true, 1), 0);
    const int32_t loaded = int32_t(std::min<int64_t>(copied / 8, count));
    for (int32_t i = 0; i < loaded; ++i)
    {
        uint64_t bits = 0;
        for (int32_t b = 0; b < 8; ++b)
            bits |= uint64_t(bytes[size_t(i) * 8 + size_t(b)]) << (8 * b);
        std::memcpy(&values[i], &bits, 8);
    }
    const int32_t publicCount = std::min(GetPublicMultiCount(), count);
    for (int32_t i = loaded; i < publicCount; ++i)
        values[i] = i < multiParameters_.GetCount() ? multiParameters_.Get(i).DefaultValue : 0.5;
}

void CustomPlugin::Store(ZStoreContext& context)
{
    ZPluginDefinition& d = *GetDefinition();
    // Folder texts that would lead out of the preset folder refuse the whole state, before anything changed:
    // the one failure that passes on, so that the load is rolled back and its message shown.
    if (context.IsLoading() && d.GetPresetFolders() != 0)
        CheckPresetFolderTexts(context.Node());
    try
    {
        ZXMLNode& node = context.Node();
        const bool saving = context.IsSaving();

        bool bypass = IsBypassed();
        zstore::Bool(context, "Bypass", bypass, false);
        if (!saving)
            SetBypass(bypass);

        int32_t exponent = d.GetOversampling().Get();
        zstore::Int(context, "Oversampling", exponent, 0);
        if (!saving)
        {
            d.GetOversampling().Set(exponent);
            d.GetOversampling().Clamp();
        }
        // The oversampling choice applied without a latency report (the set-up after a load reports it).
        if (!saving)
            ApplyOversamplingChoice(false);

        bool b = d.GetActiveSlot() == 1;
        zstore::Bool(context, "AB", b, false);
        if (!saving)
            d.SetActiveSlot(b ? 1 : 0);
        UpdateABSwitches();

        if (IsResizable())
        {
            if (saving)
            {
                ZFormatter size(ZString("{0.6},{1.6}"));
                size.AppendInteger(GetEditorWidth()).AppendInteger(GetEditorHeight());
                node.SetAttribute("EditorSize2", ZVariant(size.GetText()));
            }
            else
            {
                int32_t width = 0, height = 0;
                if (const ZVariant* size = node.FindAttribute("EditorSize2"))
                    ParseSize(size->ToString(), width, height);
                SetEditorSize(width, height);
            }
        }

        const bool folders = d.GetPresetFolders() != 0;
        for (int32_t k = 0; k < d.GetPresetIDCount(); ++k)
        {
            const ZString suffix = k == 0 ? ZString() : d.GetPresetIDName(k);
            if (folders)
            {
                StoreText(context, ZString("PresetFolderA") + suffix, d.GetPresetFolders(0)[k]);
                StoreText(context, ZString("PresetFolderB") + suffix, d.GetPresetFolders(1)[k]);
            }
            StoreText(context, ZString("PresetNameA") + suffix, d.GetPresetNames(0)[k]);
            StoreText(context, ZString("PresetNameB") + suffix, d.GetPresetNames(1)[k]);
        }
        // The preset document's current preset ("AurovanePresetManager"; a state without it has none).
        presetManager_.StoreSettings(context);

        StoreModuleTable(context);
        // The arpeggiator travels with the state (at its defaults it writes nothing).
        StoreArp(context);
        if (saving)
            CaptureABSlot();
        StoreABValues(context, ZString("a"), 0);
        StoreABValues(context, ZString("b"), 1);
        // A preset carries the public multiparameter values as "1", "2", ...; a loaded one becomes the content
        // of the active slot, which is then applied.
        if (IsPresetTree(node))
        {
            const int32_t publicCount = GetPublicMultiCount();
            if (saving)
                multiParameters_.StorePresetValues(node, publicCount);
            else
            {
                ZAlignedArray<double>& active = d.GetSlotValues(d.GetActiveSlot());
                const std::span<double> values = active.GetCount() > 0
                                                     ? std::span<double>(&active[0], size_t(active.GetCount()))
                                                     : std::span<double>();
                multiParameters_.LoadPresetValues(node, std::min(publicCount, active.GetCount()), values);
            }
        }
        if (!saving)
            ApplyABSlot();
        d.SetOtherSlotInitialized(true);
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("CustomPlugin::Store");
    }
}
