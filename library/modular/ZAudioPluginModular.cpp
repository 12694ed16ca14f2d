/*
 * Runs a host plug-in whose modules sit in a grid of buses by rows and whose module types are
 * looked up by name in a registry filled at construction. The vector slots_ owns the modules,
 * while grid_ holds plain pointers to them, so both have to change together. AddModule makes that
 * change under the locks of the topmost plug-in and of this host, then may rebuild the parameter
 * list and the running graph. DestroyGraph goes the opposite way, dropping the graph and the
 * parameter table before the slots they may refer to.
 */
#include "library/modular/ZAudioPluginModular.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/modular/ZBuiltinModules.h"
#include "library/modular/ZMixer.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The port numbers go to ZModuleType as they stand. Mixer has -1 inputs and Crossover -2 outputs,
// so they cannot be used as plain sizes.
struct TypeRow
{
    const char* shortName;
    // The key for FindInstalledFactory and for the built-in fallbacks in FillRegistry, so it has
    // to match their strings: the row shown as "DynEx" is asked for as "DynamicsEx".
    const char* typeId;
    const char* displayName;
    const char* category;
    int32_t inputs;
    int32_t outputs;
};

// The registry in registration order: the first match of a lookup wins.
constexpr TypeRow kTypes[] = {
    {"Dynamics", "Dynamics", "Dynamics", "Dynamics", 2, 1},
    {"DynEx", "DynamicsEx", "DynamicsEx", "Dynamics", 2, 1},
    {"DynMB", "DynamicsMB", "DynamicsMB", "Dynamics", 2, 1},
    {"Limiter", "Limiter", "Limiter", "Dynamics", 1, 1},
    {"LimiterEx", "LimiterEx", "LimiterEx", "Dynamics", 1, 1},
    {"LimiterMB", "LimiterMB", "LimiterMB", "Dynamics", 2, 1},
    {"Thickbox", "Thickbox", "Thickbox", "Dynamics", 2, 1},
    {"Transient", "Transient", "Transient", "Dynamics", 2, 1},
    {"TransEx", "TransientEx", "TransientEx", "Dynamics", 2, 1},
    {"TransMB", "TransientMB", "TransientMB", "Dynamics", 2, 1},
    {"Dyn Eq", "DynamicsEq", "DynamicEq", "EQ & filters", 2, 1},
    {"Dyn Eq Ex", "DynamicsEqEx", "DynamicEqEx", "EQ & filters", 2, 1},
    {"DVerb", "Deepverb", "Deepverb", "Reverb & delay", 2, 1},
    {"Saturator", "Saturator", "Saturator", "Distortion", 1, 1},
    {"SatMB", "SaturatorMB", "SaturatorMB", "Distortion", 2, 1},
    {"Cross", "Crossover", "Crossover", "Building blocks", 1, -2},
    {"Mixer", "Mixer", "Mixer", "Building blocks", -1, 1},
    {"Ratio", "Ratio", "Ratio", "Building blocks", 2, 1},
    {"RatioMB", "RatioMB", "RatioMB", "Building blocks", 2, 1},
    {"RatioSplit", "RatioSplit", "RatioSplitter", "Building blocks", 1, 2},
    {"Modular", "Modular", "Modular", "Modular", 2, 1},
    {"Modular16", "Modular16", "Modular16", "Modular", 2, 1},
    {"Modular32", "Modular32", "Modular32", "Modular", 2, 1},
    {"ModularEx", "ModularEx", "ModularEx", "Modular", 2, 1},
    {"AGC", "AGC", "AGC", "Utility", 2, 1},
    {"Math", "Math", "Math", "Utility", 2, 1},
    {"VolPan", "VolPan", "Volume & Panorama", "Utility", 1, 1},
};

// Names to try when a lookup finds no type. The target may be an id, a short name or a display
// name: "AutoDynamicEq" leads to "DynamicEq", the display name of the row with id "DynamicsEq".
constexpr const char* kAliases[][2] = {
    {"AutoDynamicEq", "DynamicEq"},
    {"ChannelMatrix", "ChannelMtx"},
    {"DynamicEqualizerLinearPhase", "DynamicEqLP"},
    {"NoiseGenerator", "NoiseGen"},
    {"EqualizerLinearPhase", "EqualizerLP"},
    {"AutoEqualizer", "Equalizer"},
    {"AutoEq", "Equalizer"},
    {"AutoEqualizerLinearPhase", "EqualizerLP"},
    {"AutoEqLP", "EqualizerLP"},
};

