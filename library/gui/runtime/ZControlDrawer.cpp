#include "library/gui/runtime/ZControlDrawer.h"

#include "library/gui/runtime/ZControl.h"

ZControlDrawer::ZControlDrawer(ZDrawer& windowDrawer, const ZControl& control, ZStyleQueries* style)
    : ZDrawerWithOffset(windowDrawer, control.GetOriginInWindow(),
                        ZPoint{control.GetEffectiveWidth(), control.GetEffectiveHeight()}),
      control_(control)
{
    SetStyle(style, &control_);
    SetControlState(control.GetStateBits());
    SetTextShadowStrength(style != nullptr ? style->GetTextShadowAlpha(&control_) : 0);
}
