#include "library/gui/presets/ZPluginPresetsWindow.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/edits/ZCharFilter.h"
#include "library/gui/controls/lists/ZListBox.h"
#include "library/gui/controls/lists/ZListItem.h"
#include "library/gui/presets/ZPresetsWindow.h"
#include "library/gui/presets/dialogs/ZEditorDialog.h"
#include "library/gui/presets/dialogs/ZMessageBox.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZWindowsModule.h"
#include "library/io/files/ZFile.h"
#include "library/io/files/ZFileTypeFilter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/params/presets/ZPresetManager.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"

#include <memory>
#include <vector>

namespace
{
constexpr ZTextFlags kSetButtonText = ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;

// The manager keeps a preset set's window through this part: deleting the part deletes the window.
class ZPluginPresetsWindowPart final : public ZPresetManagerPart
{
public:
    explicit ZPluginPresetsWindowPart(ZPluginPresetsWindow* window) : window_(window) {}
    ~ZPluginPresetsWindowPart() override { delete window_; }
    ZPluginPresetsWindow* Get() const { return window_; }

private:
    ZPluginPresetsWindow* window_;
};

// A button's click calling one of the window's actions.
class ZSetWindowAction final : public ZWatchList
{
public:
    ZSetWindowAction(ZPluginPresetsWindow& window, void (ZPluginPresetsWindow::*handler)())
        : window_(window), handler_(handler)
    {
    }
    void OnClicked(ZEvent32::PayloadType*) { (window_.*handler_)(); }

private:
    ZPluginPresetsWindow& window_;
    void (ZPluginPresetsWindow::*handler_)();
};

bool SameText(const ZString& a, const ZString& b)
{
    return a.Length() == b.Length() && a.CompareRegion(0, b, 0, a.Length()) == 0;
}

ZString WindowTitle(const ZString& presetID)
{
    if (presetID.IsEmpty())
        return ZString("Presets");
    ZString upper = presetID;
    upper.MakeUpperAscii();
    return ZString("Presets for ") + upper;
}

void Replace(ZItemListBox& list, const std::vector<ZString>& rows)
{
    ZArrayItemSource& items = list.GetItems();
    items.Clear();
    items.Reserve(int32_t(rows.size()));
    for (const ZString& row : rows)
        list.AddItem(row);
    list.Refresh();
}

ZCaption Question(const char* text, const ZString& name)
{
    ZFormatter message{ZString(text)};
    message.AppendString(name);
    return ZCaption(message.GetText(), kMessageFlags);
}
}  // namespace

ZPluginPresetsWindow* ZPluginPresetsWindow::Of(const ZPresetManager& holder)
{
    auto* part = dynamic_cast<ZPluginPresetsWindowPart*>(holder.GetPart());
    return part != nullptr ? part->Get() : nullptr;
}

