#pragma once
// The preset manager of one owner (an editor, a settings object, a panel): it keeps the owner's preset document,
// one file shared by every instance of every product of the maker, moves settings between its target and the
// document, and remembers the current preset. The document is reread only when the file's size or last-write time
// changed, and every change writes the whole document back at once (a new file replacing the old in one rename),
// so instances that share the file see each other's changes and the last writer wins.
//
// Files, for an active manager (a base name or a custom path) without a custom path:
//   user data folder / baseName ".presets"        the preset file (ZBX, or XML text while DisableZBX is set)
//   user data folder / baseName "presets.xml"     an older file, read when the preset file is missing
//   all-users data folders / baseName ".presets"  the shipped presets, read when both are missing
// With a custom path that file is the preset file and stands in for the all-users one.
//
// GUI thread only. Dialogs, the clipboard and the presets window belong to the editor's layers: the manager asks
// its target's naming slot, returns what the editor puts on the clipboard and fires events the editor listens to.

#include "library/core/ZSystem.h"
#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/presets/ZCurrentPreset.h"
#include "library/params/presets/ZPresetDocument.h"

#include <cstdint>
#include <memory>

class ZParameterView;
class ZPresetable;

// An object the manager owns for the editor: the open presets window.
class ZPresetManagerPart
{
public:
    virtual ~ZPresetManagerPart() = default;
};

class ZPresetManager : public ZWatchList
{
public:
    ZPresetManager();
    ~ZPresetManager() override;
    ZPresetManager(const ZPresetManager&) = delete;
    ZPresetManager& operator=(const ZPresetManager&) = delete;

    // Binds the target; when the base name or the custom path changes, the document is cleared (the next
    // LoadXML reads the file) and the presets window is deleted.
    void SetTarget(ZPresetable* target, ZParameterView* control, const ZString& baseName, const ZString& customPath);
    void SetTarget(ZPresetable* target, const ZString& baseName, const ZString& customPath)
    {
        SetTarget(target, control_, baseName, customPath);
    }
    // A base name or a custom path is set; every operation of an inactive manager does nothing and reports false.
    bool IsActive() const { return !baseName_.IsEmpty() || !customPath_.IsEmpty(); }

    // ---- The document and its file ----
    // Makes the document reflect the file: rereads it only when its stamp changed (or the document is empty);
    // a missing file falls back to the older file, then to the all-users file. A damaged or unreadable file is
    // not replaced by a fallback and leaves the document as it was. Throws only when the all-users file exists
    // and cannot be read.
    void LoadXML();
    // Reads the file again unconditionally, without fallback (after the manager's own writes failed).
    void ReloadXML();
    // Writes the document now: preset flag, NormalizePresetDocument, the file replaced whole, the stamp recorded.
    // Throws the file's ZException; the old file stays then. Nothing on an inactive manager.
    void WriteBack();
    // Records the file's size and last-write time (or that it is missing); false when they cannot be read.
    bool RecordFileStamp();
    ZString GetPresetFilePath() const { return baseName_ + ZString(".presets"); }
    ZString GetLegacyPresetFilePath() const { return baseName_ + ZString("presets.xml"); }
    // Empty with a custom path.
    ZString GetLegacyPresetFullPath() const;
    // The custom path when set, else the first all-users preset file that exists (the first place when none).
    ZString GetGlobalPresetFilePath() const;
    // The preset file's full path (custom, or in the user data folder, which is created).
    ZString GetDocumentPath() const;
    ZXMLNode& GetDocument() { return document_; }
    // The same element; the name the embedding owners use.
    ZXMLNode& GetPresetTree() { return document_; }

