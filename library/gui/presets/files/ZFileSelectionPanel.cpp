/*
 * Fills a file selection window with a path row, a folder tree beside its file list, and rows for
 * the file name, the filter, the caller's options and the buttons. An installed factory hook
 * builds the panel as a child of the window, and the code that opened the window finds it with Of
 * and reads folder and name from it after the run. Confirm and ActivateSelected both pass through
 * ConfirmOverwrite, which ends the window. The request's filters are kept by pointer, so they must
 * outlive the panel. Restoring a stored state depends on its order: filter, root, path, then file
 * name.
 */
#include "library/gui/presets/files/ZFileSelectionPanel.h"

#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFileListBox.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLEntityTable.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <optional>
#include <string>

namespace
{
constexpr const char* kPanelName = "FileSelectionPanel";
constexpr const char* kWindowHelp =
    "<name>File selection window</name> serves to select a file to save or load data. You can see a file selector "
    "in the middle of the window. The file selector contains a directory tree that you use to move across the file "
    "system. In many cases the range is limited to a sub-tree to maintain better organisation. Next to the tree you "
    "can see the list of files present in the selected directory. There is a splitter between both of them that you "
    "can use to change the width of both of the lists.";
constexpr const char* kPathHelp =
    "<name>Path</name> contains the current path. Write a different one and press Enter to jump into it.";
constexpr const char* kLocateHelp =
    "<name><img icon=search> Locate</name> button shows the selected folder in system explorer/finder.";
constexpr const char* kFileNameHelp =
    "<name>Filename</name> contains the current filename into which to save data. It is modified automatically "
    "when you select an existing file or you can modify it manually.";
constexpr const char* kFilterHelp =
    "<name>Filter</name> button changes the current filter, which modifies the set of files shown in the file list "
    "based on their extension.";

void BuildPanel(ZControl& window, const ZFileSelectionOptions& options)
{
    // Stands in when the window was opened without settings or with settings of another type; the
    // cast gives null in both cases.
    static const ZFileSelectionRequest plain;
    const auto* request = dynamic_cast<const ZFileSelectionRequest*>(options.settings);
    window.AddLayout<ZOverlayLayout>(true).Add(*new ZFileSelectionPanel(window, request != nullptr ? *request : plain));
}
}  // namespace

