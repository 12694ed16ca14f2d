#pragma once
// Static texts and labels: caption controls that take no focus and pass the pointer to their parent, drawn by the
// style's "static" element with their text at 180 of 255 opacity. A static text keeps its text's width unless
// built to stretch; a label keeps its size both ways and adds the style's "LabelSpace" to its width. GUI thread
// only.

#include "library/gui/controls/base/ZCaptionControl.h"

class ZStaticControl : public ZCaptionControl
{
public:
    static constexpr uint8_t kTextAlpha = 180;
    // Caption text flags of the "static" and "label" elements (vertically centred, one line) and of
    // "multilinestatic" (vertically centred, wrapping).
    static constexpr ZTextFlags kSingleLineFlags = ZTextFlags::VerticalCentre | ZTextFlags::SingleLine;
    static constexpr ZTextFlags kMultiLineFlags = ZTextFlags::VerticalCentre;

    // Without stretch the horizontal layout ratio is 0: the text keeps its natural width.
    ZStaticControl(ZControl* parent, const ZString& name, const ZCaption& caption, bool stretch);
};

class ZLabelControl : public ZStaticControl
{
public:
    // Both layout ratios 0.
    ZLabelControl(ZControl* parent, const ZString& name, const ZCaption& caption);
    // The caption's size, widened by the style's "LabelSpace".
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
};