// Kept apart from the aliases: FindModuleType does not read these pairs, so "Limiter" still finds
// the Limiter row.
constexpr const char* kImports[][2] = {{"Limiter", "Saturator"}, {"Filter", "Equalizer"}};

bool SameName(const ZString& a, const ZString& b) { return ZCompareNames(a, b) == 0; }

// Frees a half-built host when its constructor throws; lean hosts are driven by their owner's parameters.
template <class Build>
ZAudioPlugin* CreateHost(Build&& build, bool lean)
{
    std::unique_ptr<ZAudioPluginModular> host(build());
    host->GetClassSettings().lean = lean;
    // The caller owns the host from here on. Until then the unique_ptr would delete it if a step
    // above threw.
    return host.release();
}

// Builds the base class itself, not ZAudioPluginModularFX, so the input names are added here and
// the counts of an outer host are not copied. The caller owns the result.
ZAudioPluginModular* BuildSecondFamily(ZModule* module, int32_t buses, bool sideChain)
{
    auto host = std::make_unique<ZAudioPluginModular>(module, true);
    host->SetNameAndCategory(ZString("Modrack"), ZString());
    host->SetBusCount(buses);
    host->SetHostingFlags(uint8_t(host->GetHostingFlags() | ZAudioPluginWithFX::kHostSlotMetering));
    host->GetInputNames().push_back(ZString("Input"));
    host->SetPortLayout(host->GetChannelsPerPort(), 1, host->GetOutputPortCount());
    if (sideChain)
    {
        // Name and port are added together, which keeps one input name for each input port.
        host->GetInputNames().push_back(ZString("Side-chain"));
        host->SetPortLayout(host->GetChannelsPerPort(), 2, host->GetOutputPortCount());
    }
    return host.release();
}
}  // namespace

// ---- Construction ----

ZAudioPluginModular::ZAudioPluginModular(ZModule* module, bool secondFamily)
    : ZAudioPluginModuleHost(ZString("Modrack"), ZString()), moduleObject_(module)
{
    // A plain assignment, which replaces any bits set by the base constructor. Later code adds its
    // own bits with "or".
    hostingFlags_ = kHostRenamesModuleParameters;
    // A host takes MIDI for the modules that listen to it (triggers, MIDI-driven controls).
    SetMIDIFlags(uint8_t(GetMIDIFlags() | kMIDIFlagInput));
    SetBusCount(6);
    FillRegistry(secondFamily);
}

ZAudioPluginModular::~ZAudioPluginModular()
{
    DestroyGraph();
    // The exchange leaves null in graph_ before the old graph is deleted. Deleting null does
    // nothing, so this holds whether or not DestroyGraph left a graph behind.
    delete graph_.exchange(nullptr);
}

void ZAudioPluginModular::FillRegistry(bool secondFamily)
{
    for (const auto& pair : kAliases)
        aliases_.Add(ZString(pair[0]), ZString(pair[1]));
    for (const auto& pair : kImports)
        imports_.Add(ZString(pair[0]), ZString(pair[1]));
    for (const TypeRow& row : kTypes)
    {
        const ZString id(row.typeId);
        // An installed factory wins over the built-in one. A row with neither is still registered,
        // with a null factory, so finding a type does not prove that it has one.
        ZModuleTypeFactory factory = ZModuleType::FindInstalledFactory(id);
        if (factory == nullptr)
        {
            if (id == ZString("Mixer"))
                factory = CreateMixerModule;
            else if (id == ZString("Crossover"))
                factory = CreateCrossoverModule;
            else if (id == ZString("Modular"))
                factory = secondFamily ? CreateModularAlt : CreateModularFX;
            else if (id == ZString("Modular16"))
                factory = secondFamily ? CreateModularAlt16 : CreateModularFX16;
            else if (id == ZString("Modular32"))
                factory = secondFamily ? CreateModularAlt32 : CreateModularFX32;
            else if (id == ZString("ModularEx"))
                factory = CreateModularFXFull;
        }
        // Each type is its own heap object, so pointers returned by the lookups stay valid when
        // types_ grows.
        types_.push_back(std::make_unique<ZModuleType>(ZString(row.shortName), id, ZString(row.displayName),
                                                       ZString(row.category), factory, row.inputs, row.outputs, false));
    }
}

// Empties every cell but deletes no slot, so call it before modules are placed. Going from 6 to 16
// buses keeps the first six output flags and adds ten that are enabled.
void ZAudioPluginModular::SetBusCount(int32_t buses)
{
    busCount_ = std::clamp(buses, 1, kMaxBuses);
    outputEnabled_.resize(size_t(busCount_), 1);
    grid_.assign(size_t(busCount_) * kRows, nullptr);
}

