#include "library/gui/runtime/ZWindowProc.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/window/ZGUIConfiguration.h"
#include "library/gui/window/ZTimer.h"
#include "library/gui/window/ZWindowSystem.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
ZInputKind InputKindOf(ZNativeEventKind kind)
{
    switch (kind)
    {
    case ZNativeEventKind::ButtonDown:
        return ZInputKind::MouseDown;
    case ZNativeEventKind::ButtonUp:
        return ZInputKind::MouseUp;
    case ZNativeEventKind::DoubleClick:
        return ZInputKind::DoubleClick;
    case ZNativeEventKind::Wheel:
        return ZInputKind::Wheel;
    case ZNativeEventKind::MouseLeave:
        return ZInputKind::MouseLeave;
    case ZNativeEventKind::KeyDown:
        return ZInputKind::KeyDown;
    case ZNativeEventKind::KeyUp:
        return ZInputKind::KeyUp;
    case ZNativeEventKind::Character:
        return ZInputKind::Character;
    default:
        return ZInputKind::MouseMove;
    }
}

bool IsButtonEvent(ZNativeEventKind kind)
{
    return kind == ZNativeEventKind::ButtonDown || kind == ZNativeEventKind::ButtonUp ||
           kind == ZNativeEventKind::DoubleClick;
}
}  // namespace

void ZWindowProc::Dispatch(const ZNativeEvent& nativeEvent)
{
    ZContainExceptions("ZWindowSystem::DispatchNativeEvent",
                       [&]
                       {
                           const ZLockGuard gui = ZLockGuard::Wait(GetGUILock());
                           ZMessageLoopGuard checking(system_, true);
                           ZControl* window = system_.FindWindowControl(nativeEvent.windowId);
                           if (window == nullptr || HandleWindowEvent(*window, nativeEvent))
                               return;
                           if (DropsInput(*window, nativeEvent))
                               return;
                           NoteCursorScreenPosition(*window, nativeEvent);
                           window = FilterForModalWindows(*window, nativeEvent);
                           if (window == nullptr || !ClickToActivate(*window, nativeEvent))
                               return;
                           ZNativeEvent event = nativeEvent;
                           SynthesizeDoubleClick(event);
                           RouteAndForward(*window, event.windowId, TranslateInput(event));
                       });
}

bool ZWindowProc::HandleWindowEvent(ZControl& window, const ZNativeEvent& event)
{
    switch (event.kind)
    {
    case ZNativeEventKind::None:
        return true;
    case ZNativeEventKind::FocusGained:
        OnFocusGained(window, event);
        return true;
    case ZNativeEventKind::FocusLost:
        OnFocusLost(window, event);
        return true;
    case ZNativeEventKind::Paint:
        system_.PaintWindow(event.windowId,
                            ZRect{event.x, event.y, event.x + event.width - 1, event.y + event.height - 1});
        return true;
    case ZNativeEventKind::Resize:
        if (event.width != window.GetWidth() || event.height != window.GetHeight())
        {
            window.SetBounds(window.GetX(), window.GetY(), event.width, event.height);
            window.Relayout();
            window.AddWholeDirtyRect();
            window.InvalidateRect(window.GetClientRect());
        }
        return true;
    case ZNativeEventKind::FilesDropped:
        if (event.files != nullptr)
        {
            std::vector<ZString> paths;
            for (const std::string& file : *event.files)
                paths.push_back(DecodeUTF8Text(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size())));
            window.DeliverDroppedFiles(paths, ZPoint{event.x, event.y});
        }
        return true;
    case ZNativeEventKind::Close:
        if (window.IsVisible() && window.IsInputAllowed())
            window.CloseWindow();
        else if (!window.IsVisible())
            system_.ShowNativeWindow(event.windowId, false);
        return true;
    default:
        return false;
    }
}

void ZWindowProc::OnFocusGained(ZControl& window, const ZNativeEvent& event)
{
    system_.nativeFocus_ = event.windowId;
    // A popup handed the focus gives it to the window it belongs to.
    if (ZControl* holder = window.GetActivationWindow(); holder != &window)
    {
        system_.ActivateNativeWindow(*holder);
        return;
    }
    window.ActivateWindow();
    // The window and its popups are active now, unless a modal window of another took the activation (a popup
    // holding the input belongs to this window's activation).
    if (system_.FindWindowControl(event.windowId) == &window && window.GetActivationWindow() == &window &&
        window.FindBlockingActivationWindow() == nullptr)
        window.RouteActivation(true, nullptr, true);
}

void ZWindowProc::OnFocusLost(ZControl& window, const ZNativeEvent& event)
{
    if (system_.nativeFocus_ == event.windowId)
        system_.nativeFocus_ = 0;
    // A popup's activation is its window's.
    if (window.GetActivationWindow() != &window)
        return;
    ZControl* related = system_.FindWindowControl(event.relatedWindowId);
    if (related != nullptr && std::find(windows_.GetOpenWindows().begin(), windows_.GetOpenWindows().end(), related) ==
                                  windows_.GetOpenWindows().end())
        related = nullptr;
    // A modal window that closes when deactivated is not closed by the focus churn of its own opening.
    if (window.IsModal() && window.ClosesWhenDeactivated() && ZGUIClock::NowMs() < system_.modalLoopStartMs_ + 100)
        return;
    // The popups of the window lose the activation with it (a menu open on it closes).
    window.RouteActivation(false, related, true);
}

