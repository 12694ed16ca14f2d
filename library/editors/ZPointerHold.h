#pragma once
// Holding the pointer still during a fine drag: the pointer goes back to where the drag measures from, so each move
// counts from the same place and the (hidden) pointer never runs out of the screen.

#include "library/gui/draw/ZDrawTypes.h"

class ZGraphEditorControl;

// Moves the pointer to a point of the editor (its own coordinates); false when the window system does not move it
// (no window, or moves refused), so the caller goes on measuring from where the pointer is. GUI thread.
bool HoldPointerAt(ZGraphEditorControl& editor, ZPoint at);
