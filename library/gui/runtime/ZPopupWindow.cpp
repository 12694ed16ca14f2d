#include "library/gui/runtime/ZPopupWindow.h"

#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>

ZPopupWindow::ZPopupWindow(ZWindows& root, ZControl* near) : ZControl(nullptr, ZString("popup"))
{
    SetRoot(&root);
    SetControlType(ZControlType::Menu);
    ZNativeWindowOptions options;
    options.popup = true;
    MakeWindow(near, ZString(), ZPoint{0, 0}, 1, 1, options);
    SetCentreOnOpen(false);
}

int32_t ZPopupWindow::PlaceNearCursor()
{
    Relayout();
    ZWindowSystem* system = GetRoot() != nullptr ? GetRoot()->GetWindowSystem() : nullptr;
    if (system != nullptr && HasNativeWindow())
    {
        const ZPoint cursor = system->GetCursorScreenPos();
        ClampToWorkArea(cursor);
    }
    return ExecuteModal();
}
