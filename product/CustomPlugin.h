#pragma once
// CustomPlugin: the product, the one plug-in class the host adapters create (CreateProductPlugin). It builds
// itself from its embedded product definition and default state, stores the product's own state keys (bypass,
// oversampling choice, A/B comparison, editor size, current presets, the store-module table and the two A/B
// value arrays), exposes its public multiparameters to the host and limits its output to the ceiling named by
// the definition.
//
// The module graph is the modular host's: the default state places the modules, the product's module types
// (InstallProductModules) build them.
//
// Threads: construction and Initialize on the host thread that creates the instance; Store inside StoreLock
// (locks held for a load, none for a save); GetOutputCeiling on the audio thread (no allocation, no lock).

#include "library/adapters/ZProductFactory.h"
#include "library/core/threads/ZLock.h"
#include "library/io/xml/ZVariant.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/plugin/definition/ZPluginDefinition.h"
#include "library/plugin/presets/ZPluginPresets.h"

#include <array>
#include <cstdint>
#include <vector>

class ZModule;

// The layer the product builds on.
using ZProductBase = ZAudioPluginModularFX;

// Installs the factories of the module types this product builds (the reverb, volume and panorama, dynamics,
// saturator, limiter, transient, ratio, automatic gain, Thickbox, dynamic equaliser and their variants, and the
// host's crossover). Once per process, before the first product is constructed; later calls do nothing.
void InstallProductModules();

class CustomPlugin : public ZProductBase
{
public:
    static constexpr const char* kProductName = "Aurovane";
    // Start of the random sequence the modules draw their defaults from while the instance initialises.
    static constexpr uint64_t kDefaultStateSeed = 0x41757276616Eull;

    // Product base, name "Aurovane" with the record's category, a new definition, A/B switches, the embedded
    // definition loaded into it and the feature options read from it.
    explicit CustomPlugin(const ZPluginCreateInfo& record);
    ~CustomPlugin() override;

    // Base initialisation, then (inside a suspend scope) the embedded default state, bypass off, latency
    // reporting, the store-module table, the ceiling parameter and the preset IDs. An exception of those steps
    // passes on after the scope has ended.
    void Initialize() override;
    void DefineParameters() override;
    void CreateParts() override;
    std::unique_ptr<ZNoteGenerator> CreateArpeggiator() override;
    void NameParameters() override;
    // Host-visible: the first GetPublicMultiCount() multiparameters' values, nothing else of the product.
    void UpdateParameterOrder() override;
    // The product state (never throws; a ZException ends it quietly, anything else is logged).
    void Store(ZStoreContext& context) override;
    // The module graph only; a load keeps the definition's multiparameter exclusions.
    virtual void StoreModules(ZStoreContext& context);
    void StoreModulation(ZStoreContext& context) override;
    // Base set-up, then the multiparameters', which then push their values to their targets.
    void Setup_Locked() override;
    // Once per host block, before its sub-blocks: which multiparameters move (a changed value still gliding
    // to its targets at the multiparameter's speed). Audio thread.
    void PreProcessBlock(float* const* inputs, float* const* outputs, int32_t n) override;
    // The multiparameters' motion for one sub-block. Audio thread.
    void ProcessModulation(float* const* inputs, int32_t n) override;
    void ProcessAsleep(int32_t n) override;
    bool AcceptsSampleRate(double rate) const override { return rate >= kLowestRate && rate <= kHighestRate; }
    // Below this the engines' filter designs (shelves, cuts near Nyquist) turn unstable.
    static constexpr double kLowestRate = 8000.0;
    static constexpr double kHighestRate = 768000.0;
    // The ceiling parameter's value as a linear amplitude (a decibel value converted), else the base's.
    double GetOutputCeiling() const override;

    // Registers the product images once per process, then makes the editor window and builds it from the
    // definition. Editor thread.
    std::unique_ptr<ZPluginEditorContents> CreateGUI(const ZString& name) override;
    // The presets window the editor opened goes with the editor.
    void DestroyEditorContents() override { presetManager_.SetPart(nullptr); }
    // A preset stored, renamed, moved or deleted changes the host's programs.
    void OnPresetsWritten(ZEvent24::PayloadType*);
    // A forced log in the information viewer "Parameter replacement log" over the open editor; dropped otherwise.
    // Editor thread.
    void ShowReplacementLog(const ZString& text, bool force) override;
    // The parameter menu of a row below the control (the editor when null), its choice executed; false without
    // an open editor. Editor thread.
    bool ShowHelp(int32_t index, void* control) override;
    // The help box titled "Help" over the open editor; nothing without one. Editor thread.
    void ShowParameterHelp(const ZString& helpText) override;
    static void RegisterImages();
    // Before an editor is built: the element "D" with "MainColor0" .. "MainColor3" from the definition's
    // "color0" .. "color3" (where present), then the GUI subsystem starts with it; true. A ZException shows the
    // resource warning and gives false (no editor); a GUI that cannot start shows its own. Editor thread.
    bool LoadColors() override;
    const ZXMLNode& GetColors() const { return colors_; }

    // "publicmulti", 0 when absent.
    int32_t GetPublicMultiCount() const;
    // Stores or loads one A/B value array (slot 0 as child "a", slot 1 as "b") as zlib-deflated little-endian
    // doubles; a shorter stored array is completed with the multiparameters' defaults, a longer one is cut.
    void StoreABValues(ZStoreContext& context, const ZString& elementName, int32_t slot);

