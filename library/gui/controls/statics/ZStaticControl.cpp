/*
 * Builds caption controls that differ only in their layout ratios and in the label's extra width.
 */
#include "library/gui/controls/statics/ZStaticControl.h"

#include "library/gui/styles/ZStyle.h"

ZStaticControl::ZStaticControl(ZControl* parent, const ZString& name, const ZCaption& caption, bool stretch)
    : ZCaptionControl(parent, name, caption)
{
    SetTabStop(false);
    SetPointerPassive(true);
    SetControlType(ZControlType::Static);
    SetCaptionAlpha(kTextAlpha);
    if (!stretch)
        GetCell().stretchX = 0;
}

ZLabelControl::ZLabelControl(ZControl* parent, const ZString& name, const ZCaption& caption)
    : ZStaticControl(parent, name, caption, false)
{
    // The base constructor, called without stretch, has already set stretchX to 0.
    GetCell().stretchY = 0;
}

void ZLabelControl::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    ZStaticControl::GetPreferredSize(widthPx, heightPx);
    // Without a style the caption's own width stands.
    if (ZStyle* style = FindStyle())
        widthPx += style->GetMetric(ZStyleMetric::LabelSpace);
}
