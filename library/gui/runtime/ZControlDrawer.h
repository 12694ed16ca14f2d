#pragma once
// The paint context of one control: a drawer whose origin is the control's top-left pixel in its window and
// whose style queries are answered for that control and its state. Built on the stack by the window's paint
// hook for every control it paints (ZWindowPaintHook::PaintControl), or alone to measure captions outside a
// paint pass. GUI thread only.

#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/draw/ZStyleQueries.h"

class ZControl;

class ZControlDrawer : public ZDrawerWithOffset
{
public:
    // Paints into the window's drawer at the control's origin, sized to its paint size, in the control's state.
    // The style (may be null: the window's drawer answers then) is asked for this control.
    ZControlDrawer(ZDrawer& windowDrawer, const ZControl& control, ZStyleQueries* style);

    const ZControl& GetControl() const { return control_; }

private:
    const ZControl& control_;
};