// A ZAudioPluginModularFX hosted by this plug-in copies the two counts in its DefineParameters, so
// they have to be set before that runs.
void ZAudioPluginModular::InitProductBase()
{
    SetNameAndCategory(ZString("Modrack"), ZString());
    names_[0] = ZString("Modrack1");
    multiParameterCount_ = 100;
    modulatorCount_ = 16;
    settings_.midiControllerCount = 128;
    settings_.auditionStored = true;
}

ZAudioPluginModularFX::ZAudioPluginModularFX(ZModule* module, int32_t buses) : ZAudioPluginModular(module, false)
{
    SetNameAndCategory(ZString("Modrack"), ZString());
    SetBusCount(buses);
    hostingFlags_ = uint8_t(hostingFlags_ | kHostSlotMetering);
    multiParameterCount_ = 32;
    modulatorCount_ = 4;
    SetPortLayout(GetChannelsPerPort(), 2, GetOutputPortCount());
}

ZAudioPluginModularFX::~ZAudioPluginModularFX() = default;

void ZAudioPluginModularFX::DefineParameters()
{
    // The counts are taken over before the base call, which then works with the new values. With
    // no modular host around it the cast gives null and the constructor's 32 and 4 remain; inside
    // a host with 100 and 16 it uses those.
    if (auto* host = dynamic_cast<ZAudioPluginModular*>(GetHostPlugin()))
    {
        multiParameterCount_ = host->GetMultiParameterCount();
        modulatorCount_ = host->GetModulatorCount();
    }
    ZAudioPluginModular::DefineParameters();
}

void ZAudioPluginModularFX::CreateParts()
{
    inputNames_.push_back(ZString("Input"));
    // The constructor asks for two input ports, so the side-chain name is normally added; a layout
    // cut down to one port gets only "Input".
    if (GetInputPortCount() > 1)
        inputNames_.push_back(sideChainName_);
    ZAudioPluginModular::CreateParts();
}

ZAudioPlugin* CreateModularFX(ZModule* module)
{
    // The lambda captures by reference, which is fine because CreateHost calls it before returning
    // and does not keep it.
    return CreateHost([&] { return new ZAudioPluginModularFX(module, 6); }, true);
}
ZAudioPlugin* CreateModularFX16(ZModule* module)
{
    return CreateHost([&] { return new ZAudioPluginModularFX(module, 16); }, true);
}
ZAudioPlugin* CreateModularFX32(ZModule* module)
{
    return CreateHost([&] { return new ZAudioPluginModularFX(module, 32); }, true);
}
// Has the same six buses as CreateModularFX, but is not lean.
ZAudioPlugin* CreateModularFXFull(ZModule* module)
{
    return CreateHost([&] { return new ZAudioPluginModularFX(module, 6); }, false);
}
ZAudioPlugin* CreateModularAlt(ZModule* module)
{
    return CreateHost([&] { return BuildSecondFamily(module, 6, true); }, true);
}
ZAudioPlugin* CreateModularAlt16(ZModule* module)
{
    return CreateHost([&] { return BuildSecondFamily(module, 16, true); }, true);
}
ZAudioPlugin* CreateModularAlt32(ZModule* module)
{
    return CreateHost([&] { return BuildSecondFamily(module, 32, true); }, true);
}

// ---- Plug-in operations ----

void ZAudioPluginModular::Uninitialize()
{
    // Cancelled first, so that no pending rebuild starts while the plug-in is being taken down.
    CancelRebuildTask();
    {
        // Each module resets in its own Uninitialize when the graph's slots are deleted below.
        ZModulesResetNextScope later(*this, true);
        ZAudioPlugin::Uninitialize();
    }
    // Has to stay outside the braces: the scope object must be gone before the slots are deleted.
    DestroyGraph();
}

void ZAudioPluginModular::DefineParameters()
{
    ZAudioPluginModuleHost::DefineParameters();
    outputEnabled_.resize(size_t(busCount_), 1);
    // Reassigned only when the size is wrong, since an assign would clear the cells of modules
    // already placed.
    if (grid_.size() != size_t(busCount_) * kRows)
        grid_.assign(size_t(busCount_) * kRows, nullptr);
}

// ---- Registry ----

