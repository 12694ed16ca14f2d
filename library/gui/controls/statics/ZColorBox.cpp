/*
 * Fills an inset rectangle with a colour whose opacity is worked out at paint time, then paints
 * the caption over it. ShowsCaption decides both that last step and the preferred size.
 */
#include "library/gui/controls/statics/ZColorBox.h"

#include "library/gui/controls/statics/ZStaticControl.h"
#include "library/gui/draw/ZDrawer.h"

#include <algorithm>

ZColorBox::ZColorBox(ZControl* parent, const ZString& name)
    : ZCaptionControl(parent, name, ZCaption(ZString(), ZStaticControl::kSingleLineFlags))
{
}

// An icon or the rich text flag counts as a caption even when the text is empty.
bool ZColorBox::ShowsCaption() const
{
    const ZCaption caption = GetCaption();
    const ZCaptionData& data = caption.Data();
    return (data.flags & (ZCaptionData::kHasIcon | ZCaptionData::kRichText)) != 0 || data.iconBitmap != nullptr ||
           !caption.GetText().IsEmpty();
}

void ZColorBox::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    if (!ShowsCaption())
    {
        widthPx = 1;
        heightPx = 1;
        return;
    }
    ZCaptionControl::GetPreferredSize(widthPx, heightPx);
}

void ZColorBox::Paint(ZDrawer& drawer, const ZRect& clip) const
{
    const int32_t margin = std::max(0, margin_);
    const ZRect fill{margin, margin, GetEffectiveWidth() - 1 - margin, GetEffectiveHeight() - 1 - margin};
    const ZColor base = ownColor_.GetAlpha() != 0 ? ownColor_ : drawer.GetColor(colorIndex_);
    // Opacities multiply as (a + 1) * b >> 8, so 255 changes nothing: base 255 with factor 128
    // gives 128, and a style colour 1 of alpha 255 keeps it at 128.
    const int32_t a1 = ((base.GetAlpha() + 1) * alphaFactor_) >> 8;
    const int32_t alpha = ((a1 + 1) * drawer.GetColor(1).GetAlpha()) >> 8;
    const ZColor color((base.GetARGB() & 0x00FFFFFFu) | uint32_t(alpha) << 24);
    if (!fill.IsEmpty())
    {
        if (cornerRadius_ == 0)
            drawer.FillRectangle(fill, color, ZBlendMode::AlphaBlend);
        else
            drawer.FillRoundRectangle(fill, cornerRadius_, color, ZBlendMode::AlphaBlend);
    }
    if (ShowsCaption())
        PaintCaption(drawer, clip);
}