ZCaption ZFileSelectionPanel::ButtonCaption(const char* text)
{
    return ZCaption(ZString(text), ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
}

void ZFileSelectionPanel::Install()
{
    // Starts from the hooks already installed and changes one, so the others stay in force.
    ZStandardControlFactory::Hooks hooks = ZStandardControlFactory::GetHooks();
    hooks.buildFileSelectionPanel = &BuildPanel;
    ZStandardControlFactory::Install(hooks);
}

ZFileSelectionPanel* ZFileSelectionPanel::Of(ZControl& window)
{
    // Looking at direct children is enough, because BuildPanel makes the panel a child of the
    // window itself.
    for (ZControl* child : window.GetChildren())
        if (auto* panel = dynamic_cast<ZFileSelectionPanel*>(child))
            return panel;
    return nullptr;
}

ZFileSelectionPanel::ZFileSelectionPanel(ZControl& window, const ZFileSelectionRequest& request)
    : ZControl(&window, ZString(kPanelName)), window_(window), filters_(request.filters), saveMode_(request.saveMode)
{
    window.SetMinimumSize(600, 0);
    window.SetHelp(ZString(kWindowHelp));
    SetHelp(ZString(kWindowHelp));
    // The path row along the top.
    ZLayout& top = AddLayout<ZSideLayout>(ZSideLayout::kTop);
    top.Add(*new ZLabelControl(this, ZString("pathLabel"), ButtonCaption("Path")));
    pathEdit_ = new ZEdit(this, ZString("path"), ZString(), false);
    top.Add(*pathEdit_);
    pathEdit_->GetEnterEvent().Connect(this, &ZFileSelectionPanel::OnPathEntered);
    pathEdit_->SetHelp(ZString(kPathHelp));
    // In list-only mode the field is hidden and not left out, since UpdatePathField and
    // StoreWindowState use pathEdit_ without a check. The locate button is used nowhere else and
    // is simply not made.
    if ((request.selectorOptions & ZFileSelector::kListOnly) != 0)
        pathEdit_->SetVisible(false);
    else
    {
        auto* locate = new ZButton(this, ZString(), ZCaption::ZCaptionFromStdIcon(kIconSearch, 0));
        locate->SetMinimumSize(50, 0);
        locate->SetHelp(ZString(kLocateHelp));
        top.Add(*locate);
        locate->GetClickEvent().Connect(this, &ZFileSelectionPanel::OnLocateClicked);
    }
    // With several filters the selector starts on the first one alone.
    const ZFileTypeFilter* first = filters_;
    // With fewer than two groups the selector gets the request's own filter, which may be null,
    // and currentFilter_ stays empty.
    if (FilterCount() >= 2)
    {
        const ZFileTypeGroup& group = filters_->GetGroup(0);
        currentFilter_ = std::make_unique<ZFileTypeFilter>();
        // The extensions are joined back into the list form AddGroup takes, so "wav" and "aif"
        // become "wav;aif". The panel owns this filter, as the selector is only handed a plain
        // pointer.
        currentFilter_->AddGroup(group.GetName(), JoinStrings(group.GetExtensions(), ZString(";")));
        first = currentFilter_.get();
    }
    selector_ = new ZFileSelector(this, ZString("fileselector"), request.rootFolder, first, request.selectorOptions);
    selector_->GetTree().SetMinVisibleRows(16);
    selector_->GetFileList().SetMinVisibleRows(16);
    selector_->GetFolderChangedEvent().Connect(this, &ZFileSelectionPanel::OnFolderChanged);
    selector_->GetSelectionChangedEvent().Connect(this, &ZFileSelectionPanel::OnFileSelected);
    selector_->GetItemActivatedEvent().Connect(this, &ZFileSelectionPanel::OnItemActivated);
    // The window keeps the tree's folders and the list's row in "Selector", the options' states in "Custom".
    selector_->GetWindowStateOptions().saveSubControlState = true;
    selector_->GetTree().GetWindowStateOptions().enableSaveState = true;
    selector_->GetFileList().GetWindowStateOptions().enableSaveState = true;
    // The bottom rows, the first lowest: Ok and Cancel, the caller's options, the filter, the file name.
    ZLayout& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    ok_ = new ZButton(this, ZString("ok"), ButtonCaption("Ok"));
    ok_->SetMinimumSize(0, 24);
    ok_->RegisterAsWindowButton();
    // Ok gets a handler and no modal value here, because the choice must be checked before the
    // window may end. Cancel needs no check and ends it with 2.
    ok_->GetClickEvent().Connect(this, &ZFileSelectionPanel::OnOkClicked);
    cancel_ = new ZButton(this, ZString("cancel"), ButtonCaption("Cancel"));
    cancel_->SetMinimumSize(0, 24);
    cancel_->SetModalValue(2);
    buttons.Add(*ok_);
    buttons.Add(*cancel_);
    custom_ = new ZPanel(this, ZString("custom"), false);
    custom_->GetWindowStateOptions().saveSubControlState = true;
    AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*custom_);
    if (FilterCount() >= 2)
    {
        filterButton_ = new ZButton(this, ZString("filter"), ButtonCaption("Filter"));
        filterButton_->GetClickEvent().Connect(this, &ZFileSelectionPanel::OnFilterClicked);
        filterButton_->SetHelp(ZString(kFilterHelp));
        AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*filterButton_);
        // Needs both the selector and the filter button: it sets the filter of the current index
        // and writes the button's first caption.
        ApplyFilter();
    }
    // The name field exists in save mode only, so each method that uses fileNameEdit_ tests
    // saveMode_ first.
    if (saveMode_)
    {
        ZLayout& row = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
        row.Add(*new ZLabelControl(this, ZString("filenamelabel"), ButtonCaption("Filename")));
        fileNameEdit_ = new ZEdit(this, ZString("filename"), ZString(), false);
        fileNameEdit_->SetHelp(ZString(kFileNameHelp));
        row.Add(*fileNameEdit_);
    }
    // Added after the rows at the top and bottom, so the selector takes the space they leave.
    AddLayout<ZOverlayLayout>(true).Add(*selector_);
    UpdatePathField();
}