const ZModuleType* ZAudioPluginModular::FindModuleTypeExact(const ZString& name) const
{
    if (name.IsEmpty())
        return nullptr;
    // Ids of all rows are tried before any short or display name, so an id in a late row beats a
    // display name in an early one.
    for (const auto& type : types_)
        if (SameName(type->GetTypeId(), name))
            return type.get();
    for (const auto& type : types_)
        if (SameName(type->GetShortName(), name) || SameName(type->GetDisplayName(), name))
            return type.get();
    return nullptr;
}

const ZModuleType* ZAudioPluginModular::FindModuleType(const ZString& name) const
{
    if (const ZModuleType* type = FindModuleTypeExact(name))
        return type;
    ZString candidate = name;
    // The bound ends a ring of aliases that never returns to the starting name, such as A to B to
    // C to B. A ring through the starting name is caught by the comparison below.
    for (size_t i = 0; i < types_.size(); ++i)
    {
        const ZString* next = aliases_.Find(candidate);
        if (next == nullptr)
            return nullptr;
        candidate = *next;
        if (SameName(candidate, name))
            return nullptr;
        if (const ZModuleType* type = FindModuleTypeExact(candidate))
            return type;
    }
    return nullptr;
}

// Always appends a number and takes the lowest free one: with "Limiter 1" and "Limiter 3" present
// the result is "Limiter 2". The loop ends because slots_ is finite.
ZString ZAudioPluginModular::MakeUniqueModuleName(const ZString& base) const
{
    for (int64_t n = 1;; ++n)
    {
        ZString candidate = base;
        candidate += ZString(" ");
        candidate += ZString::FromInteger(n);
        bool used = false;
        for (const auto& slot : slots_)
            if (SameName(slot->GetInstanceName(), candidate))
            {
                used = true;
                break;
            }
        if (!used)
            return candidate;
    }
}

// ---- Grid ----

ZModuleSlot* ZAudioPluginModular::GetCell(int32_t bus, int32_t row) const
{
    // Null means either an empty cell or a position outside the grid, and also a grid not yet
    // sized for the current bus count.
    if (bus < 0 || bus >= busCount_ || row < 0 || row >= kRows || grid_.size() != size_t(busCount_) * kRows)
        return nullptr;
    // Cells are stored bus by bus, so bus 1, row 0 is at index kRows. GetCellPosition reverses
    // this by division and remainder.
    return grid_[size_t(bus) * kRows + size_t(row)];
}

// Leaves bus and row untouched when the slot is in no cell, so check the result before using them.
bool ZAudioPluginModular::GetCellPosition(const ZModuleSlot& slot, int32_t& bus, int32_t& row) const
{
    for (size_t i = 0; i < grid_.size(); ++i)
        if (grid_[i] == &slot)
        {
            bus = int32_t(i / kRows);
            row = int32_t(i % kRows);
            return true;
        }
    return false;
}

void ZAudioPluginModular::UpdateParameterOrder()
{
    ZAudioPluginModuleHost::UpdateParameterOrder();
    ZMultiParameterHost* multiParameters = GetMultiParameters();
    if (!GetClassSettings().multiParametersOnly || multiParameters == nullptr)
        return;
    // Hides every listed parameter first. The multiparameter values may be in the same list, so
    // the loop that shows them has to come second.
    for (int32_t row = 0; row < GetParameterCount(); ++row)
        GetRecord(row).parameter->SetFlagBits(ZParameter::kFlagHostVisible, false);
    for (int32_t i = 0; i < multiParameters->GetCount(); ++i)
        multiParameters->Get(i).GetValueParameter().SetFlagBits(ZParameter::kFlagHostVisible, true);
}

void ZAudioPluginModular::StoreMultiParameterSettings(ZStoreContext& context)
{
    if (ZMultiParameterHost* multiParameters = GetMultiParameters())
        multiParameters->StoreSettings(context);
}

void ZAudioPluginModular::StoreMultiParameterLinks(ZStoreContext& context)
{
    if (ZMultiParameterHost* multiParameters = GetMultiParameters())
        multiParameters->StoreLinks(context);
}

bool ZAudioPluginModular::ClearParametersAndQuery()
{
    // The table goes first: it may name range parameters that the query deletes.
    const bool changed = ZAudioPluginModuleHost::ClearParametersAndQuery();
    ZMultiParameterHost* multiParameters = GetMultiParameters();
    // The update stands on the left of the "or" on purpose: with changed first, a true value would
    // skip it.
    return (multiParameters != nullptr && multiParameters->UpdateRangeParameters()) || changed;
}