    // ---- Loading and storing presets ----
    // Loads a preset into the target (the compressed settings inflated, shared attributes copied, the settings'
    // root flagged as a preset while the target reads). On success fires OnSettingsLoaded. A ZException of the
    // target counts as false; a damaged compressed value throws.
    bool ApplyPreset(ZXMLNode& preset, ZParameterView* context);
    // Loads the previous (-1) or next (+1) preset of the flat list, wrapping, and makes it current; deletes the
    // presets window. False when there are no presets.
    bool LoadAdjacentPreset(ZParameterView* context, int32_t delta);
    // Loads a random preset, another than the current one when ten draws find one; fires OnRandomPresetLoaded.
    bool LoadRandomPreset(ZParameterView* context);
    // The Random button (ZPresetManagerRandomize.cpp): one preset of the "Randomizer" folder (or, one time in two
    // and whenever it alone exists, of "Randomizer Multi"; without either, of all presets) chosen by the weights
    // "Probability" + ProbabilityKeySuffix, more presets of the same source mixed into it (RandomMerge), loaded
    // into the target as an edited preset; no current preset afterwards, then the target's Randomize hook unless
    // the chosen sub-folder says "AllowPostProcessing" 0. Nothing is loaded with fewer than two presets. Returns
    // the number of presets read.
    int32_t Randomize();
    // How many further presets a random setting mixes in from the remaining ones: the source's "Iterations"
    // when present (none below 1), else max(min(m, 3), min(m / 2, 8)) for "Randomizer Multi" and
    // max(min(trunc(m^0.4), 7), 1) otherwise; none when the source says "Merge" 0.
    static int32_t RandomMixCount(const ZXMLNode* source, bool multi, int32_t remaining);
    // Appended to "Probability" to name the weights a randomizer reads (empty: "Probability").
    ZString ProbabilityKeySuffix;

    // Stores the target's settings into the current preset and writes the file. Throws "No preset is selected.".
    bool ReplaceSelectedPreset(ZParameterView* context);
    // Adds a preset named name at the end of the root from the target's settings (no dialog) and writes the file.
    ZString CreatePreset(ZParameterView* context, const ZString& name);
    // The same through the target's naming dialog (proposed name); a cancelled dialog writes nothing.
    void AddPresetElement(ZParameterView* context, const ZString& name);
    // The settings for the clipboard, stored into out (named baseName, not flagged as a preset, so settings that
    // presets leave out are copied too). False when the target stored nothing or threw.
    bool StoreClipboardSettings(ZParameterView* context, ZXMLNode& out);
    // Loads settings taken from the clipboard into the target; fires OnSettingsLoaded on success.
    bool ApplyClipboardSettings(ZParameterView* context, ZXMLNode& settings);
    // The settings of the index-th top-level preset. Throws "Preset hasn't been found.". Call LoadXML first.
    void GetPresetSettings(int32_t index, ZXMLNode& out);
    // Finds a preset by id (full name) in the flat list (randomizer folders included); null when absent.
    ZXMLNode* FindPreset(const ZString& id);

    // ---- The current preset ----
    ZCurrentPreset& GetCurrentPreset() { return *currentPreset_; }
    // Uses another record (an owner that stores it itself); null returns to the manager's own.
    void SetCurrentPresetRecord(ZCurrentPreset* record) { currentPreset_ = record != nullptr ? record : &ownCurrent_; }
    // Makes preset the current one (its name and full name over the flat list) and updates the display.
    void RecordCurrentPreset(const ZXMLNode& preset);
    // Forgets the current preset (the randomizer's result is none).
    void ClearCurrentPreset();
    // Fires OnCurrentPresetChanged; the Presets button shows the name.
    virtual void UpdatePresetDisplay();
    // Saves or loads the current preset in the owner's state, under the child baseName + "PresetManager"; preset
    // trees leave it out (a preset never names another).
    void StoreSettings(ZStoreContext& context);
    // The owning panel's randomise hook; the panel's group presets fill it in.
    virtual void ApplyOwnerPresetHook() {}
    bool GetShowCurrentName() const { return showCurrentName_ != 0; }
    void SetShowCurrentName(bool show) { showCurrentName_ = show ? 1 : 0; }
    // The button's caption when no preset is current.
    const ZString& GetTitle() const { return title_; }
    void SetTitle(const ZString& title) { title_ = title; }
    const ZString& GetCaption() const { return title_; }

    // ---- Events (fired at once, on the GUI thread) ----
    // Payload sender: the control. The editor lays the control out again and repaints it.
    ZEvent24& OnSettingsLoaded() { return onSettingsLoaded_; }
    // Payload sender: the manager.
    ZEvent24& OnRandomized() { return onRandomized_; }
    ZEvent24& OnRandomPresetLoaded() { return onRandomPresetLoaded_; }
    ZEvent24& OnCurrentPresetChanged() { return onCurrentPresetChanged_; }
    // {null, control, 0}: the document was written to its file (a preset stored, renamed, moved or deleted).
    ZEvent24& OnDocumentWritten() { return onDocumentWritten_; }

