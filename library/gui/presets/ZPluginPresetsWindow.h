#pragma once
// ZPluginPresetsWindow: the presets window of a preset set other than the main one, over the set's preset files:
// the sub-folders of the set's folder ("Root" first, "@" folders never) on the left when the definition's
// "presetfolders" is not 0, the presets of the chosen folder beside them, with Load (also a double click), New,
// Replace and Delete under the list, New under the folders and Close at the bottom. It reads the disk when it is
// built and after each of its own actions; every action that fails shows its message in the error box and the
// lists are refreshed as after a success. The plug-in keeps the set's current folder and name. GUI thread only.
//
//   TogglePresetsWindow(manager, plugin, clickedSelector, ZString("drums"));   // a second call closes it

#include "library/core/threads/ZEvent.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPlugin;
class ZItemListBox;
class ZLayout;
class ZPresetManager;
class ZWindowsModule;

class ZPluginPresetsWindow : public ZControl
{
public:
    static constexpr int32_t kDefaultWidthPx = 480, kDefaultHeightPx = 400;

    // Builds the window over the clicked control's window (hidden until shown); the set's folder is created.
    // Throws "Unknown preset ID." for a set the definition does not know, and the folder's file errors.
    ZPluginPresetsWindow(ZControl& clicked, ZAudioPlugin& plugin, const ZString& presetID);
    ~ZPluginPresetsWindow() override;

    // The window the manager keeps for the plug-in while it is a preset set's, else null.
    static ZPluginPresetsWindow* Of(const ZPresetManager& holder);

    // Refill the lists from the disk; the set's current folder and name are selected (no event).
    void RefreshFolderList();
    void RefreshPresetList();

    // ---- The buttons' and lists' actions ----
    void LoadSelectedPreset();
    void CreateFolder();
    void CreatePreset();
    void ReplacePreset();
    void DeletePreset();

    const ZString& GetPresetID() const { return presetID_; }
    const ZString& GetPresetFolder() const { return presetFolder_; }
    bool AreFoldersShown() const { return foldersShown_; }
    ZItemListBox* GetFolderList() const { return folderList_; }
    ZItemListBox& GetPresetList() const { return *presetList_; }
    // The folder listed: the name behind the folder list's row (empty for "Root" and without folders).
    ZString GetChosenFolder() const;

private:
    void AddButton(ZControl& parent, ZLayout& row, const char* name, void (ZPluginPresetsWindow::*handler)());
    // The name of the preset list's current row; false when the row is not one of the names.
    bool GetSelectedName(ZString& name) const;
    // Runs an action; a failure shows in the error box. The lists are refreshed either way.
    template <class Action>
    void Guard(const Action& action);
    void OnFolderSelection(ZEvent24::PayloadType*) { RefreshPresetList(); }
    void OnPresetActivated(ZEvent24::PayloadType*) { LoadSelectedPreset(); }

    ZAudioPlugin& plugin_;
    ZString presetID_;
    ZString presetFolder_;
    bool foldersShown_ = true;
    ZItemListBox* folderList_ = nullptr;
    ZItemListBox* presetList_ = nullptr;
    std::vector<ZString> folderNames_;
    std::vector<ZString> presetNames_;
    std::unique_ptr<ZWindowsModule> builtInStyle_;
    // The buttons' clicks into the actions.
    std::vector<std::unique_ptr<ZWatchList>> actions_;
};

// A preset selector's click: closes the plug-in's presets window while one shows (whatever set it shows), else
// opens the window of the preset set over the clicked control: ZPresetsWindow for the main set (empty ID), a
// ZPluginPresetsWindow for another. The plug-in's preset manager keeps the one window (it goes with the editor's
// contents). Errors of building the window are thrown; the plug-in then has none.
void TogglePresetsWindow(ZPresetManager& holder, ZAudioPlugin& plugin, ZControl& clicked, const ZString& presetID);