    // Records an undo step, then randomises the multiparameters of a preset ID (its index list; every public
    // one for the main ID or an ID without a list): small jitters by at most 0.1 around the current value,
    // otherwise a value anywhere in the range. Throws "Unknown preset ID.". Editor thread.
    void RandomizeMultiParameters(const ZString& presetID, bool small) override;
    void ToggleCompareAB() override;
    void CopyCompareSlot() override;
    ZString GetPresetFolder(const ZString& presetID) override;

    // ---- Presets of a preset ID (the empty name is the main one) ----
    // Writes the preset of a preset ID into element: the values of its multiparameters ("1", "2", ... by
    // number: the ID's list, or every public one for the main ID and an ID without a list), then the states of
    // its modules (the store-module table for those) as children named by their ids; for the main ID of a
    // definition with further preset IDs also "Presets": per further ID a child named by it, holding its
    // current folder in the active slot with the current name as "name". Throws "Unknown preset ID.".
    void StorePresets(ZXMLNode& element, const ZString& presetID);
    // Loads such a preset: an undo step first, then the same modules and multiparameters (a value missing from
    // the preset gives the default; the values become the active slot's); with "resetonpreset" under the
    // plug-in's locks (blocks meanwhile pass their input through) and with a latency update. Throws "Unknown
    // preset ID.".
    void ApplyPreset(ZXMLNode& element, const ZString& presetID);
    using ZProductBase::ApplyPreset;
    // The current preset name of a preset ID in the active slot; "Internal preset system failure." when the
    // name table is shorter than the preset-ID table.
    ZString& GetPresetByIDChecked(const ZString& presetID);
    // The preset file of a folder text and a name under the user preset folder of a preset ID.
    ZString GetPresetFileName(const ZString& folder, const ZString& name, const ZString& presetID);
    // Writes the preset of a preset ID to its file and makes it that ID's current preset in the active slot.
    void SavePresetFile(const ZString& folder, const ZString& name, const ZString& presetID) override;
    // Loads and applies the current preset of a preset ID from its file; for the main ID the file's "Presets"
    // give the further IDs their current presets ("INIT" for an empty name). Folder texts in it that leave the
    // preset folder refuse the file before anything is applied.
    void LoadPresetFile(const ZString& presetID) override;

    // ---- The product's preset document (base name "Aurovane"): its presets are the main preset ----
    // Names the preset (unless silent), then StorePresets of the main preset ID. Editor thread.
    bool StorePreset(ZXMLNode& element, int32_t presetIndex, ZParameterView* parent, bool silent,
                     const ZString& proposedName) override;
    // ApplyPreset of the main preset ID; false when the preset is refused (the plug-in stays as it was).
    bool LoadPreset(ZXMLNode& element) override;
    ZPresetManager& GetPresetManager() { return presetManager_; }
    // The host's programs are the preset document's presets.
    ZPresetManager* GetHostPresets() override { return &presetManager_; }

    ZPluginDefinition& GetProductDefinition() const { return *GetDefinition(); }
    ZMultiParameterHost* GetMultiParameters() override { return &multiParameters_; }
    ZMultiParameterHost& GetProductMultiParameters() { return multiParameters_; }
    ZParameter* GetCeilingParameter() const { return ceiling_; }
    bool IsResetOnPreset() const { return resetOnPreset_; }
    bool IsLatencyReporting() const { return latencyReporting_; }
    // The suspend bit of ZPluginSuspendScope: sets it to on and returns the previous state.
    bool ExchangeSuspendBit(bool on);

private:
    // A/B switches follow the active slot.
    void UpdateABSwitches();
    // The active slot <- live public values (also the other slot the first time) and back.
    void CaptureABSlot();
    void ApplyABSlot();
    void StoreModuleTable(ZStoreContext& context);
    // The index list of preset ID k, null for the main ID and an ID whose list is empty.
    const ZAlignedArray<int32_t>* GetPresetIDList(int32_t k);
    // The modules of preset ID k (its module list, or the store-module table for the main ID and an ID without
    // a list) store or load themselves into the children of element named by their ids.
    void StorePresetModules(ZXMLNode& element, int32_t k, bool saving);
    ZPluginPresets MakePresetFiles();
    void LoadPresetIDs();
    // Throws "Invalid preset folder: {0}" for a stored preset folder text that leaves the preset folder.
    void CheckPresetFolderTexts(ZXMLNode& node);
    void ApplyDefinitionOptions();
    // "ignoremultiparameters": every multiparameter takes part in A/B comparison and presets except those the
    // list names (1-based); "Incorrect ignore multiparameters settings." for a number outside the count. After
    // every load of multiparameter settings too, which store both flags.
    void ApplyIgnoredMultiParameters();

    ZMultiParameterHost multiParameters_{this};
    ZPresetManager presetManager_;
    ZParameter* ceiling_ = nullptr;
    bool ceilingInDecibels_ = false;
    bool resetOnPreset_ = false;
    bool latencyReporting_ = true;
    ZXMLNode colors_{ZString("D")};
    // Each A/B slot's values as last saved and their packed value: a save of the same values (every state a
    // host asks for, the running state's comparison at each equal load) takes the packing instead of
    // compressing the same bytes again (compression gives them back alike).
    struct PackedSlot
    {
        std::vector<uint8_t> bytes;
        ZVariant packed;
    };
    std::array<PackedSlot, 2> packedSlots_;
    ZLock packedSlotsLock_;  // saves that hold no lock of the plug-in's (a preset's) may run beside another
};

// Remembers a plug-in's suspend bit and sets it; End (or destruction) writes it back and, for the outermost
// scope, rebuilds the plug-in's host parameter list.
class ZPluginSuspendScope
{
public:
    explicit ZPluginSuspendScope(CustomPlugin& plugin);
    ~ZPluginSuspendScope();
    void End();

private:
    CustomPlugin* plugin_;
    bool previous_ = false;
};