// Defined here, where the types held by the unique_ptr members are complete and can be deleted.
ZFileSelectionPanel::~ZFileSelectionPanel() = default;

ZString ZFileSelectionPanel::GetSingleExtension() const
{
    if (FilterCount() == 0)
        return ZString();
    const ZStringArray& extensions = filters_->GetGroup(filterIndex_).GetExtensions();
    // A group with just "wav" gives "wav". A group with "wav" and "aif" gives an empty string, as
    // neither could be picked to complete a typed name.
    return extensions.GetCount() == 1 ? extensions[0] : ZString();
}

ZString ZFileSelectionPanel::FormatFilterLabel(int32_t index) const
{
    if (index < 0 || index >= FilterCount())
        return ZString();
    const ZFileTypeGroup& group = filters_->GetGroup(index);
    const ZString extensions = JoinStrings(group.GetExtensions(), ZString(";"));
    // A group "Audio" with "wav" and "aif" reads "Audio (wav;aif)"; a group without extensions
    // shows its name alone.
    return extensions.IsEmpty() ? group.GetName() : group.GetName() + ZString(" (") + extensions + ZString(")");
}

void ZFileSelectionPanel::SetFilterIndex(int32_t index)
{
    // This test keeps filterIndex_ a valid group index, on which ApplyFilter and
    // GetSingleExtension rely without checking. With fewer than two groups there is nothing to
    // switch.
    if (index < 0 || index >= FilterCount() || FilterCount() < 2)
        return;
    filterIndex_ = index;
    ApplyFilter();
}

void ZFileSelectionPanel::ApplyFilter()
{
    const ZFileTypeGroup& group = filters_->GetGroup(filterIndex_);
    auto filter = std::make_unique<ZFileTypeFilter>();
    filter->AddGroup(group.GetName(), JoinStrings(group.GetExtensions(), ZString(";")));
    // The selector gets the new filter before currentFilter_ is replaced. The other way round, the
    // old filter would be deleted while the selector still pointed to it.
    selector_->SetFilter(filter.get());
    currentFilter_ = std::move(filter);
    if (filterButton_ != nullptr)
    {
        filterButton_->SetVisible(true);
        filterButton_->SetCaption(ZCaption(FormatFilterLabel(filterIndex_),
                                           ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine));
    }
}

void ZFileSelectionPanel::ShowFilterMenu()
{
    if (FilterCount() < 2)
        return;
    // Kept in a member because the menu is shown asynchronously and the choice arrives later in
    // OnFilterChosen; a local menu would be gone by then. Opening the menu again replaces the
    // previous one.
    filterMenu_ = std::make_unique<ZPopupMenu>(this, ZString("FilterMenu"));
    // Each item carries its group index, which OnFilterChosen reads back from the payload.
    for (int32_t i = 0; i < FilterCount(); ++i)
        filterMenu_->AddItem(FormatFilterLabel(i), ZString(), -1, uint64_t(i));
    filterMenu_->GetChoiceEvent().Connect(this, &ZFileSelectionPanel::OnFilterChosen);
    filterMenu_->MeasureRows();
    filterMenu_->ShowModalAsync();
}

void ZFileSelectionPanel::OnFilterChosen(ZEvent40::PayloadType* payload)
{
    // The word is unsigned, so it is cast before the comparison; otherwise a negative value could
    // not be told apart and the test would always hold.
    if (payload != nullptr && int64_t(payload->words[1]) >= 0)
        SetFilterIndex(int32_t(payload->words[1]));
}

