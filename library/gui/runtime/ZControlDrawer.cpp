/*
 * Answers what a control's painting asks for, such as icons, fonts, colours and metrics, from the
 * given style, and from the base drawer when the style is null. Most questions carry the control
 * and a state that the constructor copied from it. SetControlState replaces that copy, so later
 * answers follow the new state while the control keeps its own. Metrics and scales are asked
 * without control or state.
 */
#include "library/gui/runtime/ZControlDrawer.h"

#include "library/gui/runtime/ZControl.h"

ZControlDrawer::ZControlDrawer(ZDrawer& windowDrawer, const ZControl& control, ZStyleQueries* style)
    : ZDrawerWithOffset(windowDrawer, control.GetOriginInWindow(),
                        ZPoint{control.GetEffectiveWidth(), control.GetEffectiveHeight()}),
      control_(control), style_(style), state_(control.GetStateBits())
{
    // Read once here, so a later SetControlState does not change the shadow; 0 stands in when
    // there is no style to ask.
    SetTextShadowStrength(style_ != nullptr ? style_->GetTextShadowAlpha(&control_) : 0);
}

const ZAlphaMask* ZControlDrawer::GetStdIcon(int32_t index)
{
    return style_ != nullptr ? style_->GetStdIcon(index, &control_, state_) : ZDrawerWithOffset::GetStdIcon(index);
}

const ZBitmap* ZControlDrawer::GetStdBitmap(int32_t index)
{
    return style_ != nullptr ? style_->GetStdBitmap(index, &control_, state_) : ZDrawerWithOffset::GetStdBitmap(index);
}

const ZGlyphLayout* ZControlDrawer::GetFont(ZFontSlot slot)
{
    return style_ != nullptr ? style_->GetFont(slot, &control_, state_) : ZDrawerWithOffset::GetFont(slot);
}

ZColor ZControlDrawer::GetColor(int32_t index)
{
    return style_ != nullptr ? style_->GetColor(index, &control_, state_) : ZDrawerWithOffset::GetColor(index);
}

ZColor ZControlDrawer::GetContrastColor(ZColor color)
{
    return style_ != nullptr ? style_->GetContrastColor(color, &control_, state_)
                             : ZDrawerWithOffset::GetContrastColor(color);
}

int32_t ZControlDrawer::GetMetric(int32_t index)
{
    return style_ != nullptr ? style_->GetMetric(index) : ZDrawerWithOffset::GetMetric(index);
}

double ZControlDrawer::ScaleX(double value)
{
    return style_ != nullptr ? style_->ScaleX(value) : ZDrawerWithOffset::ScaleX(value);
}

double ZControlDrawer::ScaleY(double value)
{
    return style_ != nullptr ? style_->ScaleY(value) : ZDrawerWithOffset::ScaleY(value);
}
