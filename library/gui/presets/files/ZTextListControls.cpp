/*
 * Ties a text list parameter to its editor in both directions. CreateTextListControl picks the
 * editor by the parameter's kind; the editor's change handler then calls SetText on the parameter,
 * and its refresh handler listens to the parameter. On a refresh the two text editors copy the
 * value back if it differs, while the file selector only repaints. Each editor keeps a reference
 * to the parameter, which must therefore outlive it.
 */
#include "library/gui/presets/files/ZTextListControls.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFavouritePaths.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/files/ZFileSelector.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/presets/files/ZFileSelectionPanel.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/params/parameters/ZTextListParameter.h"

#include <vector>

namespace
{
constexpr uint16_t kSelectorOptions =
    ZFileSelector::kDecoratedTree | ZFileSelector::kIcons | ZFileSelector::kNoIconsForOneExtension;
constexpr const char* kFavouritesHelp =
    "<name>Favourites</name> button lets you manage your personal favourites. Since you may have several file "
    "libraries installed on your system, it may be clumsy to search for them every time. Instead you can simply "
    "store them in favourites and then quickly go to the particular location without exploring the whole system.";

// The selector inside the control: files dropped on it are the control's to take.
class ZTextListSelectorPart : public ZFileSelector
{
public:
    using ZFileSelector::ZFileSelector;
    bool AcceptFiles(const std::vector<ZString>& paths) override
    {
        // The cast is unchecked, so this part may only be created as a direct child of a
        // ZTextListFileSelector.
        return static_cast<ZTextListFileSelector*>(GetParent())->AcceptFiles(paths);
    }
};
}  // namespace

ZTextListFileSelector::ZTextListFileSelector(ZControl* parent, const ZString& name, ZTextListParameter& parameter)
    : ZControl(parent, name), parameter_(parameter)
{
    SetMinimumSize(400, 0);
    // The bottom row takes its edge before the selector fills the rest.
    ZLayout& bottom = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    customPath_ = new ZCheckBox(this, ZString("CustomPath"),
                                ZCaption(ZString("Custom path"), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine),
                                ZCheckBoxBinding{nullptr, parameter.IsCustomPath() ? 1 : 0});
    customPath_->GetChangeEvent().Connect(this, &ZTextListFileSelector::OnCustomPathChanged);
    bottom.Add(*customPath_);
    favourites_ = new ZButton(this, ZString("Favourites"), ZFileSelectionPanel::ButtonCaption("Favourites"));
    favourites_->SetHelp(ZString(kFavouritesHelp));
    favourites_->GetClickEvent().Connect(this, &ZTextListFileSelector::OnFavouritesClicked);
    bottom.Add(*favourites_);
    selector_ = new ZTextListSelectorPart(this, ZString("fileselector"), parameter.GetRootFolder(),
                                          parameter.GetFilter(), kSelectorOptions);
    selector_->SetMinVisibleRows(8);
    AddLayout<ZOverlayLayout>(true).Add(*selector_);
    // Opens at the current value.
    const ZString text = parameter.GetText();
    if (!text.IsEmpty())
    {
        // The text is relative only with a library folder and no custom path; SelectFilePath then
        // takes it as it stands, such as Halls/Big.wav. Otherwise the file has to be found by its
        // full path.
        if (parameter.IsCustomPath() || parameter.GetRootFolder().IsEmpty())
            selector_->SelectAbsolutePath(parameter.GetFullPath());
        else
            selector_->SelectFilePath(text);
    }
    // Connected after the opening selection, so a change delivered during it cannot run
    // WriteSelection and rewrite the parameter just because the editor was opened.
    selector_->GetChangeEvent().Connect(this, &ZTextListFileSelector::OnSelectorChanged);
    parameter.GetRefreshEvent().Connect(this, &ZTextListFileSelector::OnParameterRefresh);
}

// Rebuilds the value from the tree and the file list. Folder Halls and file Big.wav under /Library
// give Halls/Big.wav, or /Library/Halls/Big.wav in full mode. Without a selected file the folder
// alone is the value; with no folder either, the text becomes empty.
void ZTextListFileSelector::WriteSelection()
{
    const ZDirectoryTree& tree = selector_->GetTree();
    const ZDirectoryNode* node = tree.GetSelected();
    // A custom path, or a selector over the whole system, keeps the full path.
    const bool full = parameter_.IsCustomPath() || selector_->HasNoRootPath();
    const ZString folder = node == nullptr ? ZString() : (full ? tree.GetNodePath(node) : node->GetRelativePath());
    const ZString file = selector_->GetFileList().GetSelectedFileName();
    parameter_.SetText(file.IsEmpty() ? folder : CombinePath(folder, file), true);
}

