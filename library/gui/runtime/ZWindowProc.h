#pragma once
// The window procedure: what the window system hands every native event to, on the GUI thread under the GUI
// lock. Window events (focus, paint, size, close) end in the window; input goes through the steps in order:
// input dropped after a hide or outside a popup, the pointer's screen position, the modal filter, click to
// activate, double-click synthesis, translation, then the route through the window's controls, with the keys
// nobody took forwarded to the host. One per window system, which owns it.

#include "library/gui/window/ZInputEvent.h"
#include "library/gui/window/ZWindowSystemClient.h"
#include "platform/ZNativeEvent.h"

#include <cstdint>

class ZControl;
class ZWindows;
class ZWindowSystem;

class ZWindowProc : public ZNativeEventHandler
{
public:
    ZWindowProc(ZWindowSystem& system, ZWindows& windows) : system_(system), windows_(windows) {}
    ZWindowProc(const ZWindowProc&) = delete;
    ZWindowProc& operator=(const ZWindowProc&) = delete;

    // Handles one event of a native window; an event of a window that is not ours does nothing.
    void Dispatch(const ZNativeEvent& event) override;

private:
    // Window events end there (true).
    bool HandleWindowEvent(ZControl& window, const ZNativeEvent& event);
    void OnFocusGained(ZControl& window, const ZNativeEvent& event);
    void OnFocusLost(ZControl& window, const ZNativeEvent& event);
    // Clicks just after a hide, and a press outside a popup that holds the pointer (which closes it).
    bool DropsInput(ZControl& window, const ZNativeEvent& event);
    void NoteCursorScreenPosition(const ZControl& window, const ZNativeEvent& event);
    // The window that takes the event while modal windows run (null: dropped).
    ZControl* FilterForModalWindows(ZControl& window, const ZNativeEvent& event);
    // Activates an inactive window that is clicked; false when the event goes no further.
    bool ClickToActivate(ZControl& window, const ZNativeEvent& event);
    // A second press of the same button within time and distance becomes a double-click (X has none).
    void SynthesizeDoubleClick(ZNativeEvent& event);
    static ZInputEvent TranslateInput(const ZNativeEvent& event);
    // Routes the event through the window's controls; keys nobody took go to the host.
    void RouteAndForward(ZControl& window, uint64_t id, const ZInputEvent& input);

    ZWindowSystem& system_;
    ZWindows& windows_;
    uint64_t lastDownTimeMs_ = 0;
    int32_t lastDownX_ = -10000, lastDownY_ = -10000;
    ZMouseButton lastDownButton_ = ZMouseButton::None;
    uint64_t lastDownWindow_ = 0;
};
