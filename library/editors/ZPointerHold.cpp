/*
 * Converts a point from the editor's own coordinates to its window's by adding the editor's
 * origin, then asks the window system to put the pointer there and passes its answer back.
 */
#include "library/editors/ZPointerHold.h"

#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZWindowSystem.h"

bool HoldPointerAt(ZGraphEditorControl& editor, ZPoint at)
{
    ZControl* window = editor.GetWindow();
    if (window == nullptr || window->GetRoot() == nullptr || window->GetRoot()->GetWindowSystem() == nullptr)
        return false;
    const ZPoint origin = editor.GetOriginInWindow();
    return window->GetRoot()->GetWindowSystem()->SetCursorWindowPos(window->GetNativeId(),
                                                                    ZPoint{origin.x + at.x, origin.y + at.y});
}
