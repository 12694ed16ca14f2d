/*
 * Builds and runs the window in which the presets of a ZPresetManager's document are browsed,
 * edited and loaded. The tree chooses a folder, and RefreshPresetList rebuilds the rows, folder
 * counts and button states from it. Buttons and caption items call the window's operations through
 * small action objects, and edits of presets and folders run inside Guard, which reports a
 * ZException and reloads the document. Tree nodes and rows hold plain pointers into that document,
 * so both must be renewed when it is reloaded. ShowPresetsWindow gives the window to the manager
 * and ties its life to the opener.
 */
#include "library/gui/presets/ZPresetsWindow.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/edits/ZEdit.h"
#include "library/gui/controls/statics/ZGridControl.h"
#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/presets/ZPresetListBox.h"
#include "library/gui/presets/ZPresetTree.h"
#include "library/gui/presets/dialogs/ZEditorDialog.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/runtime/ZButtonItem.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZPresetPreview.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/io/xml/ZSearchFilter.h"
#include "library/io/xml/ZVariant.h"
#include "library/params/parameters/ZPresetable.h"
#include "library/params/presets/ZPresetDocument.h"
#include "library/params/presets/ZPresetListContent.h"
#include "library/params/presets/ZPresetManager.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Standard icons of the style.
constexpr int32_t kPresetsIconPrevious = 9;
constexpr int32_t kPresetsIconNext = 8;
constexpr int32_t kPresetsIconHeart = 109;
constexpr int32_t kPresetsIconRandom = 112;
constexpr int32_t kPresetsIconAdd = 12;
constexpr int32_t kPresetsIconPencil = 48;
constexpr ZTextFlags kPresetsButtonText = ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

ZCaption PresetsButtonText(const char* text) { return ZCaption(ZString(text), kPresetsButtonText); }

ZCaption PresetsRichCaption(const ZString& markup)
{
    ZCaption caption;
    caption.Edit().SetRichTextFromMarkup(markup);
    return caption;
}

// The manager keeps its window through this part: deleting the part deletes the window.
class ZPresetsWindowPart final : public ZPresetManagerPart
{
public:
    explicit ZPresetsWindowPart(ZPresetsWindow* window) : window_(window) {}
    ~ZPresetsWindowPart() override { delete window_; }
    ZPresetsWindow* Get() const { return window_; }

private:
    ZPresetsWindow* window_;
};

// A button's or item's click calling one of the window's operations.
class ZWindowAction final : public ZWatchList
{
public:
    ZWindowAction(ZPresetsWindow& window, void (ZPresetsWindow::*handler)()) : window_(window), handler_(handler) {}
    // The payload is ignored because the operations take no arguments. The window reference stays
    // valid since the window itself keeps the actions, in actions_.
    void OnClicked(ZEvent32::PayloadType*) { (window_.*handler_)(); }

private:
    ZPresetsWindow& window_;
    void (ZPresetsWindow::*handler_)();
};

// Counts folders at every depth, also below elements that are not folders themselves; the starting
// element is not counted. A root with folder A that holds folder B gives 2.
int32_t CountPresetFolders(const ZXMLNode& element)
{
    int32_t count = 0;
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
        count += (IsPresetFolderElement(*child) ? 1 : 0) + CountPresetFolders(*child);
    return count;
}

// The width a control's caption needs: its left border, the title's text and a gap, the header items, the right
// border; 0 without a caption.
int32_t PresetsCaptionWidth(ZStyle& style, const ZControl& control)
{
    const ZControl* panel = nullptr;
    for (const ZControl* child : control.GetChildren())
        if (child->GetName() == ZString("CaptionPanel"))
            panel = child;
    // A hidden or empty panel counts as no caption, so it asks for no width.
    if (panel == nullptr || !panel->IsVisible() || panel->GetChildren().empty())
        return 0;
    // The panel's first child is left out of the sum, because the title is measured from its text
    // below and would otherwise count twice. Hidden items take no room.
    int32_t items = 0;
    for (const ZControl* child : panel->GetChildren())
        if (child != panel->GetChildren().front() && child->IsVisible())
            items += child->GetWidth();
    constexpr int32_t kTitleGap = 8;
    const int32_t title = style.GetStyleFont(ZFontSlot::Bold).GetTextWidth(control.GetTitle());
    // What remains to the right of the panel is the border; it is held at 0 or more for a panel
    // that reaches past the control's width.
    const int32_t rightBorder = std::max(0, control.GetEffectiveWidth() - panel->GetX() - panel->GetWidth());
    // With the panel at x = 2, a title 60 wide, items of 40 and 50 and a right border of 2, the
    // result is 2 + 60 + 8 + 90 + 2 = 162.
    return panel->GetX() + title + kTitleGap + items + rightBorder;
}

// Climbs from the preset through its parents and returns the nearest folder. If no ancestor is a
// folder element, the topmost element reached is returned, so the result is never null;
// SelectPreset then looks for the node of that element.
ZXMLNode* PresetFolderOf(ZXMLNode& preset)
{
    ZXMLNode* topmost = &preset;
    for (ZXMLNode* element = &preset; element != nullptr; element = element->GetParent())
    {
        if (IsPresetFolderElement(*element))
            return element;
        topmost = element;
    }
    return topmost;
}
}  // namespace

// Prepares window as a native window or, without a window system, as a plain window control. The
// result is null unless a style had to be created here; then the caller must keep it for as long
// as the window paints with it.
std::unique_ptr<ZWindowsModule> MakePresetsWindow(ZControl& window, ZControl& opener, const ZString& title)
{
    std::unique_ptr<ZWindowsModule> builtInStyle;
    window.SetTitle(title);
    window.SetControlType(ZControlType::Window);
    ZControl* ownerWindow = opener.GetWindow();
    // The root comes before the native window, because the next test asks that root for the window
    // system.
    window.SetRoot(opener.GetRoot() != nullptr ? opener.GetRoot() : ZWindows::Get());
    if (window.GetRoot() != nullptr && window.GetRoot()->GetWindowSystem() != nullptr)
    {
        window.MakeWindow(ownerWindow, title, ZPoint{0, 0}, 1, 1, ZNativeWindowOptions{});
        // A skinned editor paints without a style: its presets window takes the built-in one.
        ZStyle* style =
            ownerWindow != nullptr ? dynamic_cast<ZStyle*>(ownerWindow->GetPaintHook().GetStyle()) : nullptr;
        if (style == nullptr)
        {
            builtInStyle = std::make_unique<ZWindowsModule>();
            builtInStyle->StartGUI(nullptr);
            style = builtInStyle->GetDefaultStyle();
        }
        PaintWindowWith(window, style);
    }
    else
    {
        // Without a window system no native window is made and no style is set; the control is
        // only marked as a window and linked to the opener's window, if there is one.
        window.SetWindowControl(true);
        if (ownerWindow != nullptr)
            window.SetOwnerWindow(ownerWindow);
    }
    window.SetCentreOnOpen(true);
    return builtInStyle;
}

