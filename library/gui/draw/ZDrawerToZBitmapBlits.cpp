// Pattern and bitmap blits, colour through an alpha mask, and aligned text (glyph masks through the mask loops).

#include "library/core/ZException.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZBlendRows.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"

#include <algorithm>
#include <cstring>

namespace
{
using zblend::BlendPixel;
using zblend::DispatchBlendMode;
using zblend::ModeTag;
using zblend::Weight;

// The mask loop of one mode: the colour through the mask part from the origin, clipped as a blit.
template <ZBlendMode M>
void MaskLoop(ZBitmap& target, ZRect dst, const ZAlphaMask& mask, ZPoint origin, uint32_t color)
{
    // ClipBlitRect cuts dst to the target's clip rectangle, moves origin to match and returns true
    // when nothing is left. Both are copies here, so the caller's rectangle and origin stay as
    // they were.
    if (mask.GetCoverage() == nullptr || target.GetPixels() == nullptr || target.ClipBlitRect(dst, mask, origin))
        return;
    const uint32_t alpha = color >> 24;
    const int32_t maskWidth = mask.GetWidth();
    // A mask that carries a run list is walked by its runs, so pixels outside them cost nothing; a
    // mask without one takes the full rectangle loop below.
    if (const std::vector<ZMaskRun>* runs = mask.GetRuns())
    {
        // Offsets from mask to target coordinates, in 64 bits so that the subtraction cannot wrap.
        // With dst.left 10 and origin.x 3, ox is 7 and mask column 5 lands on target column 12.
        const int64_t ox = int64_t(dst.left) - origin.x, oy = int64_t(dst.top) - origin.y;
        // Last visible mask row and column, both inclusive: origin.y 2 with target rows 10 to 14
        // gives mask rows 2 to 6.
        const int64_t rowEnd = int64_t(origin.y) + (dst.bottom - dst.top);
        const int64_t columnEnd = int64_t(origin.x) + (dst.right - dst.left);
        // The search passes the runs above the visible part, and the loop stops at the first run
        // below it, so the list has to be in ascending row order for every visible run to be
        // drawn.
        auto run = std::find_if(runs->begin(), runs->end(), [&](const ZMaskRun& r) { return r.row >= origin.y; });
        for (; run != runs->end() && run->row <= rowEnd; ++run)
        {
            // The run is trimmed to the visible columns: a run over 2 to 9 with columns 4 to 12
            // visible leaves 4 to 9.
            const int64_t first = std::max<int64_t>(run->firstColumn, origin.x);
            const int64_t last = std::min<int64_t>(run->lastColumn, columnEnd);
            // Runs outside the mask or out of order (a list that does not match the coverage) are never read.
            if (first > last || run->row < origin.y || run->row >= mask.GetHeight() || last >= maskWidth)
                continue;
            const uint8_t* coverage = mask.GetCoverage() + static_cast<size_t>(run->row) * maskWidth;
            // The row pointer starts at target column 0, so the index c + ox is a target column,
            // not an offset from dst.left.
            uint32_t* row = &target.PixelAt(0, static_cast<int32_t>(run->row + oy));
            for (int64_t c = first; c <= last; ++c)
                BlendPixel<M>(row[c + ox], color, Weight(alpha, coverage[c]));
        }
        return;
    }
    const int32_t width = dst.right - dst.left + 1;
    for (int32_t y = dst.top; y <= dst.bottom; ++y)
    {
        const uint8_t* coverage = &mask.CoverageAt(origin.x, origin.y + (y - dst.top));
        uint32_t* row = &target.PixelAt(dst.left, y);
        if constexpr (M == ZBlendMode::AlphaBlend)
        {
            zblend::AlphaBlendMaskRow(row, coverage, color, width);
        }
        else
        {
            for (int32_t i = 0; i < width; ++i)
                BlendPixel<M>(row[i], color, Weight(alpha, coverage[i]));
        }
    }
}

// Hands each glyph of a laid-out text to the mask loop of the mode.
template <ZBlendMode M>
class GlyphPainter : public ZGlyphSink
{
public:
    GlyphPainter(ZBitmap& target, uint32_t color) : target_(target), color_(color) {}
    void OnGlyph(const ZAlphaMask& mask, int32_t x, int32_t y) override
    {
        // Holds a 64-bit edge in the 32-bit range, so that a glyph placed near INT32_MAX gets a
        // right edge at the limit instead of one wrapped to a negative number.
        const auto edge = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // Edges are inclusive, hence the - 1: a mask 8 wide at x 10 covers columns 10 to 17, and a
        // mask of width 0 gives right = x - 1, an empty rectangle.
        const ZRect glyph{x, y, edge(int64_t(x) + mask.GetWidth() - 1), edge(int64_t(y) + mask.GetHeight() - 1)};
        // The whole mask is offered from its corner; MaskLoop does the clipping, so glyphs partly
        // or wholly outside the clip rectangle need no test here.
        MaskLoop<M>(target_, glyph, mask, ZPoint{0, 0}, color_);
    }

private:
    ZBitmap& target_;
    uint32_t color_;
};
}

