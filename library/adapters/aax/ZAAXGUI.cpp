/*
 * Ties the plug-in's editor to the view that an AAX host provides. CreateViewContents finds the
 * adapter and creates the editor, CreateViewContainer puts its window into the host's, and
 * TimerWakeup keeps the GUI served while it is open. DeleteViewContainer only closes the editor;
 * its window is destroyed with this object. In the other direction, ChangeEditorSize passes a new
 * editor size to the host's container.
 */
#include "library/adapters/aax/ZAAXGUI.h"

#include "library/adapters/aax/ZAudioPluginAAXAdapter.h"
#include "library/core/ZException.h"
#include "library/gui/shell/ZPluginGUI.h"
#include "library/plugin/ZAudioPlugin.h"

using namespace platform::aax;

ZAAXGUI::~ZAAXGUI()
{
    if (adapter_ == nullptr)
        return;
    // Detached first, so a size change during the window's destruction finds no editor and returns
    // early.
    adapter_->SetAttachedEditor(nullptr);
    ZContainExceptions("ZAAXGUI::~ZAAXGUI", [&] { adapter_->GetPlugin().DestroyPluginWindow(); });
}

void ZAAXGUI::CreateViewContents()
{
    // CreateViewContainer calls this as well, so a second call must not create another editor.
    if (adapter_ != nullptr)
        return;
    adapter_ = dynamic_cast<ZAudioPluginAAXAdapter*>(GetEffectParameters());
    if (adapter_ == nullptr)
        return;
    adapter_->SetAttachedEditor(this);
    adapter_->GetPlugin().CreateEditor();
}

void ZAAXGUI::CreateViewContainer()
{
    CreateViewContents();
    void* window = GetViewContainerPtr();
    // The host's native window kind of this system: an X window on Linux (a Win32 window where AAX hosts run).
    if (adapter_ == nullptr || window == nullptr || GetViewContainerType() != AAX_eViewContainer_Type_X11Window)
        return;
    ZContainExceptions("ZAAXGUI::CreateViewContainer",
                       [&]
                       {
                           ZAudioPlugin& plugin = adapter_->GetPlugin();
                           if (plugin.GetEditorContents() == nullptr)
                               return;
                           // The window stays hidden until it has the host's window as parent;
                           // shown earlier, it could appear as a separate top-level window.
                           plugin.SetEditorVisible(false);
                           plugin.OpenEditorWindow(false);
                           plugin.GetEditorContents()->SetHostParentWindow(
                               uint64_t(reinterpret_cast<uintptr_t>(window)));
                           plugin.SetEditorOpen(true);
                           plugin.SetEditorVisible(true);
                       });
}

void ZAAXGUI::DeleteViewContainer()
{
    if (adapter_ == nullptr || adapter_->GetPlugin().GetEditorContents() == nullptr)
        return;
    ZContainExceptions("ZAAXGUI::DeleteViewContainer", [&] { adapter_->GetPlugin().SetEditorOpen(false); });
}

AAX_Result ZAAXGUI::GetViewSize(AAX_Point* size) const
{
    if (adapter_ == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (size == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // Without editor contents the size is 0 by 0 and the call still succeeds.
    const ZPluginEditorContents* contents = adapter_->GetPlugin().GetEditorContents();
    size->vert = contents != nullptr ? float(contents->GetHeight()) : 0.0f;
    size->horz = contents != nullptr ? float(contents->GetWidth()) : 0.0f;
    return AAX_SUCCESS;
}

AAX_Result ZAAXGUI::TimerWakeup()
{
    if (adapter_ != nullptr && adapter_->GetPlugin().IsEditorOpen())
        ZPluginGUI::ServeHostLoop();
    return AAX_SUCCESS;
}

int32_t ZAudioPluginAAXAdapter::ChangeEditorSize(int32_t width, int32_t height)
{
    ZAAXGUI* gui = GetAttachedEditor();
    if (gui == nullptr || GetPlugin().GetEditorContents() == nullptr)
        return 0;
    int32_t idle = 0;
    // Only the caller that changes 0 to 1 goes on. If SetViewSize leads back here, the nested call
    // finds 1 and returns, which stops the recursion.
    if (!GetResizeBusy().compare_exchange_strong(idle, 1))
        return 0;
    if (AAX_IViewContainer* container = gui->GetViewContainer())
    {
        // AAX_Point takes the vertical value first: 800 wide and 600 high is {600, 800}.
        AAX_Point size{float(height), float(width)};
        container->SetViewSize(size);
    }
    GetResizeBusy().store(0);
    return 0;
}