void ZFileSelectionPanel::UpdatePathField()
{
    // No selection, or the root node itself, shows as an empty field. Under a root "/lib" the
    // folder "/lib/drums" shows as "drums"; without a root, or right below a node with an empty
    // path, the full path is shown.
    const ZDirectoryNode* node = selector_->GetTree().GetSelected();
    const ZString text =
        node != nullptr && node->GetParent() != nullptr
            ? (node->GetParent()->GetPath().IsEmpty() || selector_->HasNoRootPath() ? node->GetPath()
                                                                                    : node->GetRelativePath())
            : ZString();
    if (pathEdit_->GetText() != text)
        pathEdit_->SetText(text);
}

void ZFileSelectionPanel::NavigateTo(const ZString& path)
{
    const ZString root = selector_->GetTree().GetNodePath(nullptr);
    // The path is relative to the tree's root if it has one, and absolute otherwise. The joined
    // form serves the existence test.
    const ZString candidate = root.IsEmpty() ? path : CombinePath(root, path);
    // An empty path or a folder that does not exist leaves the tree and the typed text as they
    // are.
    if (candidate.IsEmpty() || !DirectoryExistsOnVolume(candidate))
        return;
    // Under a root the selector gets the relative path, not the joined one.
    if (root.IsEmpty())
        selector_->SelectAbsolutePath(candidate);
    else
        selector_->SelectPath(path, ZString());
    // Rewrites the field from the node now selected, so the typed spelling gives way to the
    // tree's.
    UpdatePathField();
}

void ZFileSelectionPanel::OnPathEntered(ZEvent24::PayloadType*)
{
    // Without a root any existing folder; under a root, a folder below it (typed relative to it or in full).
    const ZString typed = pathEdit_->GetText();
    const ZString root = selector_->GetTree().GetNodePath(nullptr);
    if (root.IsEmpty())
    {
        NavigateTo(MakeAbsolutePath(typed));
        return;
    }
    const ZString absolute = MakeAbsolutePath(typed);
    const ZString relative = ZFile::GetRelativePath(absolute, root);
    // With root "/lib", typing "/lib/drums" in full gives "drums", which differs from the input,
    // is not empty and does not start with a dot, so it is used. Otherwise the typed text itself
    // is tried as a path below the root, and NavigateTo drops it if no such folder exists.
    const bool below = absolute != relative && relative.Length() > 0 && relative[0] != u'.';
    NavigateTo(below ? relative : typed);
}

void ZFileSelectionPanel::OnLocateClicked(ZEvent32::PayloadType*)
{
    const ZString folder = GetFolder();
    if (!folder.IsEmpty())
        ZFile::ExecuteWWW(folder);
}

ZString ZFileSelectionPanel::GetFolder() const { return selector_->GetTree().GetSelectedPath(); }

ZString ZFileSelectionPanel::GetSelectedPath() const
{
    // The result is a file name without its folder, in both modes; callers join it to GetFolder.
    // When loading, it is the list's selected file.
    if (!saveMode_)
        return selector_->GetFileList().GetSelectedFileName();
    ZString name = fileNameEdit_->GetText();
    // With "wav" as the only extension, "kick" becomes "kick.wav", "kick.WAV" stays as typed and
    // "kick.old" becomes "kick.old.wav". An empty name stays empty, so Confirm can still refuse
    // it.
    const ZString extension = GetSingleExtension();
    // A name typed with the filter's extension keeps it once.
    if (!name.IsEmpty() && !extension.IsEmpty() && !ZFile::GetExtension(name).EqualsNoCase(extension))
        name += ZString(".") + extension;
    return name;
}

void ZFileSelectionPanel::UpdateFileNameFromSelection()
{
    if (!saveMode_)
        return;
    ZString name = selector_->GetFileList().GetSelectedFileName();
    // The extension is hidden in the field because GetSelectedPath adds it again.
    name = WithoutSingleExtension(name);
    fileNameEdit_->SetText(name);
    // The whole name is selected, so typing replaces it.
    fileNameEdit_->SetSelection(0, name.Length());
}