ZPluginPresetsWindow::ZPluginPresetsWindow(ZControl& clicked, ZAudioPlugin& plugin, const ZString& presetID)
    : ZControl(nullptr, ZString("PluginPresets")), plugin_(plugin), presetID_(presetID)
{
    ZPluginDefinition* definition = plugin_.GetDefinition();
    if (definition == nullptr)
        throw ZException(ZString("Unknown preset ID."));
    (void)definition->GetPresetByID(presetID_);
    presetFolder_ = plugin_.GetPresetFolder(presetID_);
    if (!DirectoryExists(presetFolder_))
        CreateDirectoryPath(presetFolder_);
    foldersShown_ = definition->GetPresetFolders() != 0;

    builtInStyle_ = MakePresetsWindow(*this, clicked, WindowTitle(presetID_));
    SetBounds(0, 0, kDefaultWidthPx, kDefaultHeightPx);
    SetMinimumSize(300, 300);
    GetLook().captionSize = 1;
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
    {
        auto* captionRoom = new ZControl(this, ZString("captionroom"));
        captionRoom->SetControlType(ZControlType::NoBackground);
        captionRoom->SetMinimumSize(0, style->GetCaptionHeight(ZControlType::Window, GetLook().captionSize, false));
        AddLayout<ZSideLayout>(ZSideLayout::kTop).Add(*captionRoom);
    }

    ZLayout& closeRow = AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    auto* close = new ZButton(this, ZString("Close"), ZCaption(ZString("Close"), kSetButtonText));
    close->SetMinimumSize(80, 24);
    close->SetModalValue(2);
    close->RegisterAsWindowButton();
    closeRow.Add(*close);

    // The folders at the left, the presets beside them in the rest.
    if (foldersShown_)
    {
        folderList_ = new ZItemListBox(this, ZString("Folders"));
        folderList_->SetTitle(ZString("Folders"));
        folderList_->GetLook().captionSize = 2;
        folderList_->SetMinimumSize(180, 200);
        folderList_->GetChangeEvent().Connect(this, &ZPluginPresetsWindow::OnFolderSelection);
        ZLayout& folderRow = folderList_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
        AddButton(*folderList_, folderRow, "New", &ZPluginPresetsWindow::CreateFolder);
        AddLayout<ZSideLayout>(ZSideLayout::kLeft).Add(*folderList_);
    }
    presetList_ = new ZItemListBox(this, ZString("Presets"));
    if (foldersShown_)
    {
        presetList_->SetTitle(ZString("Presets"));
        presetList_->GetLook().captionSize = 2;
    }
    presetList_->SetMinimumSize(160, 200);
    presetList_->GetCell().stretchX = 100;
    presetList_->GetActivationEvent().Connect(this, &ZPluginPresetsWindow::OnPresetActivated);
    ZLayout& presetRow = presetList_->AddLayout<ZSideLayout>(ZSideLayout::kBottom);
    AddButton(*presetList_, presetRow, "Load", &ZPluginPresetsWindow::LoadSelectedPreset);
    AddButton(*presetList_, presetRow, "New", &ZPluginPresetsWindow::CreatePreset);
    AddButton(*presetList_, presetRow, "Replace", &ZPluginPresetsWindow::ReplacePreset);
    AddButton(*presetList_, presetRow, "Delete", &ZPluginPresetsWindow::DeletePreset);
    AddLayout<ZOverlayLayout>(true).Add(*presetList_);
    RefreshFolderList();
    presetList_->SetFocus();
    RefreshPresetList();

    ComputeMinimumSizes();
    Relayout();
    if (auto* style = dynamic_cast<ZStyle*>(GetPaintHook().GetStyle()))
        for (ZControl* control :
             {static_cast<ZControl*>(this), static_cast<ZControl*>(folderList_), static_cast<ZControl*>(presetList_)})
            if (control != nullptr)
                style->InitialiseCaption(*control);
}

ZPluginPresetsWindow::~ZPluginPresetsWindow()
{
    if (builtInStyle_ != nullptr)
        PaintWindowWith(*this, nullptr);
}

void ZPluginPresetsWindow::AddButton(ZControl& parent, ZLayout& row, const char* name,
                                     void (ZPluginPresetsWindow::*handler)())
{
    auto* button = new ZButton(&parent, ZString(name), ZCaption(ZString(name), kSetButtonText));
    button->SetTabStop(false);
    row.Add(*button);
    auto action = std::make_unique<ZSetWindowAction>(*this, handler);
    button->GetClickEvent().Connect(action.get(), &ZSetWindowAction::OnClicked);
    actions_.push_back(std::move(action));
}

// ---- The lists ----

void ZPluginPresetsWindow::RefreshFolderList()
{
    if (folderList_ == nullptr)
        return;
    ZStringArray found;
    ZFile::GetFileList(kListFolders, presetFolder_, presetFolder_, found, nullptr);
    folderNames_.clear();
    std::vector<ZString> rows{ZString("Root")};
    for (int32_t i = 0; i < found.GetCount(); ++i)
    {
        const ZString& name = found[i];
        // The folders of the other preset sets.
        if (name.IsEmpty() || name[0] == u'@')
            continue;
        folderNames_.push_back(name);
        rows.push_back(name);
    }
    Replace(*folderList_, rows);
    const ZString current = plugin_.GetCurrentPresetFolder(presetID_);
    int32_t row = 0;
    for (size_t k = 0; k < folderNames_.size() && !current.IsEmpty(); ++k)
        if (SameText(folderNames_[k], current))
        {
            row = int32_t(k) + 1;
            break;
        }
    folderList_->SelectIndex(row, false);
}

ZString ZPluginPresetsWindow::GetChosenFolder() const
{
    if (folderList_ == nullptr)
        return ZString();
    const int32_t row = folderList_->GetCurrent();
    return row >= 1 && size_t(row) <= folderNames_.size() ? folderNames_[size_t(row - 1)] : ZString();
}

