// The directory tree's button bar and its folder operations: create, rename and delete the current folder, the
// quick root buttons and the drives menu (the favourites are ZFavouritePaths').
#include "library/core/ZException.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/files/ZFavouritePaths.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/menus/ZPopupMenu.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLEntityTable.h"

namespace
{
// Standard icons of the style.
constexpr int32_t kIconDrive = 44;
constexpr int32_t kIconHeart = 109;

// The quick root buttons: label and system folder (-1: the whole system).
struct RootButton
{
    // Doubles as the control name that CreateButtons gives the button.
    const char* label;
    int32_t folder;
};
// CreateButtons walks these rows in order, so a row's position is also its index in
// specialFolderPaths_ and rootButtons_ and the number ShowRootFolder takes. A row inserted in the
// middle shifts every index after it.
constexpr RootButton kRootButtons[] = {{"Root", -1},
                                       {"Home", kFolderProfile},
                                       {"Desktop", kFolderDesktop},
                                       {"Documents", kFolderDocuments},
                                       {"Downloads", kFolderDownloads}};

ZCaption ButtonCaption(const char* text)
{
    return ZCaption(ZString(text), ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
}

// Works on its own copy, so the caller's string keeps its spaces until the result is assigned
// back.
ZString Trimmed(ZString text)
{
    text.TrimLeft();
    text.TrimRight();
    return text;
}
}  // namespace

// The three folder buttons are made on each call. The left bar with root buttons, drives and
// favourites follows only when GetNodePath(nullptr) is empty.
void ZDirectoryTree::CreateButtons()
{
    ZLayout& bottom = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    // Hands the new button back so that each use can connect its own click handler in the same
    // statement.
    const auto add = [this](ZLayout& layout, const char* name, ZCaption caption)
    {
        auto* button = new ZButton(this, ZString(name), caption);
        button->SetTabStop(false);
        layout.Add(*button);
        return button;
    };
    add(bottom, "create", ButtonCaption("Create"))->GetClickEvent().Connect(this, &ZDirectoryTree::OnCreateClicked);
    add(bottom, "rename", ButtonCaption("Rename"))->GetClickEvent().Connect(this, &ZDirectoryTree::OnRenameClicked);
    add(bottom, "delete", ButtonCaption("Delete"))->GetClickEvent().Connect(this, &ZDirectoryTree::OnDeleteClicked);
    if (!GetNodePath(nullptr).IsEmpty())
        return;
    ZLayout& left = AddLayout<ZSideLayout>(ZSideLayout::kLeft);
    // Both lists are emptied together and then get one entry per row, because OnRootButtonClicked
    // finds an index in one and ShowRootFolder applies it to the other.
    specialFolderPaths_.Clear();
    rootButtons_.clear();
    for (const RootButton& row : kRootButtons)
    {
        specialFolderPaths_.Add(row.folder < 0 ? ZString() : GetSystemFolder(row.folder));
        ZButton* button = add(left, row.label, ButtonCaption(row.label));
        button->GetClickEvent().Connect(this, &ZDirectoryTree::OnRootButtonClicked);
        rootButtons_.push_back(button);
    }
    add(left, "Drives", ZCaption::ZCaptionFromTextAndIcon(ZString("Drives"), kIconDrive, ZIconPosition::Above))
        ->GetClickEvent()
        .Connect(this, &ZDirectoryTree::OnDrivesClicked);
    add(left, "Favourites", ZCaption::ZCaptionFromTextAndIcon(ZString("Favourites"), kIconHeart, ZIconPosition::Above))
        ->GetClickEvent()
        .Connect(this, &ZDirectoryTree::OnFavouritesClicked);
}

void ZDirectoryTree::OnRootButtonClicked(ZEvent32::PayloadType* payload)
{
    // The null test sits in the loop condition, so an event without payload does nothing. The
    // sender's place gives the index: "Desktop" is the third button, index 2, and opens
    // specialFolderPaths_[2].
    for (size_t i = 0; payload != nullptr && i < rootButtons_.size(); ++i)
        if (rootButtons_[i] == payload->sender)
            ShowRootFolder(int32_t(i));
}

void ZDirectoryTree::ShowRootFolder(int32_t index)
{
    // While the path list is empty, every index fails this test and the root stays as it is.
    if (index >= 0 && index < specialFolderPaths_.GetCount())
        SetRootPath(specialFolderPaths_[index], true, true);
}

void ZDirectoryTree::CreateFolder()
{
    ZDirectoryNode* parent = GetSelected() != nullptr ? GetSelected() : GetRoot();
    // The whole-system root holds drives, not folders: a folder is made inside one.
    if (parent == nullptr || parent->GetPath().IsEmpty())
        return;
    ZString text;
    if (!ZFilePrompts::EditText(*this, ZString("Enter new directory name"), text))
        return;
    text = Trimmed(text);
    // A name of nothing but blanks trims to empty; the path is then the parent's own, and the
    // parent is what gets selected below.
    const ZString path = text.IsEmpty() ? parent->GetPath() : CombinePath(parent->GetPath(), text);
    try
    {
        // A failure is shown but does not end the method: the parent is still read again, so the
        // tree follows what is really on disk.
        CreateDirectoryPath(path);
    }
    catch (const ZException& error)
    {
        ZFilePrompts::ShowError(*this, error.GetMessage());
    }
    // Read the parent again; the new folder (or the deepest part that exists) becomes current.
    CloseNode(*parent);
    parent->SetOpen(true);
    SelectPath(path, true);
    Refresh();
}

void ZDirectoryTree::RenameFolder()
{
    ZDirectoryNode* node = GetSelected();
    if (node == nullptr || node->GetParent() == nullptr || node->GetParent()->GetPath().IsEmpty())
        return;
    // The prompt starts from the present name and edits this copy; the node changes only after the
    // rename on disk.
    ZString text = node->name;
    if (!ZFilePrompts::EditText(*this, ZFilePrompts::Format("Rename directory \"{0}\" to", node->name), text))
        return;
    text = Trimmed(text);
    const ZString oldPath = node->GetPath();
    try
    {
        // The disk comes first: if Rename throws, SetName is skipped and the node keeps its old
        // name. Renaming C:\Data\Old to New combines the directory part C:\Data with New.
        ZFile::Rename(oldPath, CombinePath(GetDirectoryPart(oldPath), text));
        node->SetName(text);
    }
    catch (const ZException& error)
    {
        ZFilePrompts::ShowError(*this, error.GetMessage());
    }
    Refresh();
    PostSelectionChange();
}

// Asks, deletes on disk, then drops the node; a refusal or an error leaves the tree untouched.
void ZDirectoryTree::DeleteFolder()
{
    ZDirectoryNode* node = GetSelected();
    // Never the root, nor a drive or standard folder of the whole system.
    if (node == nullptr || node->GetParent() == nullptr || node->GetParent()->GetPath().IsEmpty())
        return;
    // The question exists in two forms, with markup and as plain text. Only the markup form
    // escapes the name, as a folder called R&D would otherwise break the markup.
    const ZCaption question = ZFilePrompts::MakeQuestion(
        ZFilePrompts::Format(
            "Are you sure you want to delete directory<p><p singleline=1><cred>{0}</cred><p><p>and all "
            "subdirectories?",
            EscapeXMLText(node->name)),
        ZFilePrompts::Format("Are you sure you want to delete directory\n\n{0}\n\nand all subdirectories?",
                             node->name));
    if (!ZFilePrompts::AskQuestion(*this, question, false))
        return;
    try
    {
        ZFile::DeleteTree(node->GetPath());
    }
    catch (const ZException& error)
    {
        ZFilePrompts::ShowError(*this, error.GetMessage());
        return;
    }
    RemoveNode(*node, false);
    Refresh();
    PostSelectionChange();
}

void ZDirectoryTree::ShowDrivesMenu()
{
    // The paths stay in a member because the choice arrives later, in OnDriveMenuChosen, when this
    // method has long returned.
    menuPaths_.Clear();
    ZFile::GetDrives(menuPaths_);
    if (menuPaths_.GetCount() == 0)
        return;
    auto menu = std::make_unique<ZPopupMenu>(this, ZString());
    // Each item's number is its index in menuPaths_; it comes back as words[1] of the choice
    // payload.
    for (int32_t i = 0; i < menuPaths_.GetCount(); ++i)
        menu->AddItem(menuPaths_[i], ZString(), kIconDrive, uint64_t(i));
    // Connected before the move, since the local pointer is empty once OpenMenu has taken the
    // menu.
    menu->GetChoiceEvent().Connect(this, &ZDirectoryTree::OnDriveMenuChosen);
    OpenMenu(std::move(menu));
}

void ZDirectoryTree::OnDriveMenuChosen(ZEvent40::PayloadType* payload)
{
    if (payload != nullptr)
        OnDriveChosen(int64_t(payload->words[1]));
}

void ZDirectoryTree::OnDriveChosen(int64_t value)
{
    // The range is tested in 64 bits before the cast: 4294967296 would narrow to 0 and pass for
    // the first drive.
    if (value >= 0 && value < menuPaths_.GetCount())
        SetRootPath(menuPaths_[int32_t(value)], true, true);
}

void ZDirectoryTree::OnFavouritesClicked(ZEvent32::PayloadType*) { ZFavouritePaths::ShowMenu(*this); }

// Takes over the menu, which must not be null, and routes its choice to OnFavouriteMenuChosen.
void ZDirectoryTree::OpenFavouritesMenu(std::unique_ptr<ZPopupMenu> menu)
{
    menu->GetChoiceEvent().Connect(this, &ZDirectoryTree::OnFavouriteMenuChosen);
    OpenMenu(std::move(menu));
}

void ZDirectoryTree::OnFavouriteMenuChosen(ZEvent40::PayloadType* payload)
{
    // The chosen number is passed on as it is, with no range test here; its meaning belongs to
    // ZFavouritePaths.
    if (payload != nullptr)
        ZFavouritePaths::Update(*this, int64_t(payload->words[1]));
}