// Gives null both when the manager has no part and when its part is of another type.
ZPresetsWindow* ZPresetsWindow::Of(const ZPresetManager& manager)
{
    auto* part = dynamic_cast<ZPresetsWindowPart*>(manager.GetPart());
    return part != nullptr ? part->Get() : nullptr;
}

ZPresetsWindow::ZPresetsWindow(ZPresetManager& manager, ZControl& opener)
    : ZControl(nullptr, ZString("Presets_") + manager.GetBaseName()), manager_(manager)
{
    // The document first: a file that cannot be read leaves no window.
    manager_.LoadXML();
    // The nodes are built before the native window is made, so a folder without a name throws
    // while there is still nothing on the screen.
    auto root = ZPresetTreeNode::Build(manager_.GetDocument());

    builtInStyle_ = MakePresetsWindow(*this, opener, manager_.GetTitle());
    // Until the window system keeps its place and size under the window's name.
    SetBounds(0, 0, kDefaultWidthPx, kDefaultHeightPx);
    ZWindowStateOptions& state = GetWindowStateOptions();
    state.saveWindowPos = state.saveWindowSize = state.saveSubControlState = state.autoSaveState = true;
    SetHelp(ZString("<name>Preset management window</name> provides management for your presets."));
    GetLook().captionSize = 1;
    AddItem(*this, "Backup", PresetsButtonText("Backup"), nullptr,
            "<name>Backup</name> button lets you backup presets for all Tessaline software into a single file, so "
            "you can transfer it to a different machine and restore the presets there for example.",
            &ZPresetsWindow::BackupAllPresets);
    AddItem(*this, "Restore", PresetsButtonText("Restore from backup"), nullptr,
            "<name>Restore from backup</name> button lets you restore presets for all Tessaline software from a "
            "single file created by the <reference>Backup</reference> button.",
            &ZPresetsWindow::RestoreAllPresets);

    // The window's caption bar (with Backup and Restore) stands over the top strip the layouts leave it.
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
    {
        auto* captionRoom = new ZControl(this, ZString("captionroom"));
        captionRoom->SetControlType(ZControlType::NoBackground);
        captionRoom->SetMinimumSize(0, style->GetCaptionHeight(ZControlType::Window, GetLook().captionSize, false));
        AddLayout<ZSideLayout>(ZSideLayout::kTop).Add(*captionRoom);
    }

    ZXMLNode& document = manager_.GetDocument();
    // Without named presets the search and information fields, the rename button and the favourite
    // and sort items are not created. Later code therefore tests those members for null before
    // using them.
    presetsNamed_ = manager_.HasNamedPresets();
    // A document with at least kAutoOpenFolders folders, counted at every depth, starts in
    // auto-open mode. The flag must be set before the tree is made, as the tree's flags and first
    // open state depend on it.
    autoOpen_ = CountPresetFolders(document) >= kAutoOpenFolders;

    // The bottom of the window, lowest first: the close row, then the information field.
    ZLayout& closeRow = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto* close = new ZButton(this, ZString("Close"), PresetsButtonText("Close"));
    close->SetMinimumSize(80, 24);
    // The same value is passed to EndModal after a preset has been added or replaced.
    close->SetModalValue(2);
    close->RegisterAsWindowButton();
    closeRow.Add(*close);
    if (presetsNamed_)
    {
        auto* label = new ZLabelControl(this, ZString("SearchLabel"), PresetsButtonText("Search"));
        closeRow.Add(*label);
        searchField_ = new ZEdit(this, ZString("Search"), ZString(), false);
        searchField_->GetCell().stretchX = 100;
        searchField_->GetCell().borderY = 8;
        searchField_->SetHelp(ZString("<name>Search</name> filters the list of available presets to those "
                                      "containing the keywords in name or information."));
        // Connected straight to the window rather than through a ZWindowAction, since this handler
        // belongs to a change event and not to a click.
        searchField_->GetChangeEvent().Connect(this, &ZPresetsWindow::OnSearchChanged);
        closeRow.Add(*searchField_);
        auto* clear = AddButton(*this, closeRow, "Clear", "Clear",
                                "<name>Clear</name> button deletes all text in the search field.",
                                &ZPresetsWindow::OnClearSearch);
        clear->GetCell().stretchX = 0;

        infoField_ = new ZEdit(this, ZString("info"), ZString(), false);
        infoField_->SetMultiLine(true);
        infoField_->SetReadOnly(true);
        infoField_->SetTitle(ZString("Preset information"));
        infoField_->GetLook().captionSize = 2;
        infoField_->SetMinimumSize(0, 80);
        infoField_->SetHelp(ZString("<name>Preset information</name> field contains optional information about the "
                                    "preset, which you can edit when creating or renaming the preset."));
        AddItem(*infoField_, "Edit", PresetsButtonText("Edit"), nullptr, "", &ZPresetsWindow::EditPresetInfo);
        AddLayout<ZSideLayout>(ZSideLayout::kBottom).Add(*infoField_);
    }

    splitter_ = new ZGridControl(this, ZString("splitter"), false);
    splitter_->SetCellSizes(2, 1);
    // The tree's folder and the list's row are kept through the splitter, with its column shares.
    splitter_->GetWindowStateOptions().enableSaveState = true;
    splitter_->GetWindowStateOptions().saveSubControlState = true;
    AddLayout<ZOverlayLayout>(true).Add(*splitter_);

    // The folder tree and its buttons.
    tree_ = new ZPresetTree(splitter_, ZString("tree"));
    tree_->SetTitle(ZString("Folders"));
    tree_->GetLook().captionSize = 2;
    tree_->GetCell().stretchX = 1;
    tree_->GetWindowStateOptions().enableSaveState = true;
    tree_->SetMinVisibleRows(12);
    tree_->SetHelp(ZString("<name>Folders</name> tree organises your presets into any number of folders. The "
                           "buttons at the bottom create, rename and delete sub-folders. Folders are records in the "
                           "preset database, not folders on your disk."));
    // From here on the window keeps only a plain pointer to the root node. RebuildTree must renew
    // it whenever the tree is given another root.
    rootNode_ = root.release();
    tree_->SetRoot(rootNode_, true);
    tree_->SetRootShown(true);
    // Sets or clears the one bit and leaves the tree's other flags alone. The cast is needed
    // because the bit operations widen the result to int.
    tree_->SetTreeFlags(uint8_t(autoOpen_ ? tree_->GetTreeFlags() | ZPresetTree::kOpenPathOnly
                                          : tree_->GetTreeFlags() & ~ZPresetTree::kOpenPathOnly));
    tree_->GetSelectionChangeEvent().Connect(this, &ZPresetsWindow::OnTreeSelection);
    tree_->SetDropHandler([this](ZPresetTreeNode* node) { MoveSelectedPresetToFolder(node); });
    // The item is bound to autoOpen_ by its address. OnAutoOpen only reads the flag and does not
    // toggle it, and the same holds for RefreshPresetList with the two bound items of the list.
    AddItem(*tree_, "AutoOpen", PresetsButtonText("Auto-open"), &autoOpen_,
            "<name>Auto-open</name> button makes a selected folder open, so that its sub-folders are visible, and "
            "the list shows the presets of the selected folder and all its sub-folders, except for the root folder.",
            &ZPresetsWindow::OnAutoOpen);
    AddItem(*tree_, "OpenAll", PresetsButtonText("Open all"), nullptr,
            "<name>Open all</name> button expands the whole tree, so you can see all of the folders. This may be "
            "handy when editing large preset structures.",
            &ZPresetsWindow::OnOpenAll);
    AddItem(*tree_, "CloseAll", PresetsButtonText("Close all"), nullptr,
            "<name>Close all</name> button collapses the whole tree except for the root folder. This may be handy "
            "when editing large preset structures.",
            &ZPresetsWindow::OnCloseAll);
    // Bottom layouts stack with the first one lowest, so creating the transfer row first puts
    // Export and Import below Add, Rename and Delete. The list's two rows follow the same order.
    ZLayout& transferRow = tree_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    ZLayout& folderRow = tree_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    addFolderButton_ =
        AddButton(*tree_, folderRow, "add", "Add", "<name>Add</name> button creates a new folder in the tree",
                  &ZPresetsWindow::NewFolder);
    renameFolderButton_ =
        AddButton(*tree_, folderRow, "rename", "Rename",
                  "<name>Rename</name> button lets you rename the selected folder.", &ZPresetsWindow::RenameFolder);
    deleteFolderButton_ = AddButton(*tree_, folderRow, "delete", "Delete",
                                    "<name>Delete</name> button deletes the folder including all the presets and "
                                    "subfolders in it.",
                                    &ZPresetsWindow::DeleteFolder);
    exportButton_ = AddButton(*tree_, transferRow, "export", "Export",
                              "<name>Export</name> button exports the selected folder with all its presets and "
                              "sub-folders into a file, which you can move to any computer or keep as a back-up.",
                              &ZPresetsWindow::ExportFolder);
    importButton_ = AddButton(*tree_, transferRow, "import", "Import",
                              "<name>Import</name> button imports a file of presets and sub-folders into the selected "
                              "folder; you choose whether they replace the folder's contents or are added to them.",
                              &ZPresetsWindow::ImportFolder);
    const bool authoring = IsPresetAuthoringMode();
    if (authoring)
    {
        AddButton(*tree_, transferRow, "importall", "Import all",
                  "<name><img icon=import> Import all</name> button lets you import all files from the specified "
                  "directory and add them to the selected folder.",
                  &ZPresetsWindow::ImportAllFiles);
        AddButton(*tree_, transferRow, "authors", "Authors",
                  "<name><img icon=analyse> Authors</name> displays a report of the authors creating the presets.",
                  &ZPresetsWindow::ReportAuthors);
    }
    if (autoOpen_)
    {
        // Build delivers the folders open, so auto-open mode closes those below the root before
        // the first display. The relayout is left out here because RebuildRows follows at once.
        tree_->SetSubtreeOpen(nullptr, false, false);
        tree_->RebuildRows();
    }

    // The presets list, its items and buttons.
    list_ = new ZPresetListBox(splitter_, ZString("listbox"));
    list_->SetTitle(ZString("Presets"));
    list_->GetLook().captionSize = 2;
    list_->SetMinimumSize(150, 300);
    list_->GetWindowStateOptions().enableSaveState = true;
    list_->SetHelp(ZString("<name>Presets</name> list contains the presets of the selected folder. Double-click a "
                           "preset or use the Load button to load it; the buttons below change the presets. Presets "
                           "are records in the preset database, not files on your disk."));
    list_->GetChangeEvent().Connect(this, &ZPresetsWindow::OnListSelection);
    list_->GetActivationEvent().Connect(this, &ZPresetsWindow::OnListActivated);
    list_->GetItemsMovedEvent().Connect(this, &ZPresetsWindow::OnItemsMoved);
    // Called after a drag whether or not the drop was accepted, so OnDragEnded has to cope with
    // both.
    list_->SetDragFinishedHandler([this] { OnDragEnded(); });
    if (presetsNamed_)
    {
        AddItem(*list_, "Favourite", ZCaption::ZCaptionFromStdIcon(kPresetsIconHeart, 0), nullptr,
                "<name><img icon=heartfull> Favourite</name> button toggles the 'favourite' indicator for the "
                "selected preset.",
                &ZPresetsWindow::ToggleFavourite);
        AddItem(*list_, "ShowFavourite",
                ZCaption::ZCaptionFromTextAndIcon(ZString("Show"), kPresetsIconHeart, ZIconPosition::Left),
                &favouritesOnly_,
                "<name><img icon=heartfull> Show</name> button shows only the favourite presets and hides the others.",
                &ZPresetsWindow::RefreshPresetList);
        AddItem(*list_, "Sort", PresetsButtonText("Sort"), &sortByName_,
                "<name><img icon=rotate> Sort</name> button shows the presets sorted alphabetically.",
                &ZPresetsWindow::RefreshPresetList);
    }
    // The three stepping items exist for unnamed presets too, as they work on row numbers and need
    // no names.
    randomItem_ = &AddItem(*list_, "RandomPreset", ZCaption::ZCaptionFromStdIcon(kPresetsIconRandom, 0), nullptr,
                           "<name><img icon=randomize> Random</name> button selects and loads a random preset from "
                           "the current folder, so you can browse the folder in a random order.",
                           &ZPresetsWindow::LoadRandomListPreset);
    previousItem_ = &AddItem(*list_, "Previous", ZCaption::ZCaptionFromStdIcon(kPresetsIconPrevious, 0), nullptr,
                             "<name><img icon=lefttriangle> Previous</name> button selects and loads the previous "
                             "preset from the current folder.",
                             &ZPresetsWindow::LoadPreviousListPreset);
    nextItem_ = &AddItem(*list_, "Next", ZCaption::ZCaptionFromStdIcon(kPresetsIconNext, 0), nullptr,
                         "<name><img icon=righttriangle> Next</name> button selects and loads the next preset from "
                         "the current folder.",
                         &ZPresetsWindow::LoadNextListPreset);
    ZLayout& exchangeRow = list_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    ZLayout& presetRow = list_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    loadButton_ = AddButton(*list_, presetRow, "load", "Load",
                            "<name>Load</name> button loads the specified preset. Please note that you can do the same "
                            "thing by double-clicking the preset itself or pressing the Enter key.",
                            &ZPresetsWindow::LoadSelectedPreset);
    AddButton(*list_, presetRow, "add", "Add",
              "<name>Add</name> button creates a new preset using the current settings.", &ZPresetsWindow::AddPreset);
    if (authoring)
        AddButton(*list_, presetRow, "add",
                  ZCaption::ZCaptionFromTextAndIcon(ZString("Random"), kPresetsIconAdd, ZIconPosition::Left),
                  "<name><img icon=add> Add</name> button saves a new preset with a random name.",
                  &ZPresetsWindow::AddRandomNamedPreset);
    if (authoring && presetsNamed_)
        AddButton(*list_, presetRow, "randomrename",
                  ZCaption::ZCaptionFromTextAndIcon(ZString("Random"), kPresetsIconPencil, ZIconPosition::Left),
                  "<name><img icon=pencil> Random rename</name> button changes the name of the preset to a random "
                  "name.",
                  &ZPresetsWindow::RandomRenamePreset);
    if (presetsNamed_)
        renamePresetButton_ =
            AddButton(*list_, presetRow, "rename", "Rename",
                      "<name>Rename</name> button lets you rename the selected preset.", &ZPresetsWindow::RenamePreset);
    replaceButton_ = AddButton(*list_, presetRow, "replace", "Replace",
                               "<name><img icon=replace> Replace</name> button replaces the selected preset by one "
                               "with current settings.",
                               &ZPresetsWindow::ReplacePreset);
    deletePresetButton_ =
        AddButton(*list_, presetRow, "delete", "Delete", "<name>Delete</name> button deletes the selected preset.",
                  &ZPresetsWindow::DeletePreset);
    // Differs from the Sort item above: that one orders only the displayed rows, while this button
    // reorders the document. It stays null outside authoring mode.
    if (authoring && presetsNamed_)
        sortPresetsButton_ = AddButton(*list_, presetRow, "sort", "Sort",
                                       "<name><img icon=rotate> Sort</name> button sorts the presets by name. Please "
                                       "note that this change is permanent.",
                                       &ZPresetsWindow::SortPresetsPermanently);
    submitButton_ = AddButton(*list_, exchangeRow, "OnlinePresetExchange", "Submit preset",
                              "<name>Submit preset</name> button would submit the selected preset to an online "
                              "exchange of presets; this version exchanges nothing.",
                              &ZPresetsWindow::SubmitPreset);
    AddButton(*list_, exchangeRow, "OnlinePresetExchange", "Download presets",
              "<name>Download presets</name> button would retrieve presets of an online exchange; this version "
              "exchanges nothing.",
              &ZPresetsWindow::DownloadPresets);

    splitter_->SetChildAt(0, 0, tree_);
    splitter_->SetChildAt(1, 0, list_);
    list_->SetFocus();

    // The current preset's folder and row, also after the stored state has been restored.
    ZPresetList all;
    CollectPresets(document, all, false);
    // The index refers to the list just collected from the whole document, not to rows of the list
    // box. A value outside it means there is no current preset to show, and the list is then
    // simply filled for the selected folder.
    const int32_t current = FindPresetIndex(document, all, manager_.GetCurrentPreset().id);
    if (current >= 0 && current < int32_t(all.size()))
    {
        // Remembered as well as selected, because reading the stored state later restores an older
        // folder and row. LoadWindowState then selects this preset again.
        pendingPreset_ = all[size_t(current)];
        SelectPreset(*pendingPreset_);
    }
    else
        RefreshPresetList();
    InitialiseCaptions();
    // The native window was made before the tree and the list: their stored state is read now.
    if (!GetWindowStateOptions().stateFileRead)
        LoadWindowStateFile();
}