int32_t ZAudioPluginModular::GetMultiParameterValueCount()
{
    ZMultiParameterHost* multiParameters = GetMultiParameters();
    return multiParameters != nullptr ? multiParameters->GetCount() : 0;
}

// Gives 0.0 for a bad index or without multiparameters, which a caller cannot tell from a real
// value of zero.
double ZAudioPluginModular::GetMultiParameterValue(int32_t index)
{
    ZMultiParameterHost* multiParameters = GetMultiParameters();
    if (multiParameters == nullptr || index < 0 || index >= multiParameters->GetCount())
        return 0.0;
    return multiParameters->Get(index).GetValueParameter().GetCurrentValue();
}

void ZAudioPluginModular::ApplyMultiParameterValues(const double* values, int32_t count, bool preset)
{
    ZMultiParameterHost* multiParameters = GetMultiParameters();
    if (multiParameters == nullptr || count <= 0)
        return;
    // Surplus values are ignored, and values must hold at least this many entries.
    const int32_t n = std::min(count, multiParameters->GetCount());
    std::vector<double> wanted(values, values + n);
    // A multiparameter that is not stored (in presets: not stored in presets) keeps its value.
    for (int32_t i = 0; i < n; ++i)
    {
        const ZMultiParameter& mp = multiParameters->Get(i);
        // The entry is replaced, not removed, because values match multiparameters by position. If
        // the second of {0.1, 0.2, 0.3} is not storable and stands at 0.7, {0.1, 0.7, 0.3} is
        // applied.
        if (preset ? !mp.StorableInPresets : !mp.Storable)
            wanted[size_t(i)] = mp.GetValueParameter().GetCurrentValue();
    }
    multiParameters->ApplyStoredValues(std::span<const double>(wanted.data(), wanted.size()), false, true);
}

// The id is the instance name, such as "Limiter 1". An unknown one throws, and the reference lasts
// only as long as the slot stays in slots_.
ZModuleSlot& ZAudioPluginModular::FindModuleByID(const ZString& id) const
{
    for (const auto& slot : slots_)
        if (slot->GetInstanceName() == id)
            return *slot;
    ZFormatter f("Module with id {0} has not been found.");
    f.AppendString(id);
    throw ZException(f.GetText());
}

// Puts a new module in the cell, deleting any module already there. A position outside the grid
// throws before anything changes. Without recordEdit no undo step is stored and neither the
// parameter list nor the graph is rebuilt here. The returned slot belongs to slots_.
ZModuleSlot& ZAudioPluginModular::AddModule(int32_t bus, int32_t row, const ZModuleType& type, bool recordEdit,
                                            bool stateFollows)
{
    if (bus < 0 || bus >= busCount_ || row < 0 || row >= kRows)
    {
        ZFormatter f("Cell ({0}, {1}) is outside the grid.");
        f.AppendInteger(bus);
        f.AppendInteger(row);
        throw ZException(f.GetText());
    }
    ZAudioPlugin* top = GetTopmost();
    bool undoTaken = false;
    if (recordEdit && top->GetUndoSuppression().load() <= 0 && GetGlobalUndoSuppression().load() <= 0)
    {
        // Stored before the edit, so undo returns to the state without it. The raised count then
        // keeps nested edits from storing steps of their own; undoTaken ensures that only a count
        // raised here is lowered.
        top->UndoStoreSettings(false);
        top->GetUndoSuppression().fetch_add(1);
        undoTaken = true;
    }
    top->BeginOwnAutomation();
    ZModuleSlot* created = nullptr;
    try
    {
        // Released at the end of the try block, and on an exception before the handler runs.
        EditLocks locks(*this);
        if (grid_.size() != size_t(busCount_) * kRows)
            grid_.assign(size_t(busCount_) * kRows, nullptr);
        // A reference into the vector, so it has to be taken after the assign above, which may
        // move the storage.
        ZModuleSlot*& cell = grid_[size_t(bus) * kRows + size_t(row)];
        if (cell != nullptr)
        {
            // The running graph may name the old slot: it goes first (no block runs under these locks).
            SwapGraph(nullptr);
            ClearParameters();
            auto it = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s.get() == cell; });
            if (it != slots_.end())
                slots_.erase(it);
            NoteNestedHosts();
            // If creating the new slot throws, the cell is left empty and does not point to the
            // deleted one.
            cell = nullptr;
        }
        // Chosen after the old slot is gone, so replacing "Limiter 1" with another Limiter can use
        // that name again.
        const ZString name = MakeUniqueModuleName(type.GetDisplayName());
        auto slot = std::make_unique<ZModuleSlot>(*this, type, name, stateFollows && !recordEdit);
        created = slot.get();
        slots_.push_back(std::move(slot));
        cell = created;
        NoteNestedHosts();
        // Indices follow the order in slots_. Replacing the second of three modules moves the
        // third to index 1 and gives the new one index 2.
        for (size_t i = 0; i < slots_.size(); ++i)
            slots_[i]->GetModule().SetModuleIndex(int32_t(i));
        if (recordEdit)
        {
            if (IsInitialized())
            {
                ClearParameters();
                RebuildParameterList(true);
            }
            RebuildGraphLocked();
        }
    }
    catch (...)
    {
        top->EndOwnAutomation();
        if (undoTaken)
            top->GetUndoSuppression().fetch_sub(1);
        throw;
    }
    if (recordEdit)
    {
        // After this host's own locks are gone: the topmost plug-in's set-up takes its rebuild lock before the
        // locks of the hosts below it.
        top->UpdateSleepCapability();
        if (top != this)
            top->Setup();
    }
    // Ends after Setup, so changes made there still count as own automation and, while the count
    // is raised, add no undo step.
    top->EndOwnAutomation();
    if (undoTaken)
        top->GetUndoSuppression().fetch_sub(1);
    return *created;
}

