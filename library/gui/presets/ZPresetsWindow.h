#pragma once
// ZPresetsWindow: the full preset browser of one preset manager, a top-level window named "Presets_" + the base
// name. The document's folders stand as a tree on the left (each with its count of presets), the presets of the
// selected folder as a list on the right, with a search over name and information, the Favourite, Show and Sort
// items, Random, Previous and Next, the selected preset's information text and buttons for every folder and
// preset operation. The window never holds a copy of the document: every operation changes the manager's
// document, which writes it back, and then refreshes the list or rebuilds the tree. A failure is shown in the
// error box; operations that changed the document then read it again and rebuild the tree. GUI thread only.
//
//   ShowPresetsWindow(manager, clickedControl, false);   // a second call while it shows closes it

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZCaption.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZButton;
class ZButtonItem;
class ZEdit;
class ZGridControl;
class ZLayout;
class ZPresetListBox;
class ZPresetManager;
class ZPresetTree;
class ZPresetTreeNode;
class ZWindowsModule;

class ZPresetsWindow : public ZControl
{
public:
    // A document with this many folders or more opens with Auto-open on and only the first level shown.
    static constexpr int32_t kAutoOpenFolders = 20;
    static constexpr int32_t kDefaultWidthPx = 720, kDefaultHeightPx = 560;

    // Builds the window over the opener's window (hidden until shown); reads the document first, whose errors
    // leave no window behind.
    ZPresetsWindow(ZPresetManager& manager, ZControl& opener);
    ~ZPresetsWindow() override;

    // The manager's window while it has one, else null.
    static ZPresetsWindow* Of(const ZPresetManager& manager);

    // Restores position, size and the tree's folder, then the list's row; the manager's current preset wins.
    void LoadWindowState(ZXMLNode& node) override;
    // The window's and the information field's captions follow the width.
    void OnSizeChanged() override;

    // ---- The list (what it shows is ZPresetListContent's) ----
    void RefreshPresetList();
    // A target that draws its presets (colour schemes) shows the picture as the row instead of the name.
    void PreviewRow(const ZXMLNode& preset, ZCaption& caption) const;
    void RebuildTree();
    // Shows the preset's folder and selects its row (no event).
    void SelectPreset(ZXMLNode& preset);
    void ShowSelectedInfo();
    void RecordCurrentPreset(const ZXMLNode& preset);
    // The folder node's label: its name (the root "Root") and its count, "(3 of 12)" while searching.
    void UpdateFolderLabels(ZPresetTreeNode& node, const ZString& searchText);

    // ---- Operations (the buttons, items and list events) ----
    void LoadSelectedPreset();
    void LoadRandomListPreset();
    // delta -1: previous, +1: next, over the list's rows with wrap-around.
    void LoadAdjacentListPreset(int32_t delta);
    void LoadPreviousListPreset() { LoadAdjacentListPreset(-1); }
    void LoadNextListPreset() { LoadAdjacentListPreset(+1); }
    void MovePreset(int32_t sourceRow, int32_t targetRow);
    void MoveSelectedPresetToFolder(ZPresetTreeNode* folder);
    void NewFolder();
    void RenameFolder();
    void DeleteFolder();
    void AddPreset();
    // Authoring mode: a preset stored under a random name (ends the window), a random new name for the selected
    // preset, and the listed folder's presets and sub-folders sorted by name for good.
    void AddRandomNamedPreset();
    void RandomRenamePreset();
    void SortPresetsPermanently();
    void RenamePreset();
    void ReplacePreset();
    void DeletePreset();
    void ToggleFavourite();
    void EditPresetInfo();
    // The exchange buttons exchange nothing: they rebuild the tree (Submit only with a preset selected).
    void SubmitPreset();
    void DownloadPresets();
    // The transfers through files (ZPresetsWindowTransfer.cpp): every preset file of all products backed up into
    // one file and restored from it; the selected folder exported, or a file imported into it.
    void BackupAllPresets();
    void RestoreAllPresets();
    void ExportFolder();
    void ImportFolder();
    // Authoring mode: every preset folder file below a chosen directory added to the selected folder, and the report
    // of the authors of the selected folder's presets (put on the clipboard too).
    void ImportAllFiles();
    void ReportAuthors();
    // The import's information field while its file window stands, else null.
    static ZEdit* GetImportInformationField();
    void OnAutoOpen();
    void OnOpenAll();
    void OnCloseAll();
    void OnClearSearch();

