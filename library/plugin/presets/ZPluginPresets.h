#pragma once
// Preset files and the A/B comparison of a plug-in. A preset is the plug-in's preset-relevant state (its store
// with the root's Preset flag) as XML text with the root "preset", under the user's documents folder:
// documents / company / product [/ "@" + preset ID] / folder / name ".preset". The A/B slots hold two sets of
// the host-visible parameter values (the multiparameters take their place once that layer exists), one live.
// Every preset set (the main one, empty ID, and the definition's "presetid" sets) keeps its own current folder
// and name per slot; a set's file holds the whole preset state until the multiparameter layer narrows it to the
// set's own values.
//
// Threads: the editor (UI) thread. Folder and name texts may come from a loaded state or preset: they are
// checked and can never leave the preset folder.

#include "library/core/containers/ZArray.h"
#include "library/core/strings/ZString.h"

#include <cstdint>
#include <vector>

class ZAudioPlugin;

class ZPluginPresets
{
public:
    // company: characters <= 32 are removed ("Tallowby" when empty); product: the plug-in's name when empty.
    ZPluginPresets(ZAudioPlugin& plugin, const ZString& company, const ZString& product);

    // The preset folder of a preset ID (empty: the main one), created; common selects the all-users documents.
    // The user folder is seeded from the common one on first use.
    ZString GetPresetFolder(const ZString& presetID, bool common) const;
    // The preset file of a folder text and a name. Refused with "Invalid preset folder: {0}" / "Invalid preset
    // name: {0}" for absolute paths, drive letters, "." or ".." components, separators in the name, control
    // characters and empty names.
    ZString GetPresetFileName(const ZString& folder, const ZString& name, const ZString& presetID) const;
    static void CheckFolderText(const ZString& folder);
    static void CheckNameText(const ZString& name);

    // Writes the plug-in's preset to folder/name of a set and makes it the set's current preset in the active
    // slot. An ID the definition does not know throws "Unknown preset ID.".
    void SavePresetFile(const ZString& folder, const ZString& name, const ZString& presetID = ZString());
    // Loads and applies the active slot's current preset of a set; a damaged file leaves the plug-in unchanged
    // (throws).
    void LoadPresetFile(const ZString& presetID = ZString());
    // Loads the preset file step places away from the set's current one in the order of its whole folder tree
    // (files directly in the folder first, natural order; the main set skips the "@" folders of the others),
    // wrapping at both ends; a current preset that is not there gives the first file. False when the set has no
    // files (nothing changes).
    bool StepPreset(int32_t step, const ZString& presetID = ZString());
    // The file of that order step places away from the current folder and name among the preset files under a
    // set's folder (mainSet: those in "@" folders left out), checked like every folder and name text. False when
    // there is none.
    static bool FindSteppedPreset(const ZString& setFolder, bool mainSet, const ZString& currentFolder,
                                  const ZString& currentName, int32_t step, ZString& folder, ZString& name);

    // ---- A/B ----
    int32_t GetActiveSlot() const { return active_; }
    const ZString& GetCurrentFolder(int32_t slot, const ZString& presetID = ZString()) const;
    const ZString& GetCurrentName(int32_t slot, const ZString& presetID = ZString()) const;
    // Restores a slot's current preset of a set from a loaded state (checked like every folder and name).
    void SetCurrentPreset(int32_t slot, const ZString& folder, const ZString& name,
                          const ZString& presetID = ZString());
    // Live values -> the active slot; the first capture also gives the other slot a copy.
    void CaptureABSlot();
    // The active slot -> live values.
    void ApplyABSlot();
    // Captures, switches the active slot and applies it.
    void ToggleAB();
    // Captures; the other slot becomes a copy of the active one, preset names and folders included.
    void CopyAB();
    const ZArray<double>& GetSlotValues(int32_t slot) const { return values_[slot & 1]; }

private:
    struct SetCurrent
    {
        ZString id;
        ZString folders[2];
        ZString names[2] = {ZString("INIT"), ZString("INIT")};
    };
    // The set's entry, checked against the definition and added on first use.
    SetCurrent& GetSet(const ZString& presetID);
    const SetCurrent& FindSet(const ZString& presetID) const;

    ZAudioPlugin& plugin_;
    ZString company_;
    ZString product_;
    int32_t active_ = 0;
    bool otherInitialised_ = false;
    ZArray<double> values_[2];
    std::vector<SetCurrent> sets_{SetCurrent{}};
};
