/*
 * Fills a list box with the files of one folder and renames or deletes the current one on disk.
 * Load stores folder and filter, replaces the rows and sorts them; full paths are later built from
 * the stored folder, so the rows shown must belong to it. The stored filter is read again whenever
 * a display name or a rename needs its extension, so it must stay alive as long as the list may
 * use it. Rename and delete touch the disk first and the row second, and report a failure as a
 * prompt.
 */
#include "library/gui/controls/files/ZFileListBox.h"

#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZFrameStyle.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLEntityTable.h"

#include <memory>

namespace
{
constexpr int32_t kIconRowHeight = 18;

// Files before folders, display names in natural order.
bool IsAfter(const ZListItem* l, const ZListItem* r)
{
    // The casts are unchecked and rely on every row being a ZFileListRow, the one kind Load
    // appends.
    const auto& left = *static_cast<const ZFileListRow*>(l);
    const auto& right = *static_cast<const ZFileListRow*>(r);
    if (left.isFolder != right.isFolder)
        return left.isFolder;
    // The strict comparison gives false for equal names in both directions, so neither is placed
    // after the other.
    return CompareNamesNatural(left.displayName, right.displayName) > 0;
}
}  // namespace

ZCaption ZFileListRow::GetCaption() const
{
    ZCaption caption(displayName, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
    if (isFolder && icon.IsEmpty())
        GetDirectoryIcon(ZString(), true).ApplyTo(caption);
    else
        icon.ApplyTo(caption);
    return caption;
}

int32_t ZFileListRow::CompareText(const ZString& text) const { return CompareNamesNatural(name, text); }

ZFileListBox::ZFileListBox(ZControl* parent, const ZString& name, bool showIcons)
    : ZListBox(parent, name), showIcons_(showIcons)
{
    SetFlag(kComputeColumns, true);
    // Items() casts the source back to ZArrayItemSource without a check, so this list must not be
    // given another kind of source.
    SetSource(new ZArrayItemSource(true), true);
    // The height is only ever raised: 14 becomes 18, while 20 stays 20.
    if (showIcons_ && GetItemHeight() < kIconRowHeight)
    {
        SetItemHeight(kIconRowHeight);
        if (GetNativeId() != 0)
            Refresh();
    }
}

ZString ZFileListBox::GetSingleExtension() const
{
    if (filter_ == nullptr)
        return ZString();
    // Counts over all groups, duplicates included: a lone group {wav} gives "wav", but {wav} and
    // {wav, aif} count 3 and give the empty string.
    int32_t count = 0;
    ZString first;
    for (int32_t i = 0; i < filter_->GetGroupCount(); ++i)
    {
        const ZStringArray& extensions = filter_->GetGroup(i).GetExtensions();
        if (count == 0 && extensions.GetCount() > 0)
            first = extensions[0];
        count += extensions.GetCount();
    }
    return count == 1 ? first : ZString();
}

ZString ZFileListBox::MakeDisplayName(const ZFileListRow& row) const
{
    // Load applies the same rule inline to avoid walking the filter for every row. The two must
    // agree, or a renamed row would be labelled unlike its neighbours.
    if (row.isFolder || GetSingleExtension().IsEmpty())
        return row.name;
    return GetFileTitle(row.name);
}

void ZFileListBox::Load(const ZString& folder, const ZFileTypeFilter* filter)
{
    folder_ = folder;
    // Must be set before GetSingleExtension is called below, which reads the member and not the
    // argument.
    filter_ = filter;
    loadProblem_.Reset();
    ZArrayItemSource& items = Items();
    items.Clear();
    const bool singleExtension = !GetSingleExtension().IsEmpty();
    ZFileFindState state;
    try
    {
        if (folder.IsEmpty())
        {
            // The whole system's root is no folder: the process's current folder is not shown for it.
            Refresh();
            return;
        }
        ZFile::FindFirst(state, folder, false, true, filter);
        // An open error is reported through the state and not thrown, so its text is put together
        // here; thrown errors are handled in the catch below.
        if (state.GetOpenError() != 0)
            loadProblem_ = AppendSystemErrorText(ZFilePrompts::Format("Could not read the folder \"{0}\".", folder),
                                                 state.GetOpenError());
        ZFileEntry entry;
        while (ZFile::FindNext(state, entry))
        {
            // The unique_ptr owns the row until Append takes it, so an exception while the icon is
            // looked up does not leak it.
            auto row =
                std::make_unique<ZFileListRow>(entry.name, singleExtension ? GetFileTitle(entry.name) : entry.name);
            if (showIcons_)
                row->icon.standardIcon = GetFileKindIcon(entry.name);
            items.Append(std::move(row));
        }
    }
    catch (const ZException& error)
    {
        // Missing, no folder, or a loop of links.
        items.Clear();
        loadProblem_ = error.GetMessage();
    }
    // The listing's natural order by file name, then by the rows' texts (which may have lost the extension).
    items.SortBy(
        [](const ZListItem* l, const ZListItem* r)
        {
            return CompareNamesNatural(static_cast<const ZFileListRow*>(l)->name,
                                       static_cast<const ZFileListRow*>(r)->name) > 0;
        });
    // Without a single extension the display names equal the file names and the sort above is
    // already final.
    if (singleExtension)
        SortRows();
    Refresh();
}

void ZFileListBox::SortRows() { Items().SortBy(&IsAfter); }

int32_t ZFileListBox::FindFile(const ZString& name) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetFileItem(i)->CompareText(name) == 0)
            return i;
    return -1;
}