ZString ZFileSelectionPanel::WithoutSingleExtension(const ZString& name) const
{
    const ZString extension = GetSingleExtension();
    // With several extensions in the group the name keeps its own, as GetSelectedPath could not
    // restore it.
    if (!extension.IsEmpty() && ZFile::GetExtension(name).EqualsNoCase(extension))
        return GetFileTitle(name);
    return name;
}

void ZFileSelectionPanel::SetFileName(const ZString& name, bool restoring)
{
    ZFileListBox& list = selector_->GetFileList();
    const int32_t index = list.FindFile(name);
    // A name without a row leaves the list's selection alone. Save mode goes on to show it all the
    // same, since the file to be written need not exist yet.
    if (index >= 0)
        list.SelectIndex(index, false);
    restoreSelector_ = !restoring;
    if (!saveMode_)
        return;
    const ZString shown = WithoutSingleExtension(name);
    fileNameEdit_->SetText(shown);
    fileNameEdit_->SetSelection(0, shown.Length());
}

bool ZFileSelectionPanel::StoreWindowState(ZXMLNode& node)
{
    selector_->StoreWindowState(node.SubItem(ZString("Selector")));
    custom_->StoreWindowState(node.SubItem(ZString("Custom")));
    // Stored only when there is a choice of filters, the same condition under which it is read
    // back.
    if (FilterCount() >= 2)
        node.SetAttribute(ZXMLKey("filterindex"), ZVariant(filterIndex_));
    // The root is part of the state only for a selector without a fixed one.
    if (selector_->HasNoRootPath())
        node.SetAttribute(ZXMLKey("RootPath"), ZVariant(selector_->GetTree().GetNodePath(nullptr)));
    // The text as the field shows it, relative under a root, which is the form NavigateTo expects
    // on loading.
    node.SetAttribute(ZXMLKey("Path"), ZVariant(pathEdit_->GetText()));
    node.SetAttribute(ZXMLKey("FileName"), ZVariant(GetSelectedPath()));
    return true;
}

void ZFileSelectionPanel::LoadWindowState(ZXMLNode& node)
{
    // Tells a missing attribute from an empty one: a missing "FileName" leaves the name alone,
    // while an empty one is still applied.
    const auto attribute = [&node](const char* name) -> std::optional<ZString>
    {
        const ZXMLKey key{ZString(name)};
        if (!node.HasAttribute(key))
            return std::nullopt;
        return node.GetAttributeText(key, ZString());
    };
    if (restoreSelector_)
        if (ZXMLNode* selector = node.FindSubItem(ZString("Selector")))
            selector_->LoadWindowState(*selector);
    if (ZXMLNode* custom = node.FindSubItem(ZString("Custom")))
        custom_->LoadWindowState(*custom);
    // The filter is restored before any name is looked up, because it decides which files the list
    // holds and which extension GetSelectedPath adds.
    if (const auto index = attribute("filterindex"); index && FilterCount() >= 2)
    {
        // An optional '-' and the digits up to the first other character; a damaged index selects nothing.
        const std::string text = index->ToUTF8String();
        size_t at = text.empty() || text[0] != '-' ? 0 : 1;
        int64_t value = 0;
        // The bound on value stops the loop long before it could overflow. With 3 filters, "99999"
        // stops at 9, which the range test below refuses; "2x" gives 2.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= FilterCount(); ++at)
            value = value * 10 + (text[at] - '0');
        if (!text.empty() && text[0] == '-')
            value = -value;
        if (value >= 0 && value < FilterCount())
            SetFilterIndex(int32_t(value));
    }
    // Marks the row of the name already in the field, if the current folder has such a file.
    if (saveMode_)
        if (const int32_t found = selector_->GetFileList().FindFile(GetSelectedPath()); found >= 0)
            selector_->GetFileList().SelectIndex(found, false);
    if (restorePath_)
    {
        // The root must be set before the path, since NavigateTo resolves and checks the path
        // against the current root.
        if (const auto root = attribute("RootPath"); root && selector_->HasNoRootPath())
            selector_->SetRootPath(*root, false);
        if (const auto path = attribute("Path"))
            NavigateTo(*path);
    }
    // Comes last, because the file is looked up in the folder reached just above. SetFileName
    // clears restoreSelector_ here, so a further load skips both the selector and the name.
    if (restoreSelector_)
        if (const auto name = attribute("FileName"))
            SetFileName(*name, true);
}