bool ZWindowProc::DropsInput(ZControl& window, const ZNativeEvent& event)
{
    // Clicks that reach a window just after another was hidden belong to the hidden one.
    if (IsButtonEvent(event.kind) && windows_.IsInputSuppressed())
        return true;
    // A press outside a menu that holds the pointer (on another application's window) closes it, as a press on
    // another of ours does; the press itself is dropped.
    if (event.kind == ZNativeEventKind::ButtonDown && window.IsPopupWindow() &&
        (event.x < 0 || event.y < 0 || event.x >= window.GetEffectiveWidth() || event.y >= window.GetEffectiveHeight()))
    {
        if (window.IsModal() && window.ClosesWhenDeactivated() && window.IsShownBitSet())
            window.CloseWindow();
        return true;
    }
    return false;
}

void ZWindowProc::NoteCursorScreenPosition(const ZControl& window, const ZNativeEvent& event)
{
    // The pointer's screen position for systems that cannot ask for it: the window's position (ours) plus the point.
    if (event.kind == ZNativeEventKind::MouseMove || IsButtonEvent(event.kind) || event.kind == ZNativeEventKind::Wheel)
        system_.cursorScreen_ = ZPoint{window.GetX() + event.x, window.GetY() + event.y};
}

ZControl* ZWindowProc::FilterForModalWindows(ZControl& window, const ZNativeEvent& event)
{
    // While a modal window runs, the windows below it take no mouse buttons and no keys.
    const bool pointerOnly = event.kind == ZNativeEventKind::MouseMove || event.kind == ZNativeEventKind::MouseLeave;
    if (pointerOnly || window.IsInputAllowed())
        return &window;
    // Keys go to the modal window that holds the input, as its activation would bring them: an override-redirect
    // popup never gets the keyboard focus itself.
    const bool key = event.kind == ZNativeEventKind::KeyDown || event.kind == ZNativeEventKind::KeyUp ||
                     event.kind == ZNativeEventKind::Character;
    // A press elsewhere deactivates a window that closes then; the press itself is dropped.
    if (event.kind == ZNativeEventKind::ButtonDown)
        if (ZControl* blocking = window.FindBlockingModalWindow();
            blocking != nullptr && blocking->ClosesWhenDeactivated() && blocking->IsShownBitSet())
        {
            blocking->CloseWindow();
            return nullptr;
        }
    ZControl* modal = key ? window.FindBlockingModalWindow() : nullptr;
    if (modal == nullptr || !modal->HasNativeWindow() || !modal->IsInputAllowed())
        return nullptr;
    return modal;
}

bool ZWindowProc::ClickToActivate(ZControl& window, const ZNativeEvent& event)
{
    // A click on an inactive window activates it first; over a control that takes the mouse while inactive it
    // does not. Other mouse events of an inactive window only update the cursor.
    const bool mouse =
        event.kind == ZNativeEventKind::MouseMove || IsButtonEvent(event.kind) || event.kind == ZNativeEventKind::Wheel;
    if (!mouse || window.IsActiveWindow() ||
        (!GetGUIConfiguration().enablePluginKeyboardInput.load() && window.IsEmbedded()))
        return true;
    ZControl* under = window.HitTest(event.x, event.y);
    if (under != &window && under->TakesMouseWhenInactive())
        return true;
    const bool press = event.kind == ZNativeEventKind::ButtonDown || event.kind == ZNativeEventKind::DoubleClick;
    if (!press && !window.ActivatesOnAnyClick())
    {
        system_.UpdateWindowCursor(window, event.x, event.y);
        return false;
    }
    window.ActivateWindow();
    return system_.FindWindowControl(event.windowId) == &window;
}

void ZWindowProc::SynthesizeDoubleClick(ZNativeEvent& event)
{
    if (event.kind != ZNativeEventKind::ButtonDown)
        return;
    const bool isDouble = event.button == lastDownButton_ && event.windowId == lastDownWindow_ &&
                          event.timeMs - lastDownTimeMs_ <= kDoubleClickTimeMs &&
                          std::abs(event.x - lastDownX_) <= kDoubleClickDistancePx &&
                          std::abs(event.y - lastDownY_) <= kDoubleClickDistancePx;
    if (isDouble)
    {
        event.kind = ZNativeEventKind::DoubleClick;
        lastDownButton_ = ZMouseButton::None;  // a third press starts anew
        return;
    }
    lastDownButton_ = event.button;
    lastDownWindow_ = event.windowId;
    lastDownTimeMs_ = event.timeMs;
    lastDownX_ = event.x;
    lastDownY_ = event.y;
}

ZInputEvent ZWindowProc::TranslateInput(const ZNativeEvent& event)
{
    ZInputEvent input;
    input.kind = InputKindOf(event.kind);
    input.x = event.x;
    input.y = event.y;
    input.button = event.button;
    input.modifiers = event.modifiers;
    input.wheelDelta = event.wheelDelta;
    input.virtualKey = event.virtualKey;
    input.character = event.character;
    input.timeMs = event.timeMs;
    return input;
}

void ZWindowProc::RouteAndForward(ZControl& window, uint64_t id, const ZInputEvent& input)
{
    const bool handled = window.RouteInputEvent(input);
    if (!handled && input.IsKey() && GetGUIConfiguration().forwardPluginKeyboardInput.load())
    {
        ++system_.forwardedKeys_;  // the host's answer: the key was not ours
        if (system_.keyForwarder_)
            system_.keyForwarder_(input);
    }
    if (input.IsMouse() && input.kind != ZInputKind::MouseLeave && system_.FindWindowControl(id) == &window)
        system_.UpdateWindowCursor(window, input.x, input.y);
}