ZString ZFileListBox::GetSelectedFileName() const
{
    const ZFileListRow* row = GetFileItem(GetCurrent());
    return row != nullptr && !row->isFolder ? row->name : ZString();
}

ZString ZFileListBox::GetSelectedFilePath() const
{
    const ZString name = GetSelectedFileName();
    return name.IsEmpty() ? ZString() : CombinePath(folder_, name);
}

void ZFileListBox::AddFileButtons(ZLayout* layout)
{
    if (layout == nullptr)
        layout = &AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto* rename = new ZButton(this, ZString("rename"),
                               ZCaption(ZString("Rename"), ZTextFlags::Centre | ZTextFlags::VerticalCentre));
    auto* remove = new ZButton(this, ZString("delete"),
                               ZCaption(ZString("Delete"), ZTextFlags::Centre | ZTextFlags::VerticalCentre));
    layout->Add(*rename);
    layout->Add(*remove);
    rename->GetClickEvent().Connect(this, &ZFileListBox::OnRenameClicked);
    remove->GetClickEvent().Connect(this, &ZFileListBox::OnDeleteClicked);
}

void ZFileListBox::RenameSelectedFile()
{
    const ZString path = GetSelectedFilePath();
    // An empty path means that no file row is current, so past this test GetFileItem gives a row
    // that can be dereferenced.
    if (path.IsEmpty())
        return;
    ZFileListRow& row = *GetFileItem(GetCurrent());
    ZString text = row.displayName;
    if (!ZFilePrompts::EditText(*this, ZFilePrompts::Format("Rename file \"{0}\" to", row.displayName), text))
        return;
    text.TrimLeft();
    text.TrimRight();
    // The prompt offered the name without its extension, so it is put back: with a filter of wav
    // alone, "Kick 3" becomes "Kick 3.wav".
    const ZString extension = GetSingleExtension();
    if (!extension.IsEmpty())
        text += ZString(".") + extension;
    try
    {
        // The disk comes first: when this throws, the row still has its old name and place.
        ZFile::Rename(path, CombinePath(GetDirectoryPart(path), text));
        row.name = text;
        row.displayName = MakeDisplayName(row);
        SortRows();
        // The sort may have moved the row, so its index is looked up again by the new name.
        SelectIndex(FindFile(text), false);
        Refresh();
    }
    catch (const ZException& error)
    {
        ZFilePrompts::ShowError(*this, error.GetMessage());
    }
}

void ZFileListBox::DeleteSelectedFile()
{
    const ZString path = GetSelectedFilePath();
    if (path.IsEmpty())
        return;
    const int32_t current = GetCurrent();
    const ZString name = GetFileItem(current)->displayName;
    // The name goes into the markup escaped, because a "&" or "<" in it would be read as markup,
    // and into the plain text as it is.
    const ZCaption question = ZFilePrompts::MakeQuestion(
        ZFilePrompts::Format("Are you sure you want to delete the file?<p><p singleline=1><cred>{0}</cred>",
                             EscapeXMLText(name)),
        ZFilePrompts::Format("Are you sure you want to delete the file?\n\n{0}", name));
    if (!ZFilePrompts::AskQuestion(*this, question, false))
        return;
    try
    {
        // A throw here skips RemoveAt, so a file that could not be deleted keeps its row.
        ZFile::Delete(path);
        Items().RemoveAt(current);
    }
    catch (const ZException& error)
    {
        ZFilePrompts::ShowError(*this, error.GetMessage());
    }
    Refresh();
}

// Leaves folder_ and filter_ at their last values; with no rows the selected path is empty all the
// same.
void ZFileListBox::Clear()
{
    Items().Clear();
    loadProblem_.Reset();
    Refresh();
}

bool ZFileListBox::OnItemPressed(int32_t index)
{
    // Widening through int64_t keeps the sign of the index: -1 becomes all ones in the unsigned
    // word and casts back to -1.
    pressedEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {uint64_t(int64_t(index))}});
    return false;
}

bool ZFileListBox::OnItemDoubleClicked(int32_t index)
{
    doubleClickedEvent_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {uint64_t(int64_t(index))}});
    return false;
}

bool ZFileListBox::OnDeleteKey()
{
    DeleteSelectedFile();
    return true;
}

void ZFileListBox::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    ZListBox::Paint(drawer, clip);
    // The message needs both an empty list and a reason, so a readable folder without matching
    // files stays blank.
    if (GetCount() != 0 || loadProblem_.IsEmpty())
        return;
    const ZRect content = GetContentRect();
    // Limits the text to the part of the content area that is being repainted; a long reason
    // cannot spill over the frame.
    ZClipRectGuard guard(drawer, IntersectRect(content, clip), true);
    if (guard.IsEmpty())
        return;
    const ZCaption message(loadProblem_, ZTextFlags::Centre | ZTextFlags::VerticalCentre);
    message.Paint(drawer, ZRect{content.left + 4, content.top + 4, content.right - 4, content.bottom - 4}, -1, 255);
}