// The actions leave the buttons' events as they go, before the children.
ZPresetsWindow::~ZPresetsWindow()
{
    // The state while the tree and the list still stand: the native window closes after the children went.
    if (HasNativeWindow() && GetWindowStateOptions().autoSaveState)
    {
        SaveControlState();
        // Switched off so that the later closing of the native window does not save once more,
        // when the tree and the list are already gone.
        GetWindowStateOptions().autoSaveState = false;
    }
    // The window must stop painting with the built-in style before builtInStyle_ is destroyed,
    // which happens after this body. A style taken from the owner's window is not owned here and
    // is left as it is.
    if (builtInStyle_ != nullptr)
        PaintWindowWith(*this, nullptr);
}

// Works in up to two passes. The first lays out the controls and builds the captions, since their
// items have widths to measure only then. If the tree or the list turns out too narrow for its
// caption, the minimum widths are raised and layout and captions are done again.
void ZPresetsWindow::InitialiseCaptions()
{
    ComputeMinimumSizes();
    Relayout();
    auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle());
    if (style == nullptr)
        return;
    const auto initialise = [&]
    {
        // infoField_ is null when presets have no names, hence the test in the loop.
        for (ZControl* control : {static_cast<ZControl*>(this), static_cast<ZControl*>(tree_),
                                  static_cast<ZControl*>(list_), static_cast<ZControl*>(infoField_)})
            if (control != nullptr)
                style->InitialiseCaption(*control);
    };
    initialise();
    // The tree and the list are never narrower than their captions' titles and items: the last item (Close all,
    // Next) would be cut at the splitter or the window's edge.
    bool grown = false;
    for (ZControl* control : {static_cast<ZControl*>(tree_), static_cast<ZControl*>(list_)})
    {
        const int32_t needed = PresetsCaptionWidth(*style, *control);
        if (needed > control->GetMinimumWidth())
        {
            // Minimum widths are only raised: a list with a minimum of 150 and a caption needing
            // 162 goes to 162, while one needing 120 stays at 150. The height is passed through
            // unchanged.
            control->SetMinimumSize(needed, control->GetMinimumHeight());
            grown = true;
        }
    }
    if (!grown)
        return;
    // The window's own minimum depends on its children, so it is computed again before it is
    // compared with the current width.
    ComputeMinimumSizes();
    // The window is widened when it falls below the new minimum but never narrowed, so a larger
    // size is kept.
    if (GetWidth() < GetMinimumWidth())
        SetSize(GetMinimumWidth(), GetHeight());
    Relayout();
    initialise();
}