// Repeats the src part of the pattern over dst. The repeat is anchored at the corner of dst, not
// of the clipped rectangle, so a changed clip rectangle does not shift the pattern.
void ZDrawerToZBitmap::PatBlt(const ZRect& dst, const ZBitmap& pattern, const ZRect& src, uint8_t alpha,
                              ZBlendMode mode)
{
    if (pattern.GetWidth() <= 0 || pattern.GetHeight() <= 0 || pattern.GetPixels() == nullptr)
        return;
    ZContainExceptions("ZDrawerToZBitmap::PatBlt",
                       [&]
                       {
                           DispatchBlendMode(
                               mode,
                               [&]<ZBlendMode M>(ModeTag<M>)
                               {
                                   target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                   // ClipRect changes its argument, and the untouched dst is still
                                   // needed below for the phase of the tile.
                                   ZRect rect = dst;
                                   if (target_->GetPixels() == nullptr || target_->ClipRect(rect))
                                       return;
                                   // The tile is read only inside the pattern bitmap, whatever rectangle the caller
                                   // passed.
                                   ZRect tile = src;
                                   // Cutting the tile also changes the repeat distance: src
                                   // columns 0 to 99 on a pattern 64 wide repeat every 64 pixels.
                                   tile.left = std::max(tile.left, 0);
                                   tile.top = std::max(tile.top, 0);
                                   tile.right = std::min(tile.right, pattern.GetWidth() - 1);
                                   tile.bottom = std::min(tile.bottom, pattern.GetHeight() - 1);
                                   // Inclusive sizes of the tile; the test below also keeps the
                                   // remainders after it from dividing by zero.
                                   const int64_t pw = int64_t(tile.right) - tile.left + 1,
                                                 ph = int64_t(tile.bottom) - tile.top + 1;
                                   if (pw <= 0 || ph <= 0)
                                       return;
                                   // Tile column under the first visible pixel. With dst.left -10,
                                   // rect.left 0 and a tile over columns 4 to 11, pw is 8 and sx0
                                   // is 4 + 10 % 8 = 6.
                                   const auto sx0 =
                                       static_cast<int32_t>(tile.left + (int64_t(rect.left) - dst.left) % pw);
                                   auto sy = static_cast<int32_t>(tile.top + (int64_t(rect.top) - dst.top) % ph);
                                   const uint32_t g = alpha;
                                   for (int32_t y = rect.top; y <= rect.bottom; ++y)
                                   {
                                       if (sy > tile.bottom)
                                           sy = tile.top;
                                       const uint32_t* source = &pattern.PixelAt(0, sy);
                                       uint32_t* row = &target_->PixelAt(0, y);
                                       int32_t sx = sx0;
                                       for (int32_t x = rect.left; x <= rect.right; ++x)
                                       {
                                           const uint32_t s = source[sx];
                                           // The weight joins the pattern pixel's own alpha with
                                           // the alpha of the whole call.
                                           BlendPixel<M>(row[x], s, Weight(s >> 24, g));
                                           // Comparing with the last column avoids a division per
                                           // pixel: for a tile over 4 to 11, column 11 is followed
                                           // by 4.
                                           sx = sx == tile.right ? tile.left : sx + 1;
                                       }
                                       ++sy;
                                   }
                               });
                       });
}

