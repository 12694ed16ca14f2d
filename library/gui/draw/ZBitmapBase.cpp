/*
 * Keeps a raster's size and inclusive clip rectangle in step: both geometry setters replace the
 * clip, so a narrower one set earlier is lost, and ClipRect cuts rectangles to it.
 */
#include "library/gui/draw/ZBitmapBase.h"

#include <algorithm>

ZBitmapBase::~ZBitmapBase() = default;

bool ZBitmapBase::ClipRect(ZRect& rect) const
{
    rect.left = std::max(rect.left, clip_.left);
    rect.top = std::max(rect.top, clip_.top);
    rect.right = std::min(rect.right, clip_.right);
    rect.bottom = std::min(rect.bottom, clip_.bottom);
    return rect.IsEmpty();
}

void ZBitmapBase::ResetGeometry()
{
    width_ = 0;
    height_ = 0;
    clip_ = ZRect{0, 0, -1, -1};
}

void ZBitmapBase::SetGeometry(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
    clip_ = ZRect{0, 0, width - 1, height - 1};
}