// Only the window's own caption and that of the information field are renewed here. The tree and
// the list do the same in their own OnSizeChanged.
void ZPresetsWindow::OnSizeChanged()
{
    ZControl::OnSizeChanged();
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        for (ZControl* control : {static_cast<ZControl*>(this), static_cast<ZControl*>(infoField_)})
            if (control != nullptr)
                style->InitialiseCaption(*control);
}

ZButton* ZPresetsWindow::AddButton(ZControl& parent, ZLayout& row, const char* name, const char* caption,
                                   const char* help, void (ZPresetsWindow::*handler)())
{
    return AddButton(parent, row, name, PresetsButtonText(caption), help, handler);
}

ZButton* ZPresetsWindow::AddButton(ZControl& parent, ZLayout& row, const char* name, const ZCaption& caption,
                                   const char* help, void (ZPresetsWindow::*handler)())
{
    auto* button = new ZButton(&parent, ZString(name), caption);
    button->SetTabStop(false);
    button->SetHelp(ZString(help));
    row.Add(*button);
    // A null handler gives a button without an action, to which the caller can connect something
    // else.
    if (handler != nullptr)
    {
        auto action = std::make_unique<ZWindowAction>(*this, handler);
        button->GetClickEvent().Connect(action.get(), &ZWindowAction::OnClicked);
        // The event is connected to the action object, so the object has to live as long as the
        // button can be clicked. Keeping it in actions_ ensures that until the window is
        // destroyed.
        actions_.push_back(std::move(action));
    }
    return button;
}