void ZPluginPresetsWindow::RefreshPresetList()
{
    ZFileTypeFilter filter;
    filter.AddGroup(ZString("Presets"), ZString("preset"));
    ZStringArray found;
    const ZString chosen = GetChosenFolder();
    const ZString folder = chosen.IsEmpty() ? presetFolder_ : CombinePath(presetFolder_, chosen);
    ZFile::GetFileList(kListFiles, folder, folder, found, &filter);
    presetNames_.clear();
    for (int32_t i = 0; i < found.GetCount(); ++i)
        presetNames_.push_back(GetFileTitle(found[i]));
    Replace(*presetList_, presetNames_);
    ZString current;
    try
    {
        current = plugin_.GetCurrentPresetName(presetID_);
    }
    catch (const ZException&)
    {
        // No current preset to select.
    }
    for (size_t k = 0; k < presetNames_.size(); ++k)
        if (SameText(presetNames_[k], current))
        {
            presetList_->SelectIndex(int32_t(k), false);
            presetList_->EnsureVisible(int32_t(k));
            break;
        }
    presetList_->Invalidate();
}

bool ZPluginPresetsWindow::GetSelectedName(ZString& name) const
{
    const int32_t row = presetList_->GetCurrent();
    // A row left over from a longer list is no selection.
    if (row < 0 || size_t(row) >= presetNames_.size())
        return false;
    name = presetNames_[size_t(row)];
    return true;
}

// ---- Actions ----

template <class Action>
void ZPluginPresetsWindow::Guard(const Action& action)
{
    try
    {
        action();
    }
    catch (const ZException& e)
    {
        ShowErrorBox(*this, ZCaption(e.GetMessage(), kMessageFlags));
    }
    try
    {
        RefreshFolderList();
        RefreshPresetList();
    }
    catch (const ZException& e)
    {
        ShowErrorBox(*this, ZCaption(e.GetMessage(), kMessageFlags));
    }
}

void ZPluginPresetsWindow::LoadSelectedPreset()
{
    ZString name;
    if (!GetSelectedName(name))
        return;
    Guard([&] { plugin_.LoadPresetFileAsCurrent(GetChosenFolder(), name, presetID_); });
}

void ZPluginPresetsWindow::CreateFolder()
{
    ZString name;
    if (!ShowEditDialog(*this, ZString("Create new preset folder"), name, true, ZCharFilter::AnyCharacter(), false))
        return;
    Guard([&] { CreateDirectoryPath(CombinePath(presetFolder_, name)); });
}

void ZPluginPresetsWindow::CreatePreset()
{
    ZString name;
    if (!ShowEditDialog(*this, ZString("Create new preset"), name, true, ZCharFilter::AnyCharacter(), false))
        return;
    Guard([&] { plugin_.SavePresetFile(GetChosenFolder(), name, presetID_); });
}

void ZPluginPresetsWindow::ReplacePreset()
{
    ZString name;
    if (!GetSelectedName(name))
        return;
    if (!ShowQuestionBox(*this, Question("Are you sure you want to replace preset '{0}'?", name), true))
        return;
    Guard([&] { plugin_.SavePresetFile(GetChosenFolder(), name, presetID_); });
}

void ZPluginPresetsWindow::DeletePreset()
{
    ZString name;
    if (!GetSelectedName(name))
        return;
    if (!ShowQuestionBox(*this, Question("Are you sure you want to delete preset '{0}'?", name), true))
        return;
    Guard(
        [&]
        {
            const ZString folder = GetChosenFolder();
            const ZString directory = folder.IsEmpty() ? presetFolder_ : CombinePath(presetFolder_, folder);
            ZFile::Delete(CombinePath(directory, name + ZString(".preset")));
        });
}

// ---- Opening and closing ----

void TogglePresetsWindow(ZPresetManager& holder, ZAudioPlugin& plugin, ZControl& clicked, const ZString& presetID)
{
    ZControl* shown = ZPresetsWindow::Of(holder);
    if (shown == nullptr)
        shown = ZPluginPresetsWindow::Of(holder);
    if (shown != nullptr && shown->GetWidth() > 0 && shown->GetHeight() > 0 && shown->IsWindowShown())
    {
        holder.SetPart(nullptr);
        return;
    }
    holder.SetPart(nullptr);
    if (presetID.IsEmpty())
    {
        ShowPresetsWindow(holder, clicked, false);
        return;
    }
    auto window = std::make_unique<ZPluginPresetsWindow>(clicked, plugin, presetID);
    ZPluginPresetsWindow& built = *window;
    holder.SetPart(std::make_unique<ZPluginPresetsWindowPart>(window.release()));
    ReleaseWithOpener(holder, clicked);
    const ZControl* clickedWindow = clicked.GetWindow();
    if (clickedWindow != nullptr && clickedWindow->IsModal())
        built.ShowModalAsync();
    else
        built.Show();
}
