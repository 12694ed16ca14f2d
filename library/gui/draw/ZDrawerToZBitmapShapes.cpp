// Filled rectangles, rectangle outlines, gradient rectangles and rounded rectangle outlines.

#include "library/core/ZException.h"
#include "library/gui/draw/ZBlendRows.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZRoundRectangleWalk.h"

#include <algorithm>

namespace
{
using zblend::BlendPixel;
using zblend::DispatchBlendMode;
using zblend::ModeTag;
using zblend::Weight;
}

// Takes rect by value because ClipRect trims it in place, so the caller's rectangle stays as it
// was. It does not normalize, so the corners must already be in order; FillRectangle sees to that
// before calling.
void ZDrawerToZBitmap::FillRectangleKernelCopy(ZBitmap& target, ZRect rect, ZColor color)
{
    // ClipRect returns true when nothing of rect is left to draw. Past this line, every row and
    // column in rect can be addressed in the bitmap.
    if (target.GetPixels() == nullptr || target.ClipRect(rect))
        return;
    // Right and bottom are inclusive, hence the + 1: left 2 and right 5 cover four pixels.
    const auto width = static_cast<size_t>(rect.right - rect.left + 1);
    // A clipped rectangle as wide as the bitmap must start at column 0, and its rows follow each
    // other in memory. In a bitmap 100 pixels wide, rows 3 to 5 become a single fill of 300
    // pixels.
    if (width == static_cast<size_t>(target.GetWidth()))
        zblend::FillRow(&target.PixelAt(0, rect.top), color.GetARGB(),
                        width * static_cast<size_t>(rect.bottom - rect.top + 1));  // whole rows: one block
    else
        for (int32_t y = rect.top; y <= rect.bottom; ++y)
            zblend::FillRow(&target.PixelAt(rect.left, y), color.GetARGB(), width);
    target.MarkChanged();
}

void ZDrawerToZBitmap::FillRectangle(const ZRect& dst, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::FillRectangle",
                       [&]
                       {
                           // Normalize and ClipRect both modify the rectangle, so they work on a
                           // copy of the const argument.
                           ZRect rect = dst;
                           rect.Normalize();
                           const uint32_t word = color.GetARGB();
                           const uint32_t m = color.GetAlpha();
                           // The runtime mode becomes the template argument M here, so the pixel
                           // loops below carry no test of the mode.
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                                 // Blending with alpha 255 gives the same result as
                                                 // overwriting, so it shares the plain fill. Since m
                                                 // is known only at run time, this is an ordinary if.
                                                 // The kernel clips its own copy, so rect is passed
                                                 // on unclipped.
                                                 if (M == ZBlendMode::Copy || (M == ZBlendMode::AlphaBlend && m == 255))
                                                 {
                                                     FillRectangleKernelCopy(*target_, rect, color);
                                                     return;
                                                 }
                                                 if (target_->GetPixels() == nullptr || target_->ClipRect(rect))
                                                     return;
                                                 const int32_t width = rect.right - rect.left + 1;
                                                 for (int32_t y = rect.top; y <= rect.bottom; ++y)
                                                 {
                                                     uint32_t* row = &target_->PixelAt(rect.left, y);
                                                     if constexpr (M == ZBlendMode::AlphaBlend)
                                                     {
                                                         // At alpha 0 an alpha blend leaves the row as it is,
                                                         // so the work is skipped. The other modes still go
                                                         // through BlendPixel with weight 0.
                                                         if (m != 0)
                                                             zblend::AlphaBlendFillRow(row, word, width, m);
                                                     }
                                                     else
                                                     {
                                                         for (int32_t i = 0; i < width; ++i)
                                                             BlendPixel<M>(row[i], word, m);
                                                     }
                                                 }
                                             });
                       });
}

void ZDrawerToZBitmap::RectangleKernelCopy(ZBitmap& target, const ZRect& rect, ZColor color)
{
    if (target.GetPixels() == nullptr)
        return;
    // The coverage argument is ignored: each pixel the walk reports is overwritten with the full
    // colour word.
    zdraw::WalkRectangleOutline(rect, target.GetClipRect(),
                                [&](int32_t x, int32_t y, uint32_t) { target.PixelAt(x, y) = color.GetARGB(); });
}

void ZDrawerToZBitmap::Rectangle(const ZRect& dst, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::Rectangle",
                       [&]
                       {
                           ZRect rect = dst;
                           rect.Normalize();
                           // This test comes before the dispatch, so a bitmap without pixels is
                           // neither marked as changed nor walked. The return leaves only the
                           // lambda.
                           if (target_->GetPixels() == nullptr)
                               return;
                           const uint32_t word = color.GetARGB();
                           const uint32_t alpha = color.GetAlpha();
                           DispatchBlendMode(
                               mode,
                               [&]<ZBlendMode M>(ModeTag<M>)
                               {
                                   target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                   // The clip goes in beside the whole rectangle instead of
                                   // trimming it first. With columns 0 to 99 and a clip ending at
                                   // 49, trimming would move the right edge to column 49 and draw
                                   // a line that does not belong there.
                                   zdraw::WalkRectangleOutline(
                                       rect, target_->GetClipRect(),
                                       [&](int32_t x, int32_t y, uint32_t coverage)
                                       { BlendPixel<M>(target_->PixelAt(x, y), word, Weight(alpha, coverage)); });
                               });
                       });
}

void ZDrawerToZBitmap::FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second,
                                             ZGradientDirection direction, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::FillRectangleGradient",
                       [&]
                       {
                           ZRect rect = dst;
                           // Only the corners are reordered. If left and right arrive swapped,
                           // first and second still go to FillGradient in the order given.
                           rect.Normalize();
                           FillGradient(rect, first, second, direction, mode);
                       });
}

void ZDrawerToZBitmap::RoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::RoundRectangle",
                       [&]
                       {
                           ZRect rect = dst;
                           rect.Normalize();
                           if (target_->GetPixels() == nullptr)
                               return;
                           const uint32_t word = color.GetARGB();
                           const uint32_t alpha = color.GetAlpha();
                           DispatchBlendMode(
                               mode,
                               [&]<ZBlendMode M>(ModeTag<M>)
                               {
                                   target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                   // The radius is passed on as received, without limiting it to
                                   // the rectangle's size here. Coverage scales the colour's alpha
                                   // pixel by pixel, so partly covered pixels on the curves blend
                                   // more weakly than the straight edges.
                                   zdraw::WalkRoundRectangle(
                                       rect, radius, target_->GetClipRect(),
                                       [&](int32_t x, int32_t y, uint32_t coverage)
                                       { BlendPixel<M>(target_->PixelAt(x, y), word, Weight(alpha, coverage)); });
                               });
                       });
}