ZButtonItem& ZPresetsWindow::AddItem(ZControl& owner, const char* name, const ZCaption& caption, bool* bound,
                                     const char* help, void (ZPresetsWindow::*handler)())
{
    // The last argument is true exactly when a bool is bound, which separates items that show a
    // state from those that only act.
    auto item = std::make_unique<ZButtonItem>(ZString(name), caption, bound, bound != nullptr);
    item->SetHelp(ZString(help));
    // After the move the local pointer is empty, so the click is connected through the returned
    // reference.
    ZButtonItem& attached = owner.AttachBinding(std::move(item));
    if (handler != nullptr)
    {
        auto action = std::make_unique<ZWindowAction>(*this, handler);
        attached.GetClickedEvent().Connect(action.get(), &ZWindowAction::OnClicked);
        actions_.push_back(std::move(action));
    }
    return attached;
}

// Runs an operation and turns a ZException into a message box; exceptions of other types pass
// through. With reload set, a failure also discards the changes in memory by reading the document
// again and rebuilding the tree. Pointers to elements or nodes taken before the call may then be
// stale, so callers must not use them after Guard returns.
void ZPresetsWindow::Guard(bool reload, const std::function<void()>& operation)
{
    try
    {
        operation();
    }
    catch (const ZException& e)
    {
        ShowErrorBox(*this, ZCaption(e.GetMessage(), kMessageFlags));
        if (!reload)
            return;
        try
        {
            // The tree is rebuilt directly after the reload, because its nodes and the list's rows
            // still refer to elements of the former document.
            manager_.ReloadXML();
            RebuildTree();
        }
        catch (const ZException& again)
        {
            // A failure of the reload itself is only reported and not tried again, so the user
            // does not get an endless row of messages.
            ShowErrorBox(*this, ZCaption(again.GetMessage(), kMessageFlags));
        }
    }
}

// ---- Window state ----

void ZPresetsWindow::LoadWindowState(ZXMLNode& node)
{
    // The tree's folder first (its selection refreshes the list), then the list's row over the restored list.
    list_->GetWindowStateOptions().enableSaveState = false;
    // First pass, with the list left out: the stored row could not be applied yet, as the list
    // still shows the rows of another folder. A stored row 5, for example, means nothing in a list
    // of three rows.
    ZControl::LoadWindowState(node);
    list_->GetWindowStateOptions().enableSaveState = true;
    // Fills the list for the folder that the first pass selected, so the second pass finds the
    // rows its stored index refers to.
    RefreshPresetList();
    tree_->GetWindowStateOptions().enableSaveState = false;
    // Second pass, now with the tree left out, so that the folder is not restored again and the
    // list keeps its rows while its own row is set.
    ZControl::LoadWindowState(node);
    tree_->GetWindowStateOptions().enableSaveState = true;
    if (pendingPreset_ != nullptr)
    {
        ZXMLNode* preset = pendingPreset_;
        // Cleared before use so that the preset overrides the stored folder and row only once; a
        // later load of the state keeps what was stored.
        pendingPreset_ = nullptr;
        SelectPreset(*preset);
    }
}

// ---- Tree and list ----

ZPresetTreeNode& ZPresetsWindow::GetListedFolder() const
{
    // Falls back to the root, so callers get a valid folder even while nothing is selected in the
    // tree.
    return tree_->GetSelected() != nullptr ? *tree_->GetSelected() : *rootNode_;
}

// Renews caption and label of node and of all folders below it. The caption carries markup for the
// row, the label the same words as plain text. Counts come from the document each time, so no
// counters have to be kept in step with the edits.
void ZPresetsWindow::UpdateFolderLabels(ZPresetTreeNode& node, const ZString& searchText)
{
    ZSearchFilter filter;
    const bool searching = !searchText.IsEmpty();
    if (searching)
    {
        ZString terms = searchText;
        // Joins the words with the operator the filter understands: \"soft bass\" becomes
        // \"soft&bass\".
        terms.ReplaceChar(u' ', u'&');
        filter.Build(terms);
    }
    // Points into filter, which is why the filter is declared outside the block that builds it and
    // lives to the end of the method. Null means that no search is active.
    const ZSearchQuery* query = searching ? &filter.Query() : nullptr;
    // An explicit stack takes the place of recursion, so deep folder trees do not use up the call
    // stack.
    std::vector<ZPresetTreeNode*> pending{&node};
    while (!pending.empty())
    {
        ZPresetTreeNode* folder = pending.back();
        pending.pop_back();
        int32_t total = 0, matched = 0;
        CountFolderPresets(*folder->element, query, total, matched);
        // The randomizer folders lie below the root and are included in its count, so their
        // presets are taken off again. With 40 presets in all and 6 in a randomizer folder, the
        // root shows 34. The matched count is corrected in the same way, or a search would report
        // hits the user cannot reach.
        if (folder->GetParent() == nullptr)
            for (const char* hidden : {ZPresetKeys::kRandomizerFolder, ZPresetKeys::kRandomizerMultiFolder})
                if (ZXMLNode* randomizer = folder->element->FindSubItemWithAttribute(
                        ZString(ZPresetKeys::kFolderElement), ZString(ZPresetKeys::kFolderNameAttribute),
                        ZVariant(ZString(hidden))))
                {
                    int32_t hiddenTotal = 0, hiddenMatched = 0;
                    CountFolderPresets(*randomizer, query, hiddenTotal, hiddenMatched);
                    total -= hiddenTotal;
                    matched -= hiddenMatched;
                }
        // The number of placeholders must agree with the values appended below: name and matched
        // count without a search, and the total as a third value only during one.
        ZFormatter markup(searching ? "<p singleline=1>{0} <alpha value=120><i>({1} of {2})"
                                    : "<p singleline=1>{0} <alpha value=120><i>({1})");
        markup.AppendString(folder->GetParent() == nullptr ? ZString("Root") : folder->name);
        markup.AppendInteger(matched);
        if (searching)
            markup.AppendInteger(total);
        folder->caption = PresetsRichCaption(markup.GetText());
        folder->label = ZString(folder->GetParent() == nullptr ? ZString("Root") : folder->name) + ZString(" (") +
                        ZString::FromInteger(matched) +
                        (searching ? ZString(" of ") + ZString::FromInteger(total) : ZString()) + ZString(")");
        // Children are pushed from last to first so that they come off the stack in their
        // displayed order.
        for (int32_t i = folder->GetChildCount() - 1; i >= 0; --i)
            pending.push_back(folder->GetChild(i));
    }
}

