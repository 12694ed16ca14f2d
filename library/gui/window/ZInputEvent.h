#pragma once
// The input event routed through the control tree. GUI thread only.
#include "platform/ZNativeEvent.h"

#include <cstdint>

class ZControl;

enum class ZInputKind : int32_t
{
    MouseMove,
    MouseDown,
    MouseUp,
    DoubleClick,
    Wheel,
    MouseEnter,
    MouseLeave,
    KeyDown,
    KeyUp,
    Character,
    Hidden,  // the control, shown until now, was hidden (sent to it and to its visible children)
    FocusGained,
    FocusLost,
    ActivationChange,  // activated tells which way; related is the window gaining the activation, if ours
    WindowActivated,  // the window was activated through ZControl::ActivateWindow
    PopupClosed,  // to a popup menu's owner: related is the menu, popupResult 1 chosen, 2 cancelled
};

struct ZInputEvent
{
    ZInputKind kind = ZInputKind::MouseMove;
    int32_t x = 0;  // in the coordinates of the control that receives it
    int32_t y = 0;
    ZMouseButton button = ZMouseButton::None;
    uint32_t modifiers = 0;
    int32_t wheelDelta = 0;
    int32_t virtualKey = 0;
    char16_t character = 0;
    uint64_t timeMs = 0;
    bool activated = false;  // ActivationChange
    ZControl* related = nullptr;  // ActivationChange, PopupClosed
    int32_t popupResult = 0;  // PopupClosed

    bool IsMouse() const { return kind <= ZInputKind::MouseLeave; }
    bool IsKey() const { return kind >= ZInputKind::KeyDown && kind <= ZInputKind::Character; }
};

// The virtual-key codes the runtime and the controls read.
constexpr int32_t kVirtualKeyBackspace = 0x08;
constexpr int32_t kVirtualKeyDelete = 0x2E;
constexpr int32_t kVirtualKeyF1 = 0x70;
constexpr int32_t kVirtualKeyTab = 0x09;
constexpr int32_t kVirtualKeyReturn = 0x0D;
constexpr int32_t kVirtualKeyEscape = 0x1B;
// The navigation keys lists, trees, menus and scroll bars take.
constexpr int32_t kVirtualKeySpace = 0x20;
constexpr int32_t kVirtualKeyPageUp = 0x21;
constexpr int32_t kVirtualKeyPageDown = 0x22;
constexpr int32_t kVirtualKeyEnd = 0x23;
constexpr int32_t kVirtualKeyHome = 0x24;
constexpr int32_t kVirtualKeyLeft = 0x25;
constexpr int32_t kVirtualKeyUp = 0x26;
constexpr int32_t kVirtualKeyRight = 0x27;
constexpr int32_t kVirtualKeyDown = 0x28;