// The rectangle and origin are copies and get clipped here, so callers may pass unclipped ones. A
// return before any copying leaves the target unmarked.
void ZDrawerToZBitmap::BitBltKernelCopy(ZBitmap& target, ZRect dst, const ZBitmap& source, ZPoint sourceOrigin)
{
    if (source.GetPixels() == nullptr || target.GetPixels() == nullptr ||
        target.ClipBlitRect(dst, source, sourceOrigin))
        return;
    const size_t bytes = static_cast<size_t>(dst.right - dst.left + 1) * 4;
    const auto rows = static_cast<size_t>(dst.bottom - dst.top + 1);
    // A block as wide as both bitmaps has to start at column 0 in each, and its rows then follow
    // one another in memory, which allows a single copy.
    if (bytes == static_cast<size_t>(target.GetWidth()) * 4 && bytes == static_cast<size_t>(source.GetWidth()) * 4)
    {
        // Whole rows of both: one block (a bitmap copied onto itself may overlap).
        if (&target == &source)
            std::memmove(&target.PixelAt(0, dst.top), &source.PixelAt(0, sourceOrigin.y), bytes * rows);
        else
            zblend::CopyRow(&target.PixelAt(0, dst.top), &source.PixelAt(0, sourceOrigin.y), bytes / 4 * rows);
        target.MarkChanged();
        return;
    }
    // A bitmap copied onto itself lower down is copied from the bottom row up, so that no row is overwritten
    // before it is read.
    const bool upwards = &target == &source && dst.top > sourceOrigin.y;
    // Copying rows 0 to 4 onto rows 2 to 6 of the same bitmap writes 6, 5, 4, 3, 2. From the top
    // down, row 2 would be overwritten before it is read for row 4.
    for (int32_t k = 0; k <= dst.bottom - dst.top; ++k)
    {
        const int32_t y = upwards ? dst.bottom - k : dst.top + k;
        uint32_t* to = &target.PixelAt(dst.left, y);
        const uint32_t* from = &source.PixelAt(sourceOrigin.x, sourceOrigin.y + (y - dst.top));
        if (&target == &source)
            std::memmove(to, from, bytes);
        else
            zblend::CopyRow(to, from, bytes / 4);
    }
    target.MarkChanged();
}

// dst is a reference but is not changed: clipping works on copies.
void ZDrawerToZBitmap::BitBlt(ZRect& dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::BitBlt",
                       [&]
                       {
                           DispatchBlendMode(
                               mode,
                               [&]<ZBlendMode M>(ModeTag<M>)
                               {
                                   target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                   if constexpr (M == ZBlendMode::Copy)
                                   {
                                       // Copy moves the source words as they are, so alpha has no
                                       // effect in this mode.
                                       BitBltKernelCopy(*target_, dst, source, sourceOrigin);
                                   }
                                   else
                                   {
                                       ZRect rect = dst;
                                       ZPoint origin = sourceOrigin;
                                       if (source.GetPixels() == nullptr || target_->GetPixels() == nullptr ||
                                           target_->ClipBlitRect(rect, source, origin))
                                           return;
                                       const int32_t width = rect.right - rect.left + 1;
                                       const uint32_t g = alpha;
                                       for (int32_t y = rect.top; y <= rect.bottom; ++y)
                                       {
                                           const uint32_t* from = &source.PixelAt(origin.x, origin.y + (y - rect.top));
                                           uint32_t* row = &target_->PixelAt(rect.left, y);
                                           if constexpr (M == ZBlendMode::AlphaBlend)
                                           {
                                               zblend::AlphaBlendRow(row, from, width, g);
                                           }
                                           else
                                           {
                                               for (int32_t i = 0; i < width; ++i)
                                                   BlendPixel<M>(row[i], from[i], Weight(from[i] >> 24, g));
                                           }
                                       }
                                   }
                               });
                       });
}

void ZDrawerToZBitmap::AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint maskOrigin, const ZColor& color,
                                 ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::AlphaMask",
                       [&]
                       {
                           const uint32_t word = color.GetARGB();
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                 MaskLoop<M>(*target_, dst, mask, maskOrigin, word);
                                             });
                       });
}

void ZDrawerToZBitmap::AlignedTextOut(const ZGlyphLayout& font, const ZRect& rect, const ZString& text,
                                      ZTextFlags flags, const ZColor& color, ZBlendMode mode)
{
    if (!font.HasSelectedFace())
        return;
    ZContainExceptions("ZDrawerToZBitmap::AlignedTextOut",
                       [&]
                       {
                           const uint32_t word = color.GetARGB();
                           DispatchBlendMode(mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again

                                                 // The painter is built for the mode once, so OnGlyph
                                                 // is called per glyph while its pixel loop carries
                                                 // no test of the mode.
                                                 GlyphPainter<M> painter(*target_, word);
                                                 font.LayOutGlyphs(rect, text, flags, painter);
                                             });
                       });
}