void ZPresetsWindow::PreviewRow(const ZXMLNode& preset, ZCaption& caption) const
{
    // The manager's target draws previews only if it also implements ZPresetPreview; otherwise the
    // caption made from the name stays.
    const auto* preview = dynamic_cast<const ZPresetPreview*>(manager_.GetTarget());
    if (preview == nullptr)
        return;
    // A preset whose settings cannot be read keeps its name.
    try
    {
        ZXMLNode settings;
        GetPresetSettingsDocument(preset, settings);
        // The picture is drawn into a separate caption and copied only on success, so neither a
        // refusal nor an exception can leave a half-made caption in the row.
        ZCaption picture(ZString(), ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
        if (preview->PreviewPreset(settings, picture))
            caption = picture;
    }
    catch (const ZException&)
    {
    }
}

// The one place that brings the list, the folder counts, the button states and the information
// field in line with the document. Edits that change the document without ending the window call
// it last. The order inside matters: the folder is settled before the rows are filled, and the
// selection is set before the information is shown.
void ZPresetsWindow::RefreshPresetList()
{
    Invalidate();
    // Read before the rows are cleared. It is the row number that is kept and not the preset, so a
    // caller that wants a certain preset shown has to select it afterwards, as SelectPreset does.
    const int32_t selected = list_->GetCurrent();
    list_->GetItems().Clear();
    tree_->SetTreeFlags(uint8_t(autoOpen_ ? tree_->GetTreeFlags() | ZPresetTree::kOpenPathOnly
                                          : tree_->GetTreeFlags() & ~ZPresetTree::kOpenPathOnly));
    // Remembers which folder the list shows. A drag over the tree moves the tree's selection
    // without refilling the list, and OnDragEnded uses this pointer to go back.
    currentFolder_ = tree_->GetSelected();
    if (currentFolder_ == nullptr)
    {
        tree_->SetSelected(rootNode_);
        tree_->ScrollToNode(rootNode_);
    }
    ZPresetTreeNode& folder = GetListedFolder();
    const ZString searchText = searchField_ != nullptr ? searchField_->GetText() : ZString();
    // Starts at the root and not at the listed folder, because a changed search text or a moved
    // preset alters the counts of other folders too.
    UpdateFolderLabels(*rootNode_, searchText);

    ZPresetListContent content;
    ZPresetListContent::Options options;
    options.presetsNamed = presetsNamed_;
    options.autoOpen = autoOpen_;
    options.favouritesOnly = favouritesOnly_;
    options.sortByName = sortByName_;
    options.searchText = searchText;
    content.Fill(*folder.element, folder.GetParent() == nullptr, options, manager_.GetTarget());
    // Filling the list can itself rename presets in the document. Such changes are written out at
    // once, but only while the manager is active.
    if (content.GetRenamedCount() > 0 && manager_.IsActive())
        manager_.WriteBack();
    for (const ZPresetListContent::Row& row : content.GetRows())
    {
        ZCaption caption = row.favourite && presetsNamed_
                               ? ZCaption::ZCaptionFromTextAndIcon(row.caption, kPresetsIconHeart, ZIconPosition::Left)
                               : ZCaption(row.caption, ZTextFlags::VerticalCentre | ZTextFlags::SingleLine);
        // Called after the named caption is complete, so that a preview can replace it and a
        // missing preview leaves it as it is.
        PreviewRow(*row.preset, caption);
        list_->GetItems().Append(std::make_unique<ZPresetListItem>(caption, *row.preset));
    }
    list_->SetFlag(ZListBox::kComputeColumns, true);
    list_->SetSelection(ZListBox::IndexRequest::Plain(selected), false);
    // MovePreset turns row numbers into child positions by adding a fixed offset. That fits only
    // rows in document order without gaps, so dragging rows within the list depends on the
    // content's answer.
    list_->SetFlag(ZListBox::kMovableRows, content.CanMoveRows());
    list_->Refresh();
    tree_->Refresh();

    const ZPresetListContent::Buttons buttons =
        content.GetButtons(folder.GetParent() != nullptr ? folder.element : nullptr);
    addFolderButton_->SetEnabled(buttons.folderAddImport);
    importButton_->SetEnabled(buttons.folderAddImport);
    renameFolderButton_->SetEnabled(buttons.folderRenameDelete);
    deleteFolderButton_->SetEnabled(buttons.folderRenameDelete);
    // renamePresetButton_ is null when presets have no names, so the loop tests each pointer.
    for (ZButton* button : {loadButton_, renamePresetButton_, replaceButton_, deletePresetButton_, submitButton_})
        if (button != nullptr)
            button->SetEnabled(buttons.presetActions);
    if (sortPresetsButton_ != nullptr)
        sortPresetsButton_->SetEnabled(buttons.permanentSort);
    ShowSelectedInfo();
}

void ZPresetsWindow::RebuildTree()
{
    // The selection refers to a node of the tree about to be replaced, so it is dropped first.
    // RefreshPresetList later selects the root if there is still no selection.
    tree_->SetSelected(nullptr);
    auto root = ZPresetTreeNode::Build(manager_.GetDocument());
    rootNode_ = root.release();
    tree_->SetRoot(rootNode_, true);
    if (autoOpen_)
        tree_->SetSubtreeOpen(nullptr, false, false);
    tree_->RebuildRows();
    // Has to come last: it renews currentFolder_ and the rows, which until then still refer to the
    // former nodes and elements.
    RefreshPresetList();
}

void ZPresetsWindow::SelectPreset(ZXMLNode& preset)
{
    // A preset in a folder the tree does not show has no node; the root is selected in its place.
    ZPresetTreeNode* node = tree_->FindFolderNode(PresetFolderOf(preset));
    if (node == nullptr)
        node = rootNode_;
    if (node != tree_->GetSelected())
        tree_->SetSelected(node);
    tree_->ScrollToNode(node);
    // The rows belong to the folder, so the list must be refilled after the tree's selection
    // changes and before FindRow looks for the preset.
    RefreshPresetList();
    // A row hidden by the filters leaves the list's row as it was.
    list_->SetSelection(ZListBox::IndexRequest::Plain(list_->FindRow(&preset)), false);
    list_->EnsureVisible(list_->GetCurrent());
}

void ZPresetsWindow::ShowSelectedInfo()
{
    if (infoField_ == nullptr)
        return;
    if (ZXMLNode* preset = list_->GetSelectedPreset())
        infoField_->SetText(preset->GetAttributeText(ZPresetKeys::kInfo, ZString()));
}

void ZPresetsWindow::RecordCurrentPreset(const ZXMLNode& preset) { manager_.RecordCurrentPreset(preset); }

// ---- Loading and stepping ----

void ZPresetsWindow::LoadSelectedPreset()
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (preset == nullptr)
        return;
    // No reload on failure: loading reads the preset and edits neither folders nor presets, so the
    // tree and the rows remain valid.
    Guard(false,
          [&]
          {
              manager_.ApplyPreset(*preset, nullptr);
              // Reached only if ApplyPreset did not throw, so a failed load leaves the previously
              // recorded preset as the current one.
              RecordCurrentPreset(*preset);
          });
}

void ZPresetsWindow::LoadRandomListPreset()
{
    const int32_t n = list_->GetCount();
    if (n <= 0)
        return;
    // Drops the lowest 16 bits of the draw, then the remainder picks the row: 1005 with 20 rows
    // gives row 5. The row already selected can come up again.
    const uint32_t draw = uint32_t(ZRandomState::Draw() >> 16);
    list_->SetSelection(ZListBox::IndexRequest::Plain(int32_t(draw % uint32_t(n))), true);
    list_->EnsureVisible(list_->GetCurrent());
    LoadSelectedPreset();
}

void ZPresetsWindow::LoadAdjacentListPreset(int32_t delta)
{
    const int32_t n = list_->GetCount();
    if (n <= 0)
        return;
    // The stored index, -1 without a selection: Next then gives row 0, Previous row n - 2.
    const int32_t c = list_->GetCurrent();
    // Only the sign of delta counts; the step is always one row and wraps at both ends. With five
    // rows, Previous from row 0 gives (0 + 5 - 1) % 5 = 4, and Next from row 4 gives 5 % 5 = 0.
    // Adding n keeps the left operand from going negative at row 0.
    const int32_t row = delta < 0 ? (c + n - 1) % n : (c + 1) % n;
    list_->SetSelection(ZListBox::IndexRequest::Plain(row < 0 ? 0 : row), true);
    list_->EnsureVisible(list_->GetCurrent());
    LoadSelectedPreset();
}

