#pragma once
// Small input rules the value controls share.

#include "library/gui/draw/ZDrawTypes.h"
#include "library/gui/window/ZInputEvent.h"

#include <cstdint>
#include <cstdlib>

namespace valueinput
{
inline constexpr uint32_t kKeyModifiers = kModifierCtrl | kModifierAlt | kModifierShift;

// One notch per 120 of delta; a smaller delta is a notch in its direction.
inline int32_t Notches(int32_t delta) { return std::abs(delta) >= 120 ? delta / 120 : (delta > 0) - (delta < 0); }

// Inclusive bounds.
inline bool Inside(const ZRect& r, ZPoint p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
}  // namespace valueinput
