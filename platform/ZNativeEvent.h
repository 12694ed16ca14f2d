#pragma once
// The window-system-neutral events that both the X11 and the offscreen window systems produce and the window
// procedure consumes. Keys carry Windows virtual-key codes, characters UTF-16 units, the wheel ±120 units.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class ZNativeEventKind : int32_t
{
    None,
    MouseMove,
    ButtonDown,
    ButtonUp,
    DoubleClick,  // synthesised by the window system from time and distance
    Wheel,
    MouseLeave,
    KeyDown,
    KeyUp,
    Character,
    Paint,  // x, y, width, height: the exposed area
    Resize,  // width, height
    Close,
    FocusGained,
    FocusLost,
    FilesDropped,  // x, y: where they were dropped; files: their absolute paths
};

// Mouse buttons of ButtonDown, ButtonUp and DoubleClick.
enum class ZMouseButton : int32_t
{
    None,
    Left,
    Middle,
    Right,
};

// Modifier bits: 0x01 left, 0x02 middle, 0x04 right button, 0x10 Ctrl, 0x20 Alt, 0x40 Shift.
constexpr uint32_t kModifierLeft = 0x01;
constexpr uint32_t kModifierMiddle = 0x02;
constexpr uint32_t kModifierRight = 0x04;
constexpr uint32_t kModifierCtrl = 0x10;
constexpr uint32_t kModifierAlt = 0x20;
constexpr uint32_t kModifierShift = 0x40;

struct ZNativeEvent
{
    ZNativeEventKind kind = ZNativeEventKind::None;
    uint64_t windowId = 0;  // the window system's id of the native window
    int32_t x = 0;  // window pixels
    int32_t y = 0;
    int32_t width = 0;  // Paint and Resize
    int32_t height = 0;
    ZMouseButton button = ZMouseButton::None;
    int32_t wheelDelta = 0;  // +120 per notch away from the user
    int32_t virtualKey = 0;  // Windows virtual-key code of KeyDown and KeyUp
    char16_t character = 0;  // one UTF-16 unit of Character
    uint32_t modifiers = 0;
    uint64_t timeMs = 0;
    uint64_t relatedWindowId = 0;  // FocusLost: the window that takes the focus (0: none known)
    std::shared_ptr<const std::vector<std::string>> files = nullptr;  // FilesDropped: absolute paths, UTF-8
};