void ZFileSelectionPanel::Confirm()
{
    const ZString name = GetSelectedPath();
    const ZString full = name.IsEmpty() ? ZString() : CombinePath(GetFolder(), name);
    // Saving accepts a name that does not exist yet, loading needs an existing file, and a name
    // that belongs to a folder is refused in both modes.
    if (!full.IsEmpty() && (saveMode_ || FileExists(full)) && !DirectoryExists(full))
    {
        // Sent before the overwrite question, so listeners hear of the choice even if the user
        // then declines and the window stays open.
        window_.ExecuteOnChange();
        ConfirmOverwrite(1);
        return;
    }
    // An empty name, a missing file and a folder all end here, with the window still open for
    // another try.
    ZFilePrompts::ShowInformation(*this, ZString("You have to select a file."));
}

void ZFileSelectionPanel::ConfirmOverwrite(int32_t result)
{
    // Only a confirming 1 in save mode can lead to the question; any other result ends the window
    // at once.
    if (result == 1 && saveMode_ && askOverwrite_)
    {
        const ZString full = CombinePath(GetFolder(), GetSelectedPath());
        if (FileExists(full))
        {
            // The question is given twice, as markup and as plain text. The path is escaped in the
            // markup only: the "&" in "a&b.wav" would otherwise be read as the start of an entity,
            // while the plain text would show the escape itself.
            const ZCaption question =
                selector_->GetFileList().IsMultiSelect()
                    ? ZCaption(ZString("Are you sure you want to rewrite selected files?"), ZTextFlags::None)
                    : ZFilePrompts::MakeQuestion(
                          ZFilePrompts::Format(
                              "Are you sure you want to rewrite the file?<p><p singleline=1><cred>{0}</cred>",
                              EscapeXMLText(full)),
                          ZFilePrompts::Format("Are you sure you want to rewrite the file?\n\n{0}", full));
            // Declining keeps the window open with the name unchanged, so the user can type
            // another.
            if (!ZFilePrompts::AskQuestion(*this, question, false))
                return;
        }
    }
    window_.EndModal(result);
}

void ZFileSelectionPanel::ActivateSelected()
{
    const ZFileListBox& list = selector_->GetFileList();
    const ZFileListRow* row = list.GetFileItem(list.GetCurrent());
    // Without a current row there is nothing to activate.
    if (row == nullptr)
        return;
    // Activating a folder row moves into that folder and leaves the window open.
    if (row->isFolder)
    {
        const ZDirectoryNode* node = selector_->GetTree().GetSelected();
        // NavigateTo wants a path from the root, but the row has only its own name. With "drums"
        // selected in the tree, the row "kicks" becomes "drums" joined with "kicks"; at the root
        // the row's name is enough.
        const ZString base = node != nullptr ? node->GetRelativePath() : ZString();
        NavigateTo(base.IsEmpty() ? row->name : CombinePath(base, row->name));
        return;
    }
    // Must come before ConfirmOverwrite, which in save mode takes the name from the field and not
    // from the list.
    UpdateFileNameFromSelection();
    window_.QueueChange();
    // Queued before the window may end, and also when keepOpenOnActivate_ holds it open, so
    // listeners learn of the activation either way.
    fileActivated_.QueuePayload(ZEvent24::PayloadType{nullptr, this, {0}});
    if (!keepOpenOnActivate_)
        ConfirmOverwrite(1);
}
