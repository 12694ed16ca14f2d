/*
 * Writes one pixel's whole colour word, alpha included and unblended, if it lies inside the
 * inclusive clip rectangle; others are ignored.
 */
#include "library/gui/draw/ZDrawerToZBitmap.h"

void ZDrawerToZBitmap::SetPixel(const ZPoint& point, const ZColor& color)
{
    const ZRect& clip = target_->GetClipRect();
    if (target_->GetPixels() != nullptr && point.x >= clip.left && point.x <= clip.right && point.y >= clip.top &&
        point.y <= clip.bottom)
    {
        target_->PixelAt(point.x, point.y) = color.GetARGB();
        target_->MarkChanged();
    }
}