bool ZTextListFileSelector::AcceptFiles(const std::vector<ZString>& paths)
{
    if (paths.empty() || !IsEnabledInTree())
        return false;
    const ZString& path = paths.front();
    const ZFileTypeFilter* filter = parameter_.GetFilter();
    // Tested before anything changes, so a refused drop leaves the value, box and selector as they
    // were. Without a filter, any existing file passes.
    if (!FileExists(path) || (filter != nullptr && !filter->Accepts(path)))
        return false;
    const ZString& root = parameter_.GetRootFolder();
    const ZString relative = root.IsEmpty() ? ZString() : ZFile::GetRelativePath(path, root);
    // With root /Library, /Library/Halls/Big.wav becomes Halls/Big.wav and is inside. An empty
    // result, as when there is no library folder, or one starting with ".." or "/" means outside.
    const bool inside = !relative.IsEmpty() && relative.Left(2) != ZString("..") && relative.Left(1) != ZString("/");
    // Set before the selector moves, because WriteSelection reads this flag to choose between
    // relative and full text.
    parameter_.SetCustomPath(!inside);
    customPath_->GetBoundState().Set(inside ? 0 : 1);
    parameter_.SetText(inside ? relative : path, true);
    // The selector shows the file where its tree reaches it; its change then writes back the same value. A file
    // outside the library stays the value without the selector's stale selection written over it.
    if (inside)
    {
        selector_->SelectAbsolutePath(path);
        QueueChange();
    }
    Invalidate();
    return false;
}

// The flag goes first, since WriteSelection depends on it. The value is taken afresh from the
// selector, not converted from the old text, so a path the selector does not show is replaced.
void ZTextListFileSelector::OnCustomPathChanged(ZEvent24::PayloadType*)
{
    parameter_.SetCustomPath(customPath_->GetState() != 0);
    Invalidate();
    WriteSelection();
}

void ZTextListFileSelector::OnFavouritesClicked(ZEvent32::PayloadType*)
{
    ZFavouritePaths::ShowMenu(selector_->GetTree());
}

// The parameter holds the joined path while the field shows it relative to GetRootFolder(). With
// root /Data, the value /Data/Presets is shown as Presets, and typing Other stores /Data/Other.
ZTextListPathEdit::ZTextListPathEdit(ZControl* parent, const ZString& name, ZTextListParameter& parameter)
    : ZPathEdit(parent, name, ZString()), parameter_(parameter)
{
    GetEdit().SetText(ZFile::GetRelativePath(parameter.GetText(), GetRootFolder()));
    GetChangeEvent().Connect(this, &ZTextListPathEdit::OnTextChanged);
    parameter.GetRefreshEvent().Connect(this, &ZTextListPathEdit::OnParameterRefresh);
}

void ZTextListPathEdit::OnTextChanged(ZEvent24::PayloadType*)
{
    parameter_.SetText(CombinePath(GetRootFolder(), GetEdit().GetText()), true);
}

void ZTextListPathEdit::OnParameterRefresh(ZEvent24::PayloadType*)
{
    const ZString shown = ZFile::GetRelativePath(parameter_.GetText(), GetRootFolder());
    // A refresh caused by the user's own typing normally finds equal text, and the field is left
    // alone instead of being set again mid-edit.
    if (GetEdit().GetText() != shown)
        GetEdit().SetText(shown);
}

ZTextListEdit::ZTextListEdit(ZControl* parent, const ZString& name, ZTextListParameter& parameter)
    : ZEdit(parent, name, parameter.GetText(), false), parameter_(parameter)
{
    GetChangeEvent().Connect(this, &ZTextListEdit::OnTextChanged);
    parameter.GetRefreshEvent().Connect(this, &ZTextListEdit::OnParameterRefresh);
}

void ZTextListEdit::OnTextChanged(ZEvent24::PayloadType*) { parameter_.SetText(GetText(), true); }

void ZTextListEdit::OnParameterRefresh(ZEvent24::PayloadType*)
{
    const ZString text = parameter_.GetText();
    if (GetText() != text)
        SetText(text);
}

ZControl* CreateTextListControl(ZControl& parent, ZTextListParameter& parameter, int32_t* layoutHint, bool titled)
{
    if (layoutHint != nullptr)
        *layoutHint = (parameter.GetFlags2() & 0x04) != 0 ? 2 : 0;
    const ZString key = parameter.GetKey().ToString();
    ZControl* control = nullptr;
    // The library test comes first, so a parameter that is both a library file and a path gets the
    // selector. The hint set above stands only where no branch below overwrites it.
    if (parameter.IsLibraryFile())
    {
        control = new ZTextListFileSelector(&parent, key, parameter);
        if (layoutHint != nullptr)
            *layoutHint = 3;
    }
    else if (parameter.IsPath())
        control = new ZTextListPathEdit(&parent, key, parameter);
    else
    {
        auto* edit = new ZTextListEdit(&parent, key, parameter);
        control = edit;
        if (titled)
        {
            edit->SetMultiLine(true);
            edit->SetPreferredRows(5);
            const ZString shortName = parameter.GetShortName().ToString();
            edit->SetTitle(shortName.IsEmpty() ? parameter.GetRawName().ToString() : shortName);
            parent.AddLayout<ZOverlayLayout>(true).Add(*edit);
            if (layoutHint != nullptr)
                *layoutHint = 0;
        }
    }
    control->SetHelp(parameter.GetHelpText());
    // Null here means the titled edit was already placed in parent, not that creation failed. With
    // titled set, a selector or path field is still returned, and the caller has to lay it out.
    return titled && !parameter.IsLibraryFile() && !parameter.IsPath() ? nullptr : control;
}
