// The VST 2 editor of the adapter: the rectangle hosts ask for before and after opening, embedding in the host's
// X window, the idle calls that serve the X connection and the GUI's timers, keys, and the plug-in's resize
// requests. Every call comes on the host's GUI thread; nothing thrown reaches the host.
#include "library/adapters/ZEditorTranslation.h"
#include "library/adapters/vst2/ZAudioPluginVSTAdapter.h"
#include "library/core/ZException.h"
#include "library/gui/shell/ZPluginEditorWindow.h"
#include "library/gui/shell/ZPluginGUI.h"
#include "library/plugin/ZAudioPlugin.h"

#include <algorithm>
#include <cstdint>

using namespace vst2;

namespace
{
// Shared by every instance, rewritten by every getRect: hosts read it before their next call.
ERect editorRect{};
}  // namespace

bool ZAudioPluginVSTAdapter::getRect(ERect** rect)
{
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::ZEditor::getRect",
        [&]
        {
            ZAudioPlugin& plugin = GetPlugin();
            if (!plugin.CreateEditor())
                return false;
            const ZPluginEditorContents& contents = *plugin.GetEditorContents();
            editorRect.top = 0;
            editorRect.left = 0;
            editorRect.right = int16_t(std::min<int32_t>(ReportedEditorLength(contents.GetWidth()), INT16_MAX));
            editorRect.bottom = int16_t(std::min<int32_t>(ReportedEditorLength(contents.GetHeight()), INT16_MAX));
            if (rect != nullptr)
                *rect = &editorRect;
            return true;
        },
        false);
}

bool ZAudioPluginVSTAdapter::open(void* parentWindow)
{
    systemWindow_ = parentWindow;
    bool took = false;
    const bool opened = ZContainExceptions(
        "ZAudioPluginVSTAdapter::ZEditor::open",
        [&]
        {
            ZAudioPlugin& plugin = GetPlugin();
            if (!plugin.CreateEditor())
                return false;
            int32_t idle = 0;
            took = GetResizeBusy().compare_exchange_strong(idle, 1);
            plugin.SetEditorVisible(false);
            plugin.OpenEditorWindow(false);
            plugin.GetEditorContents()->SetHostParentWindow(uint64_t(reinterpret_cast<uintptr_t>(parentWindow)));
            plugin.SetEditorOpen(true);
            plugin.ResizeEditor(true);
            plugin.SetEditorVisible(true);
            return true;
        },
        false);
    if (took)
        GetResizeBusy().store(0);
    return opened;
}

void ZAudioPluginVSTAdapter::close()
{
    ZContainExceptions("ZAudioPluginVSTAdapter::ZEditor::close",
                       [&]
                       {
                           if (GetPlugin().GetEditorContents() != nullptr)
                               GetPlugin().SetEditorOpen(false);
                       });
}

void ZAudioPluginVSTAdapter::idle()
{
    ZContainExceptions("ZAudioPluginVSTAdapter::ZEditor::idle",
                       [&]
                       {
                           if (GetPlugin().IsEditorOpen())
                               ZPluginGUI::ServeHostLoop();
                       });
}

int32_t ZAudioPluginVSTAdapter::onKeyDown(int32_t character, int32_t virtualKey, int32_t)
{
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::ZEditor::onKeyDown",
        [&]
        {
            auto* window = dynamic_cast<ZPluginEditorWindow*>(GetPlugin().GetEditorContents());
            return window != nullptr && window->HasNativeWindow()
                       ? ProcessVSTKeyDown(window, character, virtualKey, true, 0)
                       : 0;
        },
        0);
}

int32_t ZAudioPluginVSTAdapter::onKeyUp(int32_t character, int32_t virtualKey, int32_t)
{
    return ZContainExceptions(
        "ZAudioPluginVSTAdapter::ZEditor::onKeyUp",
        [&]
        {
            auto* window = dynamic_cast<ZPluginEditorWindow*>(GetPlugin().GetEditorContents());
            return window != nullptr && window->HasNativeWindow()
                       ? ProcessVSTKeyDown(window, character, virtualKey, false, 0)
                       : 0;
        },
        0);
}

int32_t ZAudioPluginVSTAdapter::ChangeEditorSize(int32_t width, int32_t height)
{
    ZAudioPlugin& plugin = GetPlugin();
    if (plugin.GetEditorContents() == nullptr || !plugin.IsEditorOpen())
        return 0;
    int32_t idle = 0;
    if (!GetResizeBusy().compare_exchange_strong(idle, 1))
        return 0;
    // A host that does not resize its window leaves ours at the new size inside it (no Win32 frames to walk).
    const bool accepted = CallHost(audioMasterSizeWindow, width, height) != 0;
    GetResizeBusy().store(0);
    return accepted ? 1 : 0;
}
