/*
 * Keeps a file list in step with the folder selected in a directory tree. A change made in the
 * tree arrives as an event that reloads the list; SelectPath and its callers move the tree without
 * an event and then call RefreshFileList themselves. That method is the meeting point: it reads
 * the tree's path and either loads the list or disables it. Presses, double clicks and steps are
 * passed on as the selector's own queued events.
 */
#include "library/gui/controls/files/ZFileSelector.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/statics/ZGridControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

namespace
{
// Standard icons of the style.
constexpr int32_t kIconPrevious = 9;
constexpr int32_t kIconRandom = 112;
constexpr int32_t kIconNext = 8;

// The filter holds exactly one extension.
bool HasOneExtension(const ZFileTypeFilter* filter)
{
    if (filter == nullptr)
        return false;
    // Counts as the list's GetSingleExtension does, over all groups: two groups of one extension
    // each give 2 and do not qualify. Both counts have to follow the same rule, or icons and
    // shortened names would no longer agree.
    int32_t count = 0;
    for (int32_t i = 0; i < filter->GetGroupCount(); ++i)
        count += filter->GetGroup(i).GetExtensions().GetCount();
    return count == 1;
}
}  // namespace

ZFileSelector::ZFileSelector(ZControl* parent, const ZString& name, const ZString& rootPath,
                             const ZFileTypeFilter* filter, uint16_t options)
    : ZControl(parent, name), filter_(filter), options_(options), noRootPath_(rootPath.IsEmpty())
{
    AcceptDroppedFiles();
    // The tree and the list side by side in the two cells of a splitter whose separator the user drags; with the
    // list alone, the list fills the selector.
    ZControl* holder = this;
    if ((options & kListOnly) == 0)
    {
        splitter_ = new ZGridControl(this, ZString("splitter"), false);
        splitter_->SetUsesParentHelp(true);
        // Two columns and one row; the tree goes into cell (0, 0) and the list into (1, 0) once
        // both exist.
        splitter_->SetCellSizes(2, 1);
        holder = splitter_;
    }
    // Created even with kListOnly, where it is merely hidden further down, because the list's
    // folder is always read from the tree.
    tree_ = new ZDirectoryTree(holder, ZString("DirectoryTree"), rootPath, false, (options & kDecoratedTree) != 0);
    if ((options & kTitles) != 0)
        tree_->SetTitle(ZString("Directory tree"));
    tree_->GetSelectionChangeEvent().Connect(this, &ZFileSelector::OnTreeSelectionChanged);
    tree_->SetUsesParentHelp(true);
    tree_->SetMinVisibleRows(4);
    if ((options & kTreeButtons) != 0)
        tree_->CreateButtons();
    // With kIcons and kNoIconsForOneExtension both set, a filter of wav alone gives no icons,
    // while wav and aif, or no filter, give them. The choice is fixed here, as the list takes it
    // in its constructor.
    const bool icons =
        (options & kIcons) != 0 && !((options & kNoIconsForOneExtension) != 0 && HasOneExtension(filter));
    fileList_ = new ZFileListBox(holder, ZString("FileList"), icons);
    if ((options & kTitles) != 0)
        fileList_->SetTitle(ZString("Available files"));
    fileList_->SetUsesParentHelp(true);
    fileList_->SetMinVisibleRows(4);
    fileList_->GetDoubleClickedEvent().Connect(this, &ZFileSelector::OnFileDoubleClicked);
    if ((options & kFileButtons) != 0)
        fileList_->AddFileButtons(nullptr);
    fileList_->GetPressedEvent().Connect(this, &ZFileSelector::OnFilePressed);
    fileList_->GetChangeEvent().Connect(this, &ZFileSelector::OnListSelectionChanged);
    if ((options & kStepButtons) != 0)
    {
        ZLayout& top = fileList_->AddLayout<ZSideLayout>(ZSideLayout::kTop);
        // Creates one step button on the list's top layout. All three share OnStepClicked, which
        // tells them apart by the pointers kept below.
        const auto add = [&](const char* buttonName, int32_t icon)
        {
            auto* button = new ZButton(fileList_, ZString(buttonName), ZCaption::ZCaptionFromStdIcon(icon, 0));
            button->SetTabStop(false);
            button->GetClickEvent().Connect(this, &ZFileSelector::OnStepClicked);
            top.Add(*button);
            return button;
        };
        previous_ = add("Previous", kIconPrevious);
        random_ = add("Random", kIconRandom);
        next_ = add("Next", kIconNext);
    }
    if (splitter_ == nullptr)
    {
        tree_->SetVisible(false);
        AddLayout<ZOverlayLayout>(true).Add(*fileList_);
    }
    else
    {
        splitter_->SetChildAt(0, 0, tree_);
        splitter_->SetChildAt(1, 0, fileList_);
        AddLayout<ZOverlayLayout>(true).Add(*splitter_);
    }
    if (!rootPath.IsEmpty())
    {
        try
        {
            CreateDirectoryPath(rootPath);
        }
        catch (const ZException&)
        {
            // Left missing: the list stays disabled.
        }
    }
    // The first fill needs both tree_ and fileList_, so it comes after everything else has been
    // built.
    RefreshFileList(ZString());
}