void ZPresetsWindow::OnItemsMoved(ZEvent32::PayloadType* payload)
{
    if (payload == nullptr)
        return;
    const uint64_t packed = payload->words[1];
    // The low 32 bits hold the source row and the high 32 bits the target row: 0x0000000500000002
    // moves row 2 to row 5.
    MovePreset(int32_t(uint32_t(packed)), int32_t(uint32_t(packed >> 32)));
}

void ZPresetsWindow::MovePreset(int32_t sourceRow, int32_t targetRow)
{
    Guard(true,
          [&]
          {
              if (ZPresetTreeNode* folder = tree_->GetSelected())
              {
                  // Rows count from the folder's first preset.
                  int32_t offset = 0;
                  for (const ZXMLNode* child = folder->element->GetFirstChild();
                       child != nullptr && !IsPresetElement(*child); child = child->GetNext())
                      ++offset;
                  // In a folder whose children are two sub-folders followed by presets, offset is
                  // 2, so moving row 0 to row 1 moves child 2 to position 3. This relies on the
                  // presets standing together after the first one.
                  folder->element->MoveChild(sourceRow + offset, targetRow + offset);
                  if (manager_.IsActive())
                      manager_.WriteBack();
              }
              // Also runs when no folder is selected, so the list shows the document's order again
              // whatever the drag did to its rows.
              RefreshPresetList();
          });
}

// Receives null when the drop was outside the rows and then does nothing. It does not refresh the
// list itself, because the end of the drag calls OnDragEnded, which does.
void ZPresetsWindow::MoveSelectedPresetToFolder(ZPresetTreeNode* folder)
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (preset == nullptr || folder == nullptr || folder->element == nullptr)
        return;
    Guard(true, [&] { manager_.MovePresetToFolder(*preset, *folder->element); });
}

void ZPresetsWindow::OnDragEnded()
{
    // A drag that went over other folders leaves the tree on the folder the list shows.
    if (currentFolder_ != nullptr && currentFolder_ != tree_->GetSelected())
    {
        // Must happen before the refresh below, which lists whatever folder the tree has selected
        // and would otherwise switch to the one last hovered over.
        tree_->SetSelected(currentFolder_);
        tree_->ScrollToNode(currentFolder_);
    }
    RefreshPresetList();
}

void ZPresetsWindow::SubmitPreset()
{
    if (list_->GetSelectedPreset() == nullptr)
        return;
    // Builds the tree anew from the document in memory; the selected preset is neither sent nor
    // changed.
    Guard(true, [&] { RebuildTree(); });
}

void ZPresetsWindow::DownloadPresets()
{
    Guard(true, [&] { RebuildTree(); });
}

// ---- Folders ----

void ZPresetsWindow::NewFolder()
{
    ZPresetTreeNode* parent = tree_->GetSelected();
    if (parent == nullptr)
        return;
    ZString name("New folder ");
    // The dialog works on name directly. Leaving it without confirming returns before the document
    // or the tree has been touched.
    if (!ShowEditDialog(*this, ZString("Enter the name of the new folder"), name, true, ZCharFilter::AnyCharacter(),
                        false))
        return;
    Guard(true,
          [&]
          {
              ZXMLNode& element = manager_.AddFolder(*parent->element, name);
              // The node is added by hand instead of through RebuildTree, so the other folders
              // keep their open or closed state. It stands last among its siblings until the next
              // build sorts them.
              ZPresetTreeNode& node = parent->AppendChild(element, name);
              tree_->SetSelected(&node);
              tree_->RebuildRows();
              // Scrolling comes after RebuildRows, since the new node has no row before that.
              tree_->ScrollToNode(&node);
              RefreshPresetList();
          });
}

void ZPresetsWindow::RenameFolder()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    // The root is refused: it has no parent and is shown under the fixed name Root.
    if (folder == nullptr || folder->GetParent() == nullptr)
        return;
    ZString name = folder->name;
    if (!ShowEditDialog(*this, ZString("Enter the new name of the folder"), name, true, ZCharFilter::AnyCharacter(),
                        false))
        return;
    Guard(true,
          [&]
          {
              manager_.RenameFolder(*folder->element, name);
              // The node takes the name only after the manager has accepted it, so an exception
              // cannot leave the tree showing a name the document lacks. The folder keeps its
              // place among its siblings until the next build.
              folder->name = name;
              tree_->RebuildRows();
              RefreshPresetList();
          });
}

void ZPresetsWindow::DeleteFolder()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr || folder->GetParent() == nullptr)
        return;
    if (!ShowQuestionBox(*this, PresetsRichCaption(ZPresetManager::GetDeleteFolderQuestion(folder->name)), true))
        return;
    Guard(true,
          [&]
          {
              ZPresetTreeNode* parent = folder->GetParent();
              // Parent and element are copied out first, because RemoveChild destroys the node
              // they are read from.
              ZXMLNode* element = folder->element;
              // The selection moves to the parent before the node is destroyed, so the tree is not
              // left pointing at a deleted node.
              tree_->SetSelected(parent);
              parent->RemoveChild(*folder);
              // The element goes after the nodes that refer to it or to folders inside it. If this
              // throws, Guard reloads the document and builds the removed node again.
              manager_.DeleteFolder(*element);
              tree_->RebuildRows();
              tree_->ScrollToNode(parent);
              RefreshPresetList();
          });
}

// ---- Editing ----

void ZPresetsWindow::AddPreset()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr)
        return;
    ZXMLNode* selected = list_->GetSelectedPreset();
    // The selected preset's name serves as the proposal for the new one; without a selection the
    // proposal is empty.
    const ZString proposed =
        selected != nullptr ? selected->GetAttributeText(ZPresetKeys::kName, ZString()) : ZString();
    Guard(true,
          [&]
          {
              // A null result means that no preset was added, and the window then stays open.
              // Otherwise the window ends with the value the Close button uses.
              if (manager_.AddPresetToFolder(*folder->element, nullptr, list_->GetCount(), proposed) != nullptr)
                  EndModal(2);
          });
}

void ZPresetsWindow::AddRandomNamedPreset()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr)
        return;
    Guard(true,
          [&]
          {
              if (manager_.AddRandomNamedPreset(*folder->element, nullptr, list_->GetCount()) != nullptr)
                  EndModal(2);
          });
}

void ZPresetsWindow::RandomRenamePreset()
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (preset == nullptr)
        return;
    Guard(true,
          [&]
          {
              manager_.RandomRenamePreset(*preset);
              // Needed because the row's caption was made from the former name; with sorting on,
              // the row may also move.
              RefreshPresetList();
          });
}