    // ---- Owner and editor parts ----
    ZPresetable* GetTarget() const { return target_; }
    ZPresetable* GetOwner() const { return target_; }
    ZParameterView* GetControl() const { return control_; }
    const ZString& GetBaseName() const { return baseName_; }
    const ZString& GetCustomPath() const { return customPath_; }
    // The presets window; replaced or deleted (null) by the manager's loads.
    void SetPart(std::unique_ptr<ZPresetManagerPart> part) { presetsWindow_ = std::move(part); }
    ZPresetManagerPart* GetPart() const { return presetsWindow_.get(); }
    // The bar's buttons other than Presets (not owned).
    ZArray<void*, 8>& GetPointerList() { return buttons_; }
    // The file type the owner's settings export uses.
    const ZString& GetFilterText() const { return filterText_; }
    const ZString& GetExtension() const { return extension_; }

    // The flat preset list of the document (call LoadXML first).
    ZPresetList CollectFlatList(bool skipRandomizer);

    // ---- Editing (the presets window's buttons; ZPresetManagerEditing.cpp) ----
    // Each changes the document in memory and writes it back (on an active manager). A ZException leaves the file as
    // it was; the window shows the message, calls ReloadXML and rebuilds its tree from the document.
    // A new folder named exactly as typed, appended last in parent.
    ZXMLNode& AddFolder(ZXMLNode& parent, const ZString& name);
    void RenameFolder(ZXMLNode& folder, const ZString& name);
    // Deletes the folder with everything in it.
    void DeleteFolder(ZXMLNode& folder);
    // Moves preset to the end of folder (also when it is there already); returns the moved element.
    ZXMLNode& MovePresetToFolder(ZXMLNode& preset, ZXMLNode& folder);
    // A preset stored from the target through its naming dialog (proposing proposedName, else "Preset " + rows + 1),
    // appended to folder and made current; null when the dialog was cancelled (nothing changes).
    ZXMLNode* AddPresetToFolder(ZXMLNode& folder, ZParameterView* context, int32_t rows, const ZString& proposedName);
    // The same without a dialog, named by MakeRandomPresetName.
    ZXMLNode* AddRandomNamedPreset(ZXMLNode& folder, ZParameterView* context, int32_t rows);
    void RandomRenamePreset(ZXMLNode& preset);
    // Sets "name"; "info" only when info is not empty.
    void RenamePreset(ZXMLNode& preset, const ZString& name, const ZString& info);
    // Stores the target's settings into preset again and makes it current; named keeps its name and information.
    // "Favourite" always stays.
    void ReplacePreset(ZXMLNode& preset, ZParameterView* context, int32_t rows, bool named);
    void DeletePreset(ZXMLNode& preset);
    void ToggleFavourite(ZXMLNode& preset);
    // Orders folder's presets and sub-folders by name for good (stable; case and accents aside).
    void SortPresets(ZXMLNode& folder);
    // The questions the window asks first (rich text; names in "<cred>").
    static ZString GetReplaceQuestion(const ZXMLNode& preset, bool named);
    static ZString GetDeleteQuestion(const ZXMLNode& preset, bool named);
    static ZString GetDeleteFolderQuestion(const ZString& folderName);
    // Whether the window works with named presets: the document's first preset has a "name".
    bool HasNamedPresets();

private:
    void FireEvent(ZEvent24& event, void* sender);
    // Sets the current preset from list[index] and deletes the presets window.
    void MakeCurrent(const ZPresetList& list, int32_t index);
    bool LoadDocumentFrom(const ZString& path);

    ZString baseName_;
    ZString customPath_;
    ZPresetable* target_ = nullptr;
    ZParameterView* control_ = nullptr;
    ZArray<void*, 8> buttons_;
    uint8_t showCurrentName_ = 1;
    ZEvent24 onSettingsLoaded_;
    ZEvent24 onRandomized_;
    ZEvent24 onRandomPresetLoaded_;
    ZEvent24 onCurrentPresetChanged_;
    ZEvent24 onDocumentWritten_;
    ZCurrentPreset ownCurrent_;
    ZCurrentPreset* currentPreset_ = &ownCurrent_;
    ZXMLNode document_;
    ZString documentPath_;
    ZDateTime fileTime_;
    int64_t fileSize_ = 0;
    // The preset file did not exist when the document was last read or written (it came from a fallback).
    bool fileMissing_ = false;
    std::unique_ptr<ZPresetManagerPart> presetsWindow_;
    ZString title_ = "Presets";
    ZString filterText_ = "XML files";
    ZString extension_ = "xml";
};