ZFileSelector::~ZFileSelector() = default;

void ZFileSelector::RefreshFileList(const ZString& fileName)
{
    const ZString folder = tree_->GetSelectedPath();
    // The folder may have vanished since the tree read it. Disabling the list and dropping its
    // rows keeps files of an earlier folder from being chosen, renamed or deleted.
    if (!DirectoryExistsOnVolume(folder))
    {
        fileList_->SetEnabled(false);
        fileList_->Clear();
        return;
    }
    fileList_->SetEnabled(true);
    fileList_->Load(folder, filter_);
    // A name that is not found, for instance one the filter leaves out, selects nothing here.
    if (!fileName.IsEmpty())
        if (const int32_t row = fileList_->FindFile(fileName); row >= 0)
            fileList_->SelectIndex(row, false);
}

void ZFileSelector::SelectPath(const ZString& relativeFolder, const ZString& fileName)
{
    const ZDirectoryNode* current = tree_->GetSelected();
    const ZString shown = current != nullptr ? current->GetRelativePath() : ZString();
    // shown is also empty when no node is current, so the null test keeps an empty relativeFolder
    // from being taken for a folder already on display.
    if (current != nullptr && shown == relativeFolder)
    {
        // The rows are not read again here: a file created since the last load is not found, and
        // the selection then stays as it was.
        if (const int32_t row = fileList_->FindFile(fileName); row >= 0)
            fileList_->SelectIndex(row, false);
        return;
    }
    // The tree sends no event for this, so OnTreeSelectionChanged does not run and the list has to
    // be reloaded by the next line.
    tree_->SelectRelativePath(relativeFolder, false);
    RefreshFileList(fileName);
}

void ZFileSelector::SelectFilePath(const ZString& relativePath)
{
    // "Drums/Kick 2.wav" has its last slash at 5 and splits into "Drums" and "Kick 2.wav"; "Kick
    // 2.wav" alone gives -1 and means the root folder. Only "/" counts as a separator.
    const int32_t slash = relativePath.FindLastChar(u'/');
    SelectPath(slash < 0 ? ZString() : relativePath.Mid(0, slash), ZFile::GetFileName(relativePath));
}

void ZFileSelector::SelectAbsolutePath(const ZString& path)
{
    // Whatever is not an existing folder is taken as a file, so a missing path leads to its parent
    // folder with a name that is not found.
    const bool folder = DirectoryExists(path);
    const ZString folderPath = folder ? path : GetDirectoryPart(path);
    const ZString file = folder ? ZString() : ZFile::GetFileName(path);
    // Both tests are needed: noRootPath_ keeps its value from construction, while SetRootPath may
    // have given the tree a root since. Without a root there is nothing to be relative to, so the
    // tree takes the full path.
    if (noRootPath_ && tree_->GetNodePath(nullptr).IsEmpty())
    {
        tree_->SelectPath(folderPath, false);
        RefreshFileList(file);
        return;
    }
    const ZString rootPath = tree_->GetNodePath(nullptr);
    // The root itself is passed as the empty path. Below root "C:/Samples", the file
    // "C:/Samples/Drums/Kick.wav" becomes folder "Drums" and file "Kick.wav".
    SelectPath(folderPath == rootPath ? ZString() : ZFile::GetRelativePath(folderPath, rootPath), file);
}

bool ZFileSelector::AcceptFiles(const std::vector<ZString>& paths)
{
    if (paths.empty() || !IsEnabledInTree())
        return false;
    return ZContainExceptions("ZFileSelector::AcceptFiles",
                              [&]
                              {
                                  SelectAbsolutePath(paths.front());
                                  return true;
                              });
}

void ZFileSelector::SetRootPath(const ZString& path, bool showPathAsCaption)
{
    // An unchanged root returns at once, so the tree's selection is kept and the list is not read
    // again.
    if (tree_->GetNodePath(nullptr) == path)
        return;
    tree_->SetRootPath(path, false, showPathAsCaption);
    RefreshFileList(ZString());
}

void ZFileSelector::SetFilter(const ZFileTypeFilter* filter)
{
    filter_ = filter;
    // The name is returned by value before the reload clears the rows, so it is still valid when
    // the new rows are searched for it.
    RefreshFileList(fileList_->GetSelectedFileName());
}

void ZFileSelector::SetMinVisibleRows(int32_t rows)
{
    tree_->SetMinVisibleRows(rows);
    fileList_->SetMinVisibleRows(rows);
}

