#pragma once
// The kinds a control carries by name: its control type, which styles draw it by, and the borders of a window
// that a resize drag takes.

#include "library/core/ZFlagSet.h"

#include <cstdint>

// The control types, by the keywords descriptions give them ("empty" to "menubar", in this order).
enum class ZControlType : int32_t
{
    Empty = 0,
    NoBackground = 1,
    Window = 2,
    Panel = 3,
    Control = 4,
    Display = 5,
    Editor = 6,
    Static = 7,
    Button = 8,
    CaptionButton = 9,
    CheckBox = 10,
    Tracker = 11,
    VTracker = 12,
    Rotator = 13,
    Knob = 14,
    HScrollBar = 15,
    VScrollBar = 16,
    Edit = 17,
    Switcher = 18,
    Value = 19,
    Selector = 20,
    ProgressBar = 21,
    TabSet = 22,
    Menu = 23,
    MenuBar = 24,
};
inline constexpr int32_t kControlTypeCount = 25;

// The keywords of the control types, in value order.
extern const char* const kControlTypeNames[kControlTypeCount];

// The borders of a window under a point, which a drag there resizes; combine with |. None moves the window.
enum class ZResizeBorders : uint8_t
{
    None = 0,
    Left = 1,
    Right = 2,
    Top = 4,
    Bottom = 8,
};
template <>
struct ZFlagSet<ZResizeBorders> : std::true_type
{
};
