#include "library/gui/styles/ZWindowsModule.h"

#include "library/gui/runtime/ZWindowSystem.h"
#include "library/gui/runtime/ZWindows.h"

double ZWindowsModule::GetGlobalScale() const
{
    const ZWindows* root = ZWindows::Get();
    const ZWindowSystem* system = root != nullptr ? root->GetWindowSystem() : nullptr;
    return system != nullptr ? system->GetGlobalScale() : 1.0;
}
