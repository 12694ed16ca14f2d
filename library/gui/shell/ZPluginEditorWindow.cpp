#include "library/gui/shell/ZPluginEditorWindow.h"

#include "library/core/ZException.h"
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZControlHelpWindow.h"
#include "library/gui/shell/ZControlStructure.h"
#include "library/gui/shell/ZPluginGUI.h"
#include "library/gui/styles/ZTexturedStyle.h"
#include "library/gui/window/ZWindowSystem.h"
#include "library/params/host/ZAudioPluginInterface.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/host/ZAudioPluginAdapter.h"

#include <vector>

namespace
{
// The caption shortcut of the editor's windows, filed under the module of the editor they belong to.
void ExportFromCaption(ZControl& window, uint32_t modifiers)
{
    const ZModule* module = nullptr;
    for (ZControl* w = &window; w != nullptr && module == nullptr; w = w->GetOwnerWindow())
        if (auto* editor = dynamic_cast<ZPluginEditorWindow*>(w))
            if (ZAudioPluginInterface* adapter = editor->GetPlugin().GetAdapter())
                module = adapter->GetModule();
    HandleCaptionExportClick(window, modifiers, module);
}
}  // namespace

namespace shell_detail
{
ZRootHold::ZRootHold() : root(&ZPluginGUI::AcquireRoot()) {}
ZRootHold::~ZRootHold() { ZPluginGUI::ReleaseRoot(); }
}  // namespace shell_detail

ZPluginEditorWindow::ZPluginEditorWindow(ZAudioPlugin& plugin, const ZString& name)
    : ZControl(nullptr, name), plugin_(plugin)
{
    SetRoot(root);
    SetControlType(ZControlType::Window);
    SetTitle(name);
    // F1 over any control opens its help.
    SetWindowF1Help(true);
    if (GetControlHelpHandler() == nullptr)
        ZControlHelpWindow::Install();
    ZCaptionPanel::SetExportHook(&ExportFromCaption);
    root->GetTickEvent().Connect(this, &ZPluginEditorWindow::OnGUITick);
}

ZPluginEditorWindow::~ZPluginEditorWindow()
{
    // The native window goes while the window system is still held for it.
    if (ZControl::HasNativeWindow())
        UnregisterWindow();
    if (holdsWindowSystem_)
        ZPluginGUI::ReleaseWindowSystem();
    holdsWindowSystem_ = false;
}

void ZPluginEditorWindow::OnGUITick(ZEventPayload16*) { plugin_.ProcessUpdateIfEditorOpen(); }

void ZPluginEditorWindow::PrepareContents()
{
    SetCentreOnOpen(false);
    GetWindowStateOptions().autoSaveState = false;
    SetFocus();
    BuildTabChain();
    RefreshContents();
}

bool ZPluginEditorWindow::OpenNativeWindow(bool asApplicationWindow)
{
    if (ZControl::HasNativeWindow() || nativePending_)
        return false;
    nativePending_ = true;
    asApplicationWindow_ = asApplicationWindow;
    return true;
}

void ZPluginEditorWindow::CreateNativeWindow(uint64_t hostWindow)
{
    if (!holdsWindowSystem_)
    {
        ZPluginGUI::AcquireWindowSystem();
        holdsWindowSystem_ = true;
    }
    ZNativeWindowOptions options;
    options.parentId = hostWindow;
    options.toolWindow = !asApplicationWindow_;
    options.title = GetTitle();
    // A child sits at the host window's origin.
    MakeWindow(nullptr, GetTitle(), ZPoint{0, 0}, ZControl::GetWidth(), ZControl::GetHeight(), options);
    if (hostWindow != 0)
        SetBounds(0, 0, ZControl::GetWidth(), ZControl::GetHeight());
    nativePending_ = false;
}

void ZPluginEditorWindow::SetHostParentWindow(uint64_t hostWindow)
{
    if (hostWindow == hostParent_ && (ZControl::HasNativeWindow() || hostWindow == 0))
        return;
    // X embeds a window when it is made: a window of another parent is made again under the new one.
    const bool wanted = nativePending_ || ZControl::HasNativeWindow();
    if (ZControl::HasNativeWindow())
        UnregisterWindow();
    hostParent_ = hostWindow;
    if (wanted && hostWindow != 0)
        CreateNativeWindow(hostWindow);
    else if (wanted)
        nativePending_ = true;
}

void ZPluginEditorWindow::ShowContents()
{
    if (!ZControl::HasNativeWindow() && nativePending_)
        CreateNativeWindow(hostParent_);
    Show();
}

void ZPluginEditorWindow::HideContents()
{
    if (ZControl::HasNativeWindow())
        HideWindowTree();
}

void ZPluginEditorWindow::CloseNativeWindow()
{
    nativePending_ = false;
    if (ZControl::HasNativeWindow())
    {
        OnClose();
        // The windows over the editor (the presets window) lose their native windows with it, while the display
        // connection that made them is still open: the next opening's connection may hand out the same ids.
        for (ZControl* owned : std::vector<ZControl*>(GetOwnedWindows()))
            owned->UnregisterWindow();
        UnregisterWindow();
    }
    hostParent_ = 0;
    if (holdsWindowSystem_)
    {
        holdsWindowSystem_ = false;
        ZPluginGUI::ReleaseWindowSystem();
    }
}

double ZPluginEditorWindow::GetScale() const
{
    if (const ZWindowSystem* system = root->GetWindowSystem())
        scale_ = system->GetGlobalScale();
    return scale_;
}

void ZPluginEditorWindow::GetPrimaryWorkArea(int32_t& widthPx, int32_t& heightPx) const
{
    if (const ZWindowSystem* system = root->GetWindowSystem())
    {
        const ZRect area = system->GetPointMonitorRect(nullptr);
        areaWidth_ = area.IsEmpty() ? 0 : area.right - area.left + 1;
        areaHeight_ = area.IsEmpty() ? 0 : area.bottom - area.top + 1;
    }
    widthPx = areaWidth_;
    heightPx = areaHeight_;
}

void ZPluginEditorWindow::SetWindowSize(int32_t widthPx, int32_t heightPx)
{
    if (ZControl::HasNativeWindow())
        SetSize(widthPx, heightPx);
    else
        SetBounds(GetX(), GetY(), widthPx, heightPx);
    SetCentreOnOpen(false);
}

ZParameter* ZPluginEditorWindow::FindParameterAt(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= ZControl::GetWidth() || y >= ZControl::GetHeight())
        return nullptr;
    // The deepest control only: a panel under the knobs names no parameter.
    auto* control = dynamic_cast<ZValueControl*>(HitTest(x, y));
    auto* binding = control != nullptr ? dynamic_cast<ZParameterBinding*>(control->GetBinding()) : nullptr;
    return binding != nullptr ? &binding->GetParameter() : nullptr;
}

void ZPluginEditorWindow::RefreshContents()
{
    Relayout();
    Invalidate();
}

void ZPluginEditorWindow::OnSizeChanged()
{
    const int32_t width = ZControl::GetWidth(), height = ZControl::GetHeight();
    if (width == reportedWidth_ && height == reportedHeight_)
        return;
    reportedWidth_ = width;
    reportedHeight_ = height;
    if (ZAudioPluginAdapter* adapter = plugin_.GetHostAdapter())
        adapter->ChangeEditorSize(width, height);
}