void ZPresetsWindow::SortPresetsPermanently()
{
    ZPresetTreeNode* folder = tree_->GetSelected();
    if (folder == nullptr)
        return;
    Guard(true,
          [&]
          {
              // Changes the order of the presets in the document itself, unlike sortByName_, which
              // is only handed to the list content as a display option.
              manager_.SortPresets(*folder->element);
              RefreshPresetList();
          });
}

void ZPresetsWindow::RenamePreset()
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (preset == nullptr)
        return;
    ZString name = preset->GetAttributeText(ZPresetKeys::kName, ZString());
    ZString info = preset->GetAttributeText(ZPresetKeys::kInfo, ZString());
    if (!ShowEditDialogWithInfo(*this, ZString("Rename preset"), name, ZString("Information"), info, true,
                                ZCharFilter::AnyCharacter(), false))
        return;
    Guard(true,
          [&]
          {
              // Name and information are handed over together, so text the user left alone in the
              // dialog is passed on unchanged.
              manager_.RenamePreset(*preset, name, info);
              RefreshPresetList();
          });
}

void ZPresetsWindow::ReplacePreset()
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (preset == nullptr)
        return;
    if (!ShowQuestionBox(*this, PresetsRichCaption(ZPresetManager::GetReplaceQuestion(*preset, presetsNamed_)), true))
        return;
    Guard(true,
          [&]
          {
              manager_.ReplacePreset(*preset, nullptr, list_->GetCount(), presetsNamed_);
              // Ends the window without looking at a result; only an exception from the manager
              // keeps it open.
              EndModal(2);
          });
}

void ZPresetsWindow::DeletePreset()
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (tree_->GetSelected() == nullptr || preset == nullptr)
        return;
    if (!ShowQuestionBox(*this, PresetsRichCaption(ZPresetManager::GetDeleteQuestion(*preset, presetsNamed_)), true))
        return;
    Guard(true,
          [&]
          {
              // The row goes before its element.
              list_->GetItems().RemoveAt(list_->GetCurrent());
              // preset points at the document's element and not at the row, so it is still valid
              // after RemoveAt has destroyed the row.
              manager_.DeletePreset(*preset);
              RefreshPresetList();
          });
}

void ZPresetsWindow::ToggleFavourite()
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (preset == nullptr)
        return;
    Guard(true,
          [&]
          {
              manager_.ToggleFavourite(*preset);
              // While only favourites are shown, a preset that has just lost its mark leaves the
              // list here.
              RefreshPresetList();
          });
}

void ZPresetsWindow::EditPresetInfo()
{
    ZXMLNode* preset = list_->GetSelectedPreset();
    if (preset == nullptr)
        return;
    ZString name = preset->GetAttributeText(ZPresetKeys::kName, ZString());
    ZString info = preset->GetAttributeText(ZPresetKeys::kInfo, ZString());
    if (!ShowEditDialogMultiLineInput(*this, ZString("Preset information"), info, true, ZCharFilter::AnyCharacter(),
                                      false))
        return;
    Guard(true,
          [&]
          {
              // An emptied text is stored empty.
              preset->SetAttribute(ZPresetKeys::kInfo, ZVariant(info));
              // The attribute is set on the element directly and not through one of the manager's
              // operations, so the document has to be written from here.
              manager_.WriteBack();
              // The refresh ends in ShowSelectedInfo, which puts the new text into the information
              // field.
              RefreshPresetList();
          });
}

// ---- Switches ----

void ZPresetsWindow::OnAutoOpen()
{
    // The list follows at the next selection, search or edit.
    tree_->SetTreeFlags(uint8_t(autoOpen_ ? tree_->GetTreeFlags() | ZPresetTree::kOpenPathOnly
                                          : tree_->GetTreeFlags() & ~ZPresetTree::kOpenPathOnly));
}

void ZPresetsWindow::OnOpenAll() { tree_->SetSubtreeOpen(nullptr, true, true); }

void ZPresetsWindow::OnCloseAll() { tree_->SetSubtreeOpen(nullptr, false, true); }

void ZPresetsWindow::OnClearSearch()
{
    if (searchField_ == nullptr)
        return;
    searchField_->SetText(ZString());
    // Called explicitly, so the full list returns whether or not SetText raises the field's change
    // event.
    RefreshPresetList();
}

// ---- Opening ----

namespace
{
// An invisible child of the opener that serves as a notice of its end. When the opener's children
// are destroyed, the destructor clears the manager's part, and that deletes the presets window
// before it can outlive its opener.
class ZOpenerWatch final : public ZControl
{
public:
    ZOpenerWatch(ZControl& opener, ZPresetManager& manager)
        : ZControl(&opener, ZString("presetswindowwatch")), manager_(manager), part_(manager.GetPart())
    {
        SetVisible(false);
    }
    ~ZOpenerWatch() override
    {
        // Acts only if the manager still holds the part seen at construction; a window closed or
        // replaced since then is left alone. part_ is only compared and never dereferenced, as it
        // may already be gone.
        if (part_ != nullptr && manager_.GetPart() == part_)
            manager_.SetPart(nullptr);
    }
    void Forget() { part_ = nullptr; }

private:
    ZPresetManager& manager_;
    const ZPresetManagerPart* part_;
};
}  // namespace

// Replaces the opener's former watch with one for the manager's present part. The part must
// therefore be set before this call, since the watch reads it when it is constructed.
void ReleaseWithOpener(ZPresetManager& manager, ZControl& opener)
{
    // Walks over a copy of the child list, because deleting a watch removes it from the opener's
    // own list during the loop.
    for (ZControl* child : std::vector<ZControl*>(opener.GetChildren()))
        if (auto* watch = dynamic_cast<ZOpenerWatch*>(child))
        {
            // Without this the old watch could clear the new part as it is deleted, for example if
            // the new part was allocated at the address of the old one.
            watch->Forget();
            delete watch;
        }
    new ZOpenerWatch(opener, manager);
}

// Works as a switch: if the manager's window is already on the screen, the call closes it and
// opens nothing. A window that exists but is hidden or has no size does not count as open and is
// replaced by a new one.
void ShowPresetsWindow(ZPresetManager& manager, ZControl& opener, bool modal)
{
    if (ZPresetsWindow* open = ZPresetsWindow::Of(manager);
        open != nullptr && open->GetWidth() > 0 && open->GetHeight() > 0 && open->IsWindowShown())
    {
        // Clearing the part destroys the ZPresetsWindowPart, whose destructor deletes the window;
        // open must not be used after this.
        manager.SetPart(nullptr);
        return;
    }
    // The window is complete before the manager's part is touched, so an exception from the
    // constructor leaves the manager with the part it had.
    auto window = std::make_unique<ZPresetsWindow>(manager, opener);
    // Taken before release() empties the unique_ptr, as the window still has to be shown below.
    ZPresetsWindow& shown = *window;
    manager.SetPart(std::make_unique<ZPresetsWindowPart>(window.release()));
    ReleaseWithOpener(manager, opener);
    const ZControl* openerWindow = opener.GetWindow();
    // An opener whose window is modal makes the presets window modal too, even if the caller did
    // not ask for it.
    if (modal || (openerWindow != nullptr && openerWindow->IsModal()))
        shown.ShowModalAsync();
    else
        shown.Show();
}
