/*
 * Runs the modal prompts that yield a path and turns the choice into a full path, a loaded sample
 * buffer or the text of a folder field. The file prompts each fill a ZFileSelectionRequest and go
 * through RunFileSelection, which finds the panel inside the window and joins its folder and file
 * name after the run. An empty string stands for "nothing chosen" along that path. Folders are
 * chosen in ZSelectPathDialog instead, which ZPathEdit opens on its current text and whose answer
 * it writes back relative to its root folder.
 */
#include "library/gui/presets/files/ZFileDialogs.h"

#include "library/core/ZException.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/files/ZFilePrompts.h"
#include "library/gui/controls/lists/ZDirectoryTree.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/presets/files/ZFileSelectionPanel.h"
#include "library/gui/runtime/ZFileSelectionWindow.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/audiofile/ZAudioFileLoader.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZStaticFileFilters.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <functional>

namespace
{
// Painted as the editor's other windows are: over the skinned editor, which paints without a style, a window system
// leaves them blank.
void PaintOverOwner(ZControl& window, ZControl& owner)
{
    PaintWindowWith(window, ZCustomEditorWindow::StyleForWindowsOver(owner.GetWindow()));
}

// Runs a file selection window for one prompt; the chosen full path, empty when cancelled.
ZString RunFileSelection(ZControl& owner, const ZString& purpose, const ZString& title,
                         const ZFileSelectionRequest& request, const std::function<void(ZControl&)>& addOptions = {})
{
    // Without any root no window can be made, and the caller sees the same empty answer as for a
    // cancel.
    ZWindows* root = owner.GetRoot() != nullptr ? owner.GetRoot() : ZWindows::Get();
    if (root == nullptr)
        return ZString();
    // The request travels as the options' settings pointer, and the panel's builder casts it back
    // and only reads it, so the const_cast changes nothing. The request and its filters must live
    // until the run ends, which holds as the window is a local of this call.
    ZFileSelectionWindow window(
        *root, &owner, purpose, title,
        ZFileSelectionOptions{0, ZString(), const_cast<ZFileSelectionRequest*>(&request), false});
    PaintOverOwner(window, owner);
    ZFileSelectionPanel* panel = ZFileSelectionPanel::Of(window);
    // No panel in the window means there is nothing to choose with, so the run is skipped and the
    // answer is empty.
    if (panel == nullptr)
        return ZString();
    if (addOptions)
        addOptions(panel->GetCustomPanel());
    // The panel ends the window with 1 once the choice is confirmed, and its Cancel button with 2.
    if (window.ExecuteModal() != 1)
        return ZString();
    // Read while the window still exists: the panel is its child and goes with it at the end of
    // this function.
    const ZString name = panel->GetSelectedPath();
    return name.IsEmpty() ? ZString() : CombinePath(panel->GetFolder(), name);
}
}  // namespace

ZString ShowFileSelection(ZControl& owner, const ZString& purpose, const ZString& title, bool save,
                          const ZFileTypeFilter* filters, const std::function<void(ZControl&)>& addOptions)
{
    ZFileSelectionRequest request;
    request.saveMode = save;
    request.filters = filters;
    return RunFileSelection(owner, purpose, title, request, addOptions);
}

ZString ShowNativeFileDialog(ZControl& owner, bool save, const ZString& title, const ZFileTypeFilter* filters)
{
    ZFileSelectionRequest request;
    request.saveMode = save;
    request.filters = filters;
    return RunFileSelection(owner, ZString(save ? "SystemSave" : "SystemLoad"), title, request);
}

bool ShowLoadAudioFileDialog(ZControl& owner, ZSampleBuffer& buffer, const ZString& title, const ZString& purpose,
                             ZString* chosenPath, const ZString& rootFolder)
{
    ZFileSelectionRequest request;
    request.filters = &ZStaticFileFilters::Audio();
    request.rootFolder = rootFolder;
    const ZString path = RunFileSelection(owner, purpose.IsEmpty() ? ZString("LoadAudio") : purpose,
                                          title.IsEmpty() ? ZString("Load audio file") : title, request);
    if (path.IsEmpty())
        return false;
    if (chosenPath != nullptr)
        *chosenPath = path;
    // Only a ZException becomes an error box and a false answer; an exception of another type
    // passes on to the caller.
    try
    {
        LoadAudioFile(buffer, path);
        // Named after the load, so a load that throws does not give the buffer the path of a file
        // it does not hold.
        buffer.SetName(path);
        return true;
    }
    catch (const ZException&)
    {
        ZFilePrompts::ShowError(owner, ZFilePrompts::Format("Error loading file \"{0}\".", path));
        return false;
    }
}

