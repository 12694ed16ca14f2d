#pragma once
// A popup window: an override-redirect native window owned by the window of the control it belongs to, placed
// next to a control or at the mouse cursor inside the monitor's work area and usually run modally. The caller
// owns it. GUI thread only.
#include "library/gui/runtime/ZControl.h"

class ZPopupWindow : public ZControl
{
public:
    // Owned by near's window (none when near is null or has no window); hidden until shown.
    ZPopupWindow(ZWindows& root, ZControl* near);

    // Lays the popup out, places it at the cursor (inside the work area) and runs it modally.
    int32_t PlaceNearCursor();
};
