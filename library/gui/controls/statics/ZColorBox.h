#pragma once
// ZColorBox: a rectangle filled with a colour (its own, or a style colour while its own is transparent), plain or
// rounded and inset by a margin, with its caption painted over the fill when it has one (the colour editor's
// chosen and previous colours). GUI thread only.

#include "library/gui/controls/base/ZCaptionControl.h"

#include <cstdint>

class ZColorBox : public ZCaptionControl
{
public:
    // An empty caption with the static text flags.
    ZColorBox(ZControl* parent, const ZString& name);

    // 1 x 1 while the caption shows nothing, else the caption's size.
    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;

    void SetColorIndex(int32_t index) { colorIndex_ = index; }
    int32_t GetColorIndex() const { return colorIndex_; }
    // Multiplies the fill's opacity.
    void SetAlphaFactor(uint8_t factor) { alphaFactor_ = factor; }
    // Used while its alpha is not 0.
    void SetOwnColor(ZColor color) { ownColor_ = color; }
    ZColor GetOwnColor() const { return ownColor_; }
    void SetCornerRadius(int32_t radius) { cornerRadius_ = radius; }
    void SetMargin(int32_t margin) { margin_ = margin; }

private:
    bool ShowsCaption() const;

    int32_t colorIndex_ = 1;
    uint8_t alphaFactor_ = 255;
    ZColor ownColor_{0x00FFFFFFu};
    int32_t cornerRadius_ = 0;
    int32_t margin_ = 0;
};