void ZFileSelector::GetSelectedFiles(ZStringArray& paths) const
{
    // Paths are appended to what the caller's array already holds. The current file is used only
    // when no file row is selected, so it is not added twice.
    const ZString folder = tree_->GetSelectedPath();
    bool any = false;
    for (int32_t i = 0; i < fileList_->GetFileCount(); ++i)
        if (const ZFileListRow* row = fileList_->GetFileItem(i); row->IsSelected() && !row->isFolder)
        {
            paths.Add(CombinePath(folder, row->name));
            any = true;
        }
    if (!any)
        if (const ZString name = fileList_->GetSelectedFileName(); !name.IsEmpty())
            paths.Add(CombinePath(folder, name));
}

void ZFileSelector::Step(int32_t step)
{
    const int32_t count = fileList_->GetFileCount();
    if (count < 2)
        return;
    if (step == 0)
    {
        // Folds the drawn number into the row range: with 5 files, 13 becomes 3 and 3 stays 3. The
        // result may be the row that is already current.
        uint32_t r = uint32_t(ZRandomState::Draw() >> 16);
        if (r >= uint32_t(count))
            r %= uint32_t(count);
        fileList_->SelectIndex(int32_t(r), true);
    }
    else
    {
        const ZFileListRow* current = fileList_->GetFileItem(fileList_->GetCurrent());
        // Without a current row, counting starts at -1, so Next gives row 0, and Previous gives
        // -2, which is clamped to 0 as well.
        const int32_t from = current != nullptr ? fileList_->GetCurrent() : -1;
        fileList_->SelectIndex(std::clamp(from + step, 0, count - 1), false);
    }
    // Posted even when clamping left the row where it was: Next on the last file activates that
    // file again.
    QueueChange();
    PostActivated();
}

void ZFileSelector::OnStepClicked(ZEvent32::PayloadType* payload)
{
    if (payload == nullptr)
        return;
    if (payload->sender == previous_)
        Step(-1);
    else if (payload->sender == next_)
        Step(1);
    else if (payload->sender == random_)
        Step(0);
}

// Names the selector as the sender and carries 0, not a row; a listener asks the selector for the
// file.
void ZFileSelector::PostActivated() { itemActivated_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}}); }

void ZFileSelector::OnTreeSelectionChanged(ZEvent24::PayloadType* payload)
{
    // The list is reloaded before the events are queued, so listeners already find the new
    // folder's files in it.
    RefreshFileList(ZString());
    if (payload != nullptr)
        folderChanged_.QueuePayload(*payload);
    QueueChange();
}

void ZFileSelector::OnFilePressed(ZEvent24::PayloadType* payload)
{
    // Passed on unchanged, so the sender is the file list and the word is the pressed row.
    if (payload != nullptr)
        selectionChanged_.QueuePayload(*payload);
}

void ZFileSelector::OnFileDoubleClicked(ZEvent24::PayloadType*)
{
    // Uses the current row and not the row in the payload. The event is queued, so the list may
    // have been emptied in between, hence the null test.
    const ZFileListRow* row = fileList_->GetFileItem(fileList_->GetCurrent());
    if (row == nullptr)
        return;
    if (!row->isFolder)
    {
        PostActivated();
        return;
    }
    const ZDirectoryNode* current = tree_->GetSelected();
    const ZString base = current != nullptr ? current->GetRelativePath() : ZString();
    // The conditional yields a temporary copy even for row->name. That matters because SelectPath
    // reloads the list, which discards the row while the path is still in use.
    SelectPath(base.IsEmpty() ? row->name : CombinePath(base, row->name), ZString());
}

void ZFileSelector::StoreHelp(ZXMLNode& node) const
{
    ZControl::StoreHelp(node);
    node.SetAttribute(ZXMLKey("controlname"), ZVariant(ZString("File selector")));
    node.SetAttribute(
        ZXMLKey("control"),
        ZVariant(ZString("File selector contains a directory tree that you use to move across the file system. In "
                         "many cases the range is limited to a sub-tree to maintain better organisation. Next to the "
                         "tree you can see the list of files present in the selected directory. There is a splitter "
                         "between both of them that you can use to change the width of both of the lists.")));
}

// Restores in two passes over the same node, each with one child's enableSaveState switched off. A
// single pass could restore the list's selection before the rows of the restored folder are there.
void ZFileSelector::LoadWindowState(ZXMLNode& node)
{
    // The tree's folder first, then the list's selection in the folder it shows.
    ZWindowStateOptions& list = fileList_->GetWindowStateOptions();
    const bool listSaves = list.enableSaveState;
    list.enableSaveState = false;
    ZControl::LoadWindowState(node);
    // Puts back the earlier value and not simply true, so a list that was set not to save its
    // state stays that way.
    list.enableSaveState = listSaves;
    // Fills the list for the folder the first pass selected, so the second pass has rows to
    // select.
    RefreshFileList(ZString());
    ZWindowStateOptions& tree = tree_->GetWindowStateOptions();
    const bool treeSaves = tree.enableSaveState;
    tree.enableSaveState = false;
    ZControl::LoadWindowState(node);
    tree.enableSaveState = treeSaves;
}
