#pragma once
// ZFileListBox: the list box of one folder's files (the "filelistbox" element and the file selector's "FileList").
// Load reads the folder through the file layer, keeps the files a type filter accepts and shows them in natural
// order ("Room 2" before "Room 10", case and accents ignored); with a filter of one extension the rows leave it
// out. The current file can be renamed and deleted (after asking, through ZFilePrompts). The list does not watch
// the folder: it shows what the last Load read. A folder that cannot be read lists as empty and the list says why.
// Rows, scrolling, selection and keys are the list box's. GUI thread only.
#include "library/gui/controls/files/ZDirectoryIcons.h"
#include "library/gui/controls/lists/ZListBox.h"

#include <cstdint>

class ZBitmap;
class ZButton;
class ZFileTypeFilter;
class ZLayout;

// One file of the list: its states are the plain row's, its caption its display name.
class ZFileListRow : public ZFlaggedListItem
{
public:
    ZFileListRow(const ZString& name, const ZString& displayName) : name(name), displayName(displayName) {}

    // The display name, vertically centred on one line, after the row's icon (a folder row's when it has none).
    ZCaption GetCaption() const override;
    // Rows are stored by their file names.
    ZString GetKey() const override { return name; }
    // Natural order of the file name against text; 0 when equal.
    int32_t CompareText(const ZString& text) const override;

    ZString name;  // the file name, without folder
    ZString displayName;  // the row's text
    bool isFolder = false;
    ZPathIcon icon;  // a picture is shared, not owned
};

class ZFileListBox : public ZListBox
{
public:
    // Rows of at least 18 pixels when showIcons.
    ZFileListBox(ZControl* parent, const ZString& name, bool showIcons);

    // Lists the files directly in folder that filter accepts (none: every file), sorted. The empty folder (the
    // whole system, which has no files of its own) lists nothing.
    void Load(const ZString& folder, const ZFileTypeFilter* filter);
    const ZString& GetFolder() const { return folder_; }
    const ZFileTypeFilter* GetFilter() const { return filter_; }
    // Why the last Load found nothing to list although there might be files (the folder is missing or cannot be
    // read); empty otherwise. Painted in the empty list.
    const ZString& GetLoadProblem() const { return loadProblem_; }
    bool ShowsIcons() const { return showIcons_; }

    int32_t GetFileCount() const { return GetCount(); }
    ZFileListRow* GetFileItem(int32_t index) const { return static_cast<ZFileListRow*>(GetItem(index)); }
    // The first row whose file name compares equal in natural order; -1 when none.
    int32_t FindFile(const ZString& name) const;
    // The row's text: the file name, without its extension when the filter holds exactly one extension.
    ZString MakeDisplayName(const ZFileListRow& row) const;
    // The current file's name and full path; empty without a current file row.
    ZString GetSelectedFileName() const;
    ZString GetSelectedFilePath() const;
    // Empties the list (a folder that is not there).
    void Clear();

    // "rename" and "delete" buttons on the layout (none: a new one along the bottom edge).
    void AddFileButtons(ZLayout* layout);
    // Asks for a new name and renames the current file; failures are shown as errors and leave the row.
    void RenameSelectedFile();
    // Asks, then deletes the current file (read-only ones too); failures are shown as errors.
    void DeleteSelectedFile();

    // {dispatcher, list, row}: a left press on a row, and a left double click on one (queued).
    ZEvent24& GetPressedEvent() { return pressedEvent_; }
    ZEvent24& GetDoubleClickedEvent() { return doubleClickedEvent_; }

    bool OnDeleteKey() override;
    bool OnItemPressed(int32_t index) override;
    bool OnItemDoubleClicked(int32_t index) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

private:
    ZArrayItemSource& Items() const { return *static_cast<ZArrayItemSource*>(GetSource()); }
    // The single extension of the filter, empty when it holds none or several.
    ZString GetSingleExtension() const;
    void SortRows();
    void OnRenameClicked(ZEvent32::PayloadType*) { RenameSelectedFile(); }
    void OnDeleteClicked(ZEvent32::PayloadType*) { DeleteSelectedFile(); }

    ZString folder_;
    const ZFileTypeFilter* filter_ = nullptr;  // not owned
    ZString loadProblem_;
    bool showIcons_;
    ZEvent24 pressedEvent_;
    ZEvent24 doubleClickedEvent_;
};
