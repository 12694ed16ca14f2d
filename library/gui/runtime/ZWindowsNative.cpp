#include "library/gui/runtime/ZWindows.h"

#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/ZWindowProc.h"
#include "library/gui/window/ZGUIConfiguration.h"

#include <algorithm>

std::unique_ptr<ZNativeEventHandler> ZWindows::CreateEventHandler(ZWindowSystem& system)
{
    return std::make_unique<ZWindowProc>(system, *this);
}

void ZWindows::RestartTimers()
{
    if (IsRunning())
        Start(GetIntervalMs());
}

void ZWindows::PrepareNativeWindow(ZControl& window)
{
    window.SetWindowControl(true);
    window.SetRoot(this);
    if (window.paintHook_ == nullptr)
        window.paintHook_ = std::make_unique<ZWindowPaintHook>();
}

void ZWindows::NativeWindowOpened(ZControl& window, uint64_t id)
{
    window.nativeId_ = id;
    window.open_ = true;
    RegisterWindow(&window);
    if (window.takesFiles_ && GetWindowSystem() != nullptr)
        GetWindowSystem()->SetAcceptsFiles(id, true);
    // A window that keeps its state takes it from its file when it first opens.
    if (window.GetWindowStateOptions().autoSaveState && !window.GetWindowStateOptions().stateFileRead)
        window.LoadWindowStateFile();
    window.Relayout();
    window.AddWholeDirtyRect();
    window.InvalidateRect(window.GetClientRect());
}

void ZWindows::NativeWindowClosing(ZControl& window)
{
    if (window.GetWindowStateOptions().autoSaveState)
        window.SaveControlState();
    window.nativeId_ = 0;
    window.open_ = false;
}

void ZWindows::NativeWindowClosed(ZControl& window) { UnregisterWindow(&window); }

uint64_t ZWindows::GetNativeId(const ZControl& window) const { return window.GetNativeId(); }

ZPoint ZWindows::GetWindowPosition(const ZControl& window) const { return ZPoint{window.GetX(), window.GetY()}; }

ZPoint ZWindows::GetWindowSize(const ZControl& window) const { return ZPoint{window.GetWidth(), window.GetHeight()}; }

void ZWindows::SetWindowBounds(ZControl& window, const ZRect& bounds)
{
    window.SetBounds(bounds.left, bounds.top, bounds.right - bounds.left + 1, bounds.bottom - bounds.top + 1);
}

void ZWindows::RelayoutWindow(ZControl& window) { window.Relayout(); }

ZRect ZWindows::PaintDirtyParts(ZControl& window, ZDrawer& drawer) { return window.PerformPaintDispatch(drawer); }

void ZWindows::MarkWholeWindowDirty(ZControl& window) { window.AddWholeDirtyRect(); }

void ZWindows::CaptureWindow(ZControl& window, ZBitmap& bitmap)
{
    bitmap.SetSize(std::max(1, window.GetEffectiveWidth()), std::max(1, window.GetEffectiveHeight()));
    ZDrawerToZBitmap drawer(bitmap);
    // Every shown control in tree order, as a whole-window paint does.
    const auto paint = [&](const auto& self, const ZControl& control) -> void
    {
        if (control.GetEffectiveWidth() <= 0 || control.GetEffectiveHeight() <= 0 || !control.IsShownInTree())
            return;
        const ZRect visible = control.GetVisibleRect();
        if (!visible.IsEmpty())
            window.GetPaintHook().PaintControl(control, drawer, visible);
        for (const ZControl* child : control.GetChildren())
            if (!child->IsWindowControl())
                self(self, *child);
    };
    paint(paint, window);
}

ZCursorKind ZWindows::GetCursorKindAt(ZControl& window, int32_t x, int32_t y)
{
    // A drag shows whether the drop would be taken; a forced cursor (the wait cursor) covers every control.
    if (const ZCursorKind drag = GetDragCursorKind(); drag != ZCursorKind::None)
        return drag;
    if (forcedCursor_ != ZCursorKind::None)
        return forcedCursor_;
    const bool reacts = window.IsActiveWindow() ||
                        (!GetGUIConfiguration().enablePluginKeyboardInput.load() && window.ReactsWithoutActivation());
    if (!reacts)
        return ZCursorKind::Arrow;
    ZControl* target = window.GetCaptureControl() != nullptr ? window.GetCaptureControl() : window.HitTest(x, y);
    for (ZControl* c = target; c != nullptr; c = c->GetParent())
    {
        const ZPoint origin = c->GetOriginInWindow();
        const ZCursorKind kind = c->GetCursorAt(ZPoint{x - origin.x, y - origin.y});
        if (kind != ZCursorKind::None)
            return kind;
        if (c == &window)
            break;
    }
    return ZCursorKind::Arrow;
}

ZCursorImage* ZWindows::GetStyleCursorImage(ZControl& window, ZCursorKind kind)
{
    ZStyleQueries* style = window.GetPaintHook().GetStyle();
    return style != nullptr ? style->GetCursorImage(int32_t(kind)) : nullptr;
}

bool ZWindows::TakesNativeFocus(const ZControl& window) const
{
    return !window.IsEmbedded() || GetGUIConfiguration().enablePluginKeyboardInput.load();
}

bool ZWindows::HoldsPopupGrab(const ZControl& window) const
{
    return window.IsPopupWindow() && window.IsModal() && window.ClosesWhenDeactivated() && window.IsShownBitSet();
}

void ZWindows::SetModalRunning(ZControl& window, bool running) { window.MakeWindowRecord().modalLoopRunning = running; }

void ZWindows::SetModalResult(ZControl& window, int32_t result) { window.MakeWindowRecord().modalResult = result; }