ZSelectPathDialog::ZSelectPathDialog(ZControl& owner, const ZString& purpose, const ZString& title,
                                     const ZString& rootFolder, bool withButtons)
    : ZControl(nullptr, ZString("Directory_") + purpose)
{
    SetRoot(owner.GetRoot() != nullptr ? owner.GetRoot() : ZWindows::Get());
    ZNativeWindowOptions options;
    options.title = title;
    MakeWindow(owner.GetWindow(), title, ZPoint{0, 0}, 1, 1, options);
    PaintOverOwner(*this, owner);
    tree_ = new ZDirectoryTree(this, ZString("tree"), rootFolder, false, true);
    tree_->SetMinimumSize(300, 300);
    tree_->CreateButtons();
    // Without these two, nothing in this class sets a modal value to end the run with.
    if (withButtons)
    {
        ZLayout& buttons = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
        auto* ok = new ZButton(this, ZString("ok"), ZFileSelectionPanel::ButtonCaption("Ok"));
        ok->SetModalValue(1);
        ok->RegisterAsWindowButton();
        auto* cancel = new ZButton(this, ZString("cancel"), ZFileSelectionPanel::ButtonCaption("Cancel"));
        cancel->SetModalValue(2);
        buttons.Add(*ok);
        buttons.Add(*cancel);
    }
    // Starts empty for the caller to fill through GetCustomPanel. Its row is added after the
    // buttons' row and so stands above it.
    custom_ = new ZPanel(this, ZString("custom"), false);
    AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*custom_);
    AddLayout<ZOverlayLayout>(true).Add(*tree_);
}

ZString ZSelectPathDialog::GetFolder() const { return tree_->GetSelectedPath(); }

bool ZSelectPathDialog::StoreWindowState(ZXMLNode& node)
{
    ZControl::StoreWindowState(node);
    // A null node stands for the tree's root.
    node.SetAttribute(ZXMLKey("Root"), ZVariant(tree_->GetNodePath(nullptr)));
    node.SetAttribute(ZXMLKey("Path"), ZVariant(GetFolder()));
    return true;
}

void ZSelectPathDialog::LoadWindowState(ZXMLNode& node)
{
    ZControl::LoadWindowState(node);
    ZWindowStateOptions& state = tree_->GetWindowStateOptions();
    // The tree's enableSaveState serves as permission to restore. ShowSelectPathDialog clears it
    // after choosing a folder itself, so that a stored one cannot replace it.
    if (!state.enableSaveState)
        return;
    // The root goes in before the path, because the path is then selected in the tree that this
    // root defines.
    if (const ZVariant* root = node.FindAttribute(ZXMLKey("Root")))
        tree_->SetRootPath(root->ToString(), false, true);
    if (const ZVariant* path = node.FindAttribute(ZXMLKey("Path")))
    {
        tree_->SelectPath(path->ToString(), false);
        // One restored path uses up the permission, so a later load leaves the selection alone. A
        // node without "Path" keeps it.
        state.enableSaveState = false;
    }
}

ZPathEdit::ZPathEdit(ZControl* parent, const ZString& name, const ZString& rootFolder)
    : ZControl(parent, name), rootFolder_(rootFolder)
{
    auto* select =
        new ZButton(this, ZString("select"), ZCaption::ZCaptionFromStdIcon(ZFileSelectionPanel::kIconSearch, 0));
    select->SetUsesParentHelp(true);
    select->SetMinimumSize(50, 0);
    select->GetClickEvent().Connect(this, &ZPathEdit::OnSelectClicked);
    AddLayout<ZSideLayout>(ZSideLayout::kRight).Add(*select);
    edit_ = new ZEdit(this, ZString("path"), ZString(), false);
    edit_->SetUsesParentHelp(true);
    edit_->GetChangeEvent().Connect(this, &ZPathEdit::OnEditChanged);
    AddLayout<ZOverlayLayout>(true).Add(*edit_);
}

int32_t ZPathEdit::ShowSelectPathDialog()
{
    // The field's name serves as the purpose, so a field "samples" opens a window named
    // "Directory_samples".
    ZSelectPathDialog dialog(*this, GetName(), ZString("Select path"), rootFolder_, true);
    ZWindowStateOptions& state = dialog.GetTree().GetWindowStateOptions();
    state.enableSaveState = false;
    const ZString text = edit_->GetText();
    // With root "/lib" and text "drums" the two are joined; with root "/lib" and no text the root
    // itself is selected; without a root the text is taken as a full path, or nothing if it is
    // empty too.
    dialog.GetTree().SelectPath(rootFolder_.IsEmpty() || text.IsEmpty() ? (text.IsEmpty() ? rootFolder_ : text)
                                                                        : CombinePath(rootFolder_, text),
                                false);
    // Cleared again after the selection, so that it is off when the run starts, whatever
    // SelectPath did to it.
    state.enableSaveState = false;
    const int32_t result = dialog.ExecuteModal();
    if (result == 1)
    {
        const ZString folder = dialog.GetFolder();
        // The reverse of the mapping above: under root "/lib", choosing "/lib/drums" stores
        // "drums" and choosing "/lib" stores an empty text, which opens at the root again next
        // time. Without a root the full path is stored.
        edit_->SetText(rootFolder_.IsEmpty()   ? folder
                       : folder == rootFolder_ ? ZString()
                                               : ZFile::GetRelativePath(folder, rootFolder_));
        QueueChange();
    }
    return result;
}