    // ---- Its controls ----
    ZPresetManager& GetManager() const { return manager_; }
    ZPresetTree& GetTree() const { return *tree_; }
    ZPresetListBox& GetList() const { return *list_; }
    ZEdit* GetSearchField() const { return searchField_; }
    ZEdit* GetInfoField() const { return infoField_; }
    ZPresetTreeNode* GetRootNode() const { return rootNode_; }
    ZPresetTreeNode* GetCurrentFolder() const { return currentFolder_; }
    bool ArePresetsNamed() const { return presetsNamed_; }
    bool IsAutoOpen() const { return autoOpen_; }
    bool& FavouritesOnly() { return favouritesOnly_; }
    bool& SortByName() { return sortByName_; }
    // The folder listed: the tree's selection, else the root.
    ZPresetTreeNode& GetListedFolder() const;

private:
    ZButton* AddButton(ZControl& parent, ZLayout& row, const char* name, const char* caption, const char* help,
                       void (ZPresetsWindow::*handler)());
    ZButton* AddButton(ZControl& parent, ZLayout& row, const char* name, const ZCaption& caption, const char* help,
                       void (ZPresetsWindow::*handler)());
    ZButtonItem& AddItem(ZControl& owner, const char* name, const ZCaption& caption, bool* bound, const char* help,
                         void (ZPresetsWindow::*handler)());
    // Runs an operation; a failure is shown, and with reload the document is read again and the tree rebuilt.
    void Guard(bool reload, const std::function<void()>& operation);
    void OnTreeSelection(ZEvent24::PayloadType*) { RefreshPresetList(); }
    void OnListSelection(ZEvent24::PayloadType*) { ShowSelectedInfo(); }
    void OnListActivated(ZEvent24::PayloadType*) { LoadSelectedPreset(); }
    void OnItemsMoved(ZEvent32::PayloadType* payload);
    void OnSearchChanged(ZEvent24::PayloadType*) { RefreshPresetList(); }
    void OnDragEnded();
    void InitialiseCaptions();

    ZPresetManager& manager_;
    bool presetsNamed_ = false;
    bool autoOpen_ = false;
    bool favouritesOnly_ = false;
    bool sortByName_ = false;
    ZPresetTreeNode* rootNode_ = nullptr;
    ZPresetTree* tree_ = nullptr;
    ZPresetTreeNode* currentFolder_ = nullptr;
    ZGridControl* splitter_ = nullptr;
    ZButton* addFolderButton_ = nullptr;
    ZButton* renameFolderButton_ = nullptr;
    ZButton* deleteFolderButton_ = nullptr;
    ZButton* exportButton_ = nullptr;
    ZButton* importButton_ = nullptr;
    ZButton* loadButton_ = nullptr;
    ZButton* renamePresetButton_ = nullptr;
    ZButton* replaceButton_ = nullptr;
    ZButton* deletePresetButton_ = nullptr;
    ZButton* sortPresetsButton_ = nullptr;
    ZButton* submitButton_ = nullptr;
    ZButtonItem* randomItem_ = nullptr;
    ZButtonItem* nextItem_ = nullptr;
    ZButtonItem* previousItem_ = nullptr;
    ZXMLNode* pendingPreset_ = nullptr;
    ZPresetListBox* list_ = nullptr;
    ZEdit* infoField_ = nullptr;
    ZEdit* searchField_ = nullptr;
    // The style of a window opened over one without a style.
    std::unique_ptr<ZWindowsModule> builtInStyle_;
    // The buttons' and items' clicks into the operations.
    std::vector<std::unique_ptr<ZWatchList>> actions_;
};

// Makes window a top-level window over the opener's window with the title (a control window where there is no
// window system), centred when it opens, painted by the opener window's style or else by the built-in one, which
// is returned: the window must stop painting with it (PaintWindowWith(window, nullptr)) before it goes.
std::unique_ptr<ZWindowsModule> MakePresetsWindow(ZControl& window, ZControl& opener, const ZString& title);

// Opens the manager's presets window over the opener, or deletes it when it is showing. modal: shown as a modal
// window that returns at once (also when the opener's window is modal itself).
void ShowPresetsWindow(ZPresetManager& manager, ZControl& opener, bool modal);

// Ties the window the manager keeps now to the control that opened it: when that control goes (its editor closes
// or rebuilds its contents) the manager lets go of the window, whose style and fonts would otherwise outlive the
// editor's GUI. A hidden child of the opener; one per opener.
void ReleaseWithOpener(ZPresetManager& manager, ZControl& opener);
