#pragma once
// What the window system asks of the GUI above it. The window system knows window controls only by name: the GUI
// root answers for them (their geometry, painting, cursors and modal state) and gives the handler every native
// event goes to. GUI thread only.

#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/window/ZCursorImage.h"
#include "platform/ZNativeEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZBitmap;
class ZControl;
class ZDrawer;
class ZWindowSystem;

// Takes every native event of the window system's windows (the window procedure).
class ZNativeEventHandler
{
public:
    virtual ~ZNativeEventHandler() = default;
    virtual void Dispatch(const ZNativeEvent& event) = 0;
};

class ZWindowSystemClient
{
public:
    virtual ~ZWindowSystemClient() = default;

    // The handler of the system's native events, made once when the system is installed.
    virtual std::unique_ptr<ZNativeEventHandler> CreateEventHandler(ZWindowSystem& system) = 0;
    // The GUI clock changed its source: the GUI's running timers start again on it.
    virtual void RestartTimers() = 0;
    // The open windows in the order they opened.
    virtual const std::vector<ZControl*>& GetOpenWindows() const = 0;

    // ---- A window's life ----
    // Before its native window exists: the control becomes a window of this root.
    virtual void PrepareNativeWindow(ZControl& window) = 0;
    // Its native window exists: the control opens, registers and lays itself out, and asks for a whole paint.
    virtual void NativeWindowOpened(ZControl& window, uint64_t id) = 0;
    // Its native window is about to go (its state is saved where it keeps one); the control is closed after it.
    virtual void NativeWindowClosing(ZControl& window) = 0;
    virtual void NativeWindowClosed(ZControl& window) = 0;
    virtual uint64_t GetNativeId(const ZControl& window) const = 0;

    // ---- Geometry (screen pixels for the position) ----
    virtual ZPoint GetWindowPosition(const ZControl& window) const = 0;
    virtual ZPoint GetWindowSize(const ZControl& window) const = 0;
    // Gives the window new bounds; the layout follows in RelayoutWindow.
    virtual void SetWindowBounds(ZControl& window, const ZRect& bounds) = 0;
    virtual void RelayoutWindow(ZControl& window) = 0;

    // ---- Painting ----
    // Paints the dirty parts with the drawer; answers the area painted (window pixels, inclusive).
    virtual ZRect PaintDirtyParts(ZControl& window, ZDrawer& drawer) = 0;
    // The next paint covers the whole window.
    virtual void MarkWholeWindowDirty(ZControl& window) = 0;
    // Draws every shown control into the bitmap, sized to the window, leaving its paint state alone.
    virtual void CaptureWindow(ZControl& window, ZBitmap& bitmap) = 0;

    // ---- Cursors and activation ----
    // The cursor a mouse event at the point (window coordinates) shows, the drag's or the forced one first.
    virtual ZCursorKind GetCursorKindAt(ZControl& window, int32_t x, int32_t y) = 0;
    // The image the window's style has for the kind (null: the built-in one).
    virtual ZCursorImage* GetStyleCursorImage(ZControl& window, ZCursorKind kind) = 0;
    // The window takes the keyboard focus natively (a plug-in window only while plug-in keyboard input is on).
    virtual bool TakesNativeFocus(const ZControl& window) const = 0;
    // A popup that holds the pointer while it runs modally.
    virtual bool HoldsPopupGrab(const ZControl& window) const = 0;

    // ---- Modal runs ----
    virtual void SetModalRunning(ZControl& window, bool running) = 0;
    virtual void SetModalResult(ZControl& window, int32_t result) = 0;
};