// Members are initialised in the order the class declares them, so that declaration sets the lock
// order, and release runs in reverse. For a topmost host the first three locks are taken twice,
// which needs locks that one thread may enter again.
ZAudioPluginModular::EditLocks::EditLocks(ZAudioPluginModular& host)
    : top_(*host.GetTopmost()), topParameters_(ZLockGuard::Wait(top_.GetParameterLock())),
      topProcessing_(ZLockGuard::Wait(top_.GetProcessingLock())), topBlock_(ZLockGuard::Wait(top_.GetBlockLock())),
      parameters_(ZLockGuard::Wait(host.GetParameterLock())), processing_(ZLockGuard::Wait(host.GetProcessingLock())),
      block_(ZLockGuard::Wait(host.GetBlockLock())), rebuild_(ZLockGuard::Wait(host.rebuildLock_))
{
}

void ZAudioPluginModular::DestroyGraph()
{
    // Done before locking, since a task that needs one of these locks could not finish while they
    // are held here.
    CancelRebuildTask();
    EditLocks locks(*this);
    SwapGraph(nullptr);
    if (!slots_.empty())
        ClearParameters();
    DeleteSlots();
    // Only clears the pointers and keeps the size, so the grid can be filled again.
    std::fill(grid_.begin(), grid_.end(), nullptr);
}

// Tells whether a graph node takes a note: every test has to pass. The node is an index into the
// current graph, not into slots_.
bool ZAudioPluginModular::AcceptsMIDIEvent(int32_t node, const ZMIDINoteMessage& message) const
{
    const ZModuleGraph* graph = GetGraph();
    if (graph == nullptr || node < 0 || node >= int32_t(graph->nodes.size()))
        return false;
    if (graph->nodes[size_t(node)]->IsDrain())
        return false;
    const ZModuleSlot& slot = graph->nodes[size_t(node)]->slot;
    const ZModuleSlotTriggerSettings& t = slot.triggerSettings;
    // Channel 0 on the slot accepts any channel. Message channels count from zero, so a slot set
    // to 1 takes messages with channel 0.
    if (slot.midiChannel != 0 && slot.midiChannel != message.channel + 1)
        return false;
    if (message.note < slot.noteMin || message.note > slot.noteMax)
        return false;
    const bool down = const_cast<ZAudioPluginModular*>(this)->GetMIDIProcessor().IsSustainDown();
    if (!(down ? t.acceptPedalDown : t.acceptPedalUp))
        return false;
    // Scales the value to 0..127 for a value from 0 to 1, rounding to the nearest step: 0.5 gives
    // 63.5 and, in the default rounding mode, 64. Both limits are inclusive.
    const long velocity = std::lrint(message.value * 127);
    if (velocity < t.velocityMin || velocity > t.velocityMax)
        return false;
    return !slot.GetModule().IsBypassed();
}

int32_t ZAudioPluginModular::GetMotionLimit()
{
    const ZMultiParameterHost* multiParameters = GetMultiParameters();
    // Without multiparameters the largest int32_t is returned, so a caller that takes the minimum
    // with its block length is not restricted.
    return multiParameters != nullptr ? multiParameters->SamplesToNextTurn() : INT32_MAX;
}
