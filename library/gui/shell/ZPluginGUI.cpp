#include "library/gui/shell/ZPluginGUI.h"

#include "library/core/ZException.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZTimer.h"
#include "library/gui/window/x11/ZX11WindowSystem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{
// GUI thread only.
int32_t windowSystemUsers = 0;
bool windowSystemOpened = false;  // by this class, so it closes it too
}  // namespace

ZWindows& ZPluginGUI::AcquireRoot()
{
    ZWindows& root = ZWindows::Acquire();
    // The editor's texts: the font engine runs while any editor contents exist.
    ZFont::InitLibrary();
    return root;
}

void ZPluginGUI::ReleaseRoot()
{
    ZFont::DoneLibrary();
    ZWindows::Release();
}

ZWindowSystem& ZPluginGUI::AcquireWindowSystem()
{
    ZWindows& root = ZWindows::Acquire();
    if (root.GetWindowSystem() == nullptr)
    {
        auto system = std::make_unique<ZX11WindowSystem>();
        std::string error;
        if (!system->Open(std::string(), error))
        {
            ZWindows::Release();
            throw ZException(ZString("Could not initialize the GUI subsystem.\n\nError: ") +
                             ZString::FromCString(error.c_str()));
        }
        try
        {
            root.SetWindowSystem(std::move(system));
        }
        catch (const ZException& e)
        {
            ZWindows::Release();
            throw ZException(ZString("Could not initialize the GUI subsystem.\n\nError: ") + e.GetMessage());
        }
        windowSystemOpened = true;
    }
    ++windowSystemUsers;
    return *root.GetWindowSystem();
}

void ZPluginGUI::ReleaseWindowSystem()
{
    ZWindows* root = ZWindows::Get();
    if (root == nullptr || windowSystemUsers <= 0)
        return;
    if (--windowSystemUsers == 0 && windowSystemOpened)
    {
        windowSystemOpened = false;
        root->CloseWindowSystem();
    }
    ZWindows::Release();
}

int32_t ZPluginGUI::GetWindowSystemUsers() { return windowSystemUsers; }

void ZPluginGUI::ServeHostLoop()
{
    ZWindows* root = ZWindows::Get();
    ZWindowSystem* system = root != nullptr ? root->GetWindowSystem() : nullptr;
    if (system == nullptr)
        return;
    ZContainExceptions("ZPluginGUI::ServeHostLoop",
                       [&]
                       {
                           system->ProcessPendingMessages();
                           // The host calls far more often than a timer is due (VST 2 idles every few ms).
                           const uint64_t now = ZGUIClock::NowMs();
                           if (ZTimerService::NextDueMs() > now)
                               return;
                           ZTimerService::RunDue(now);
                           system->ProcessPendingMessages();
                       });
}

int ZPluginGUI::GetConnectionDescriptor()
{
    ZWindows* root = ZWindows::Get();
    auto* system = root != nullptr ? dynamic_cast<ZX11WindowSystem*>(root->GetWindowSystem()) : nullptr;
    return system != nullptr ? system->GetConnection().GetConnectionDescriptor() : -1;
}

int32_t ZPluginGUI::GetTickIntervalMs() { return GetGUIConfiguration().GetTimerIntervalMs(); }
