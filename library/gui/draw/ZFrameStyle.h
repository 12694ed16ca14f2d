#pragma once
// ZFrameStyle: a filled and bordered shape of eleven kinds that styles paint behind controls (ZDrawer::
// PaintStyleFrame), and ZClipRectGuard, the scope that narrows a drawer's clip rectangle and puts it back.
// Plain values; GUI thread only, like the drawers.

#include "library/core/ZColor.h"
#include "library/gui/draw/ZDrawTypes.h"

#include <cstdint>

class ZDrawer;

struct ZFrameStyle
{
    // The frame kinds (frameType).
    enum Type : int32_t
    {
        kPlain = 0,
        kRounded = 1,  // a rounded rectangle of radius cornerSize
        kQuarterDiscs = 2,  // bars with quarter discs of radius borderWidth in the corners
        kLeftBar = 3,
        kRightBar = 4,
        kLeftRightBars = 5,
        kTopBar = 6,
        kBottomBar = 7,
        kTopBottomBars = 8,
        kChamfered = 9,  // an octagon with chamfers of cornerSize
        kSteppedCorners = 10,  // bars with corners cut in steps of one pixel
    };

    ZRect rect;
    ZBlendMode borderBlend = ZBlendMode::AlphaBlend;
    ZBlendMode fillBlend = ZBlendMode::AlphaBlend;
    int32_t borderWidth = 1;
    int32_t cornerSize = 0;
    ZColor borderColor = ZColor(0u);  // alpha 0: no border
    ZColor fillColor = ZColor(0u);  // alpha 0: no fill
    ZColor fillColor2 = ZColor(0u);  // a gradient's end colour; equal to fillColor: a solid fill
    ZGradientType gradientType = ZGradientType::Vertical;
    int32_t frameType = kPlain;
};

// Saves the drawer's clip rectangle and narrows it; the destructor (or Restore) puts it back.
class ZClipRectGuard
{
public:
    // Applies the rectangle as Intersect does.
    ZClipRectGuard(ZDrawer& drawer, const ZRect& rect, bool intersect);
    ~ZClipRectGuard() { Restore(); }
    ZClipRectGuard(const ZClipRectGuard&) = delete;
    ZClipRectGuard& operator=(const ZClipRectGuard&) = delete;

    // The clip becomes the rectangle (with intersect: the rectangle within the saved clip); an empty result leaves
    // the clip alone and marks the guard empty.
    void Intersect(const ZRect& rect, bool intersect);
    // Puts the saved clip back when the guard changed it.
    void Restore();
    bool IsEmpty() const { return empty_; }

private:
    ZDrawer& drawer_;
    ZRect saved_;
    bool empty_ = false;
    bool restore_ = false;
};
