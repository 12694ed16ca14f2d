#pragma once
// ZFileSelector: a directory tree beside the file list of its current folder (the "fileselector" element, the
// file selection window's and the text list parameter's chooser). The list always shows the tree's current folder;
// options add titles, the tree's button bar, the list's Rename and Delete buttons and Previous, Random and Next
// steps through the folder's files. It posts folderChanged when the tree's folder changes, selectionChanged on a
// press on a file, itemActivated on a double click and after every step. Files dropped on it from the desktop
// select the first of them. GUI thread only.
//
//   ZFileSelector selector(&panel, ZString("Files"), samplesFolder, &audioFilter, ZFileSelector::kTitles);
//   selector.SelectFilePath(ZString("Drums/Kick 2.wav"));

#include "library/core/strings/ZStringArray.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>

class ZButton;
class ZDirectoryTree;
class ZFileListBox;
class ZFileTypeFilter;
class ZGridControl;

class ZFileSelector : public ZControl
{
public:
    // Option bits.
    static constexpr uint16_t kTitles = 0x01;  // "Directory tree" and "Available files"
    static constexpr uint16_t kTreeButtons = 0x02;
    static constexpr uint16_t kFileButtons = 0x04;  // "rename" and "delete" under the list
    static constexpr uint16_t kDecoratedTree = 0x08;
    static constexpr uint16_t kIcons = 0x10;
    static constexpr uint16_t kNoIconsForOneExtension = 0x20;
    static constexpr uint16_t kListOnly = 0x40;  // the tree hidden
    static constexpr uint16_t kStepButtons = 0x80;  // "Previous", "Random", "Next"
    // The "fileselector" element's.
    static constexpr uint16_t kElementOptions = 0x3E;

    // Over the folder at rootPath (created when missing; empty: the whole system). filter is not owned.
    ZFileSelector(ZControl* parent, const ZString& name, const ZString& rootPath, const ZFileTypeFilter* filter,
                  uint16_t options);
    ~ZFileSelector() override;

    ZDirectoryTree& GetTree() const { return *tree_; }
    // The splitter holding the tree and the list side by side (null with the list alone).
    ZGridControl* GetSplitter() const { return splitter_; }
    ZFileListBox& GetFileList() const { return *fileList_; }
    uint16_t GetOptions() const { return options_; }
    bool HasNoRootPath() const { return noRootPath_; }
    const ZFileTypeFilter* GetFilter() const { return filter_; }

    // Reloads the list for the tree's current folder (disabled and empty when the folder is not there) and
    // selects fileName in it.
    void RefreshFileList(const ZString& fileName);
    // Shows the folder (relative to the root; its deepest existing part) without an event and selects the file
    // in it; for the folder already shown only the file changes.
    void SelectPath(const ZString& relativeFolder, const ZString& fileName);
    void SelectFilePath(const ZString& relativePath);
    // A full path: a folder, or a file in its folder.
    void SelectAbsolutePath(const ZString& path);
    void SetRootPath(const ZString& path, bool showPathAsCaption);
    // A new filter (not owned); the selected file stays selected while the filter lists it.
    void SetFilter(const ZFileTypeFilter* filter);
    void SetMinVisibleRows(int32_t rows);
    // The full paths of the selected rows, else of the current file.
    void GetSelectedFiles(ZStringArray& paths) const;
    // Steps through the files: -1 previous, +1 next, clamped; 0 a random file. Nothing with fewer than 2 files.
    void Step(int32_t step);

    // {dispatcher, selector or child, word}: queued.
    ZEvent24& GetFolderChangedEvent() { return folderChanged_; }
    ZEvent24& GetSelectionChangedEvent() { return selectionChanged_; }
    ZEvent24& GetItemActivatedEvent() { return itemActivated_; }

    void StoreHelp(ZXMLNode& node) const override;
    void LoadWindowState(ZXMLNode& node) override;
    // Files dropped from the desktop: an enabled selector shows the first one (a folder, or a file in its folder)
    // and takes the drop; the others are left.
    bool AcceptFiles(const std::vector<ZString>& paths) override;

private:
    void OnTreeSelectionChanged(ZEvent24::PayloadType* payload);
    void OnFilePressed(ZEvent24::PayloadType* payload);
    void OnFileDoubleClicked(ZEvent24::PayloadType* payload);
    void OnListSelectionChanged(ZEvent24::PayloadType*) { QueueChange(); }
    void OnStepClicked(ZEvent32::PayloadType* payload);
    void PostActivated();

    const ZFileTypeFilter* filter_;
    uint16_t options_;
    bool noRootPath_;
    ZGridControl* splitter_ = nullptr;
    ZDirectoryTree* tree_ = nullptr;
    ZFileListBox* fileList_ = nullptr;
    ZButton* previous_ = nullptr;
    ZButton* random_ = nullptr;
    ZButton* next_ = nullptr;
    ZEvent24 folderChanged_;
    ZEvent24 selectionChanged_;
    ZEvent24 itemActivated_;
};
