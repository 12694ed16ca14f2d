// The composite drawings of ZDrawer: centred, proportional and layout blits, nine slices, two-colour gradients,
// style frames and fitted images, all through the drawer's own virtual operations; and the clip guard.

#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/draw/ZFrameStyle.h"

#include "library/core/ZException.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
// The tolerance lets a scale that was computed, and so may miss 1.0 by a rounding error, still
// count as one.
bool CompositeScaleIsOne(double scale) { return std::fabs(scale - 1.0) < 1e-10; }

ZArray<ZPoint> CompositePoints(std::initializer_list<ZPoint> points)
{
    ZArray<ZPoint> list;
    for (const ZPoint& p : points)
        list.Add(p);
    return list;
}

// Rectangles that do not meet give a result with left beyond right or top beyond bottom. It is not
// normalised, so the caller has to test it with IsEmpty before use.
ZRect CompositeIntersect(const ZRect& a, const ZRect& b)
{
    return ZRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}
}

// The clip in force at construction is kept in saved_ before Intersect changes it. It is both the
// value that Restore puts back and the base of later intersections.
ZClipRectGuard::ZClipRectGuard(ZDrawer& drawer, const ZRect& rect, bool intersect)
    : drawer_(drawer), saved_(drawer.GetClipRect())
{
    Intersect(rect, intersect);
}

// The intersection is taken with the saved clip, not with the one set by an earlier call, so calls
// do not narrow each other. With columns 0 to 99 saved, asking for 10 to 20 and then for 30 to 40
// gives 30 to 40. With intersect false the rectangle replaces the clip, even where it reaches
// outside the saved one.
void ZClipRectGuard::Intersect(const ZRect& rect, bool intersect)
{
    const ZRect clip = intersect ? CompositeIntersect(rect, saved_) : rect;
    // An empty result leaves the drawer's clip as it is and only raises the flag. Painting after
    // this would not be limited to rect, so callers ask IsEmpty first.
    if (clip.IsEmpty())
    {
        empty_ = true;
        return;
    }
    empty_ = false;
    drawer_.SetClipRect(clip);
    restore_ = true;
}

// Puts the saved clip back at most once for the clips set since the last restore. A further call
// does nothing until Intersect has set a clip again, so it cannot overwrite a clip that other code
// has set in the meantime.
void ZClipRectGuard::Restore()
{
    if (!restore_)
        return;
    drawer_.SetClipRect(saved_);
    restore_ = false;
}

// Right and bottom are the last painted pixels, hence the - 1. A size of 5 around x 10 covers 8 to
// 12. An even size has no middle pixel and leans to the left and top: 4 around 10 covers 8 to 11.
void ZDrawer::StretchBltCentered(ZPoint centre, const ZBitmap& bitmap, ZPoint size, uint8_t alpha, ZBlendMode mode)
{
    const int32_t left = centre.x - size.x / 2, top = centre.y - size.y / 2;
    StretchBlt(ZRect{left, top, left + size.x - 1, top + size.y - 1}, bitmap,
               ZRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1}, alpha, mode);
}

void ZDrawer::StretchBltProportional(const ZRect& dst, const ZBitmap& bitmap, int32_t cropRows, const ZColor& fill,
                                     uint8_t alpha, ZBlendMode mode)
{
    const int32_t bw = bitmap.GetWidth(), bh = bitmap.GetHeight();
    if (bw < 1 || bh < 1)
        return;
    // The painted height follows from the target's width alone, in 64 bits so that the product
    // cannot overflow. A bitmap of 200 by 100 in a target 100 wide gives 100 * 100 / 200 = 50
    // rows. The target's height does not limit it.
    const auto m = static_cast<int32_t>(int64_t(bh) * (int64_t(dst.right) - dst.left + 1) / bw);
    int32_t bottom = dst.top + m - 1, sourceBottom = bh - 1;
    if (cropRows > 0)
    {
        // The cropped source rows are taken off the painted height at the same ratio. With 20 of
        // 100 rows cropped and m at 50, ten rows go, so the image ends at dst.top + 39 and the
        // source at row 79.
        bottom -= static_cast<int32_t>(int64_t(cropRows) * m / bh);
        sourceBottom -= cropRows;
    }
    StretchBlt(ZRect{dst.left, dst.top, dst.right, bottom}, bitmap, ZRect{0, 0, bw - 1, sourceBottom}, alpha, mode);
    // Nothing is left below the image when it reaches the target's last row.
    if (dst.right < dst.left || bottom >= dst.bottom)
        return;
    const ZRect rest{dst.left, bottom + 1, dst.right, dst.bottom};
    if (cropRows > 0)
    {
        // The cropped rows are stretched over all that remains. In the example above, a target of
        // 100 rows shows source rows 80 to 99 in its rows 40 to 99. The fill colour is not used in
        // this case.
        StretchBlt(rest, bitmap, ZRect{0, sourceBottom + 1, bw - 1, bh - 1}, alpha, mode);
    }
    else if (fill.GetAlpha() != 0)
    {
        // Scales the fill's own alpha by the call's alpha without a division. The + 1 keeps full
        // opacity exact: 256 * 255 >> 8 is 255, while 128 * 128 >> 8 gives 64 for alphas 127 and
        // 128. The result never exceeds 255, so it fits the top byte.
        const uint32_t scaled = ((uint32_t(fill.GetAlpha()) + 1) * alpha) >> 8;
        FillRectangle(rest, ZColor((fill.GetARGB() & 0x00FFFFFFu) | scaled << 24), mode);
    }
}

void ZDrawer::PaintBitmapByLayout(const ZRect& dst, const ZBitmap& bitmap, const ZRect& src, ZBitmapLayout layout,
                                  uint8_t alpha, ZBlendMode mode)
{
    // The Disabled bit is tested by mask before the switch, so it wins over whatever else is set
    // in the value. An empty bitmap also returns here, before an invalid layout could throw.
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 || (uint8_t(layout) & uint8_t(ZBitmapLayout::Disabled)) != 0)
        return;
    // Whole values are compared, not single bits, so a value that equals none of these cases
    // throws. Note the pairing: HPattern goes to StretchBltV and VPattern to StretchBltH.
    switch (layout)
    {
    case ZBitmapLayout::Stretch:
        StretchBlt(dst, bitmap, src, alpha, mode);
        return;
    case ZBitmapLayout::HPattern:
        StretchBltV(dst, bitmap, src, alpha, mode);
        return;
    case ZBitmapLayout::VPattern:
        StretchBltH(dst, bitmap, src, alpha, mode);
        return;
    case ZBitmapLayout::Pattern:
        PatBlt(dst, bitmap, src, alpha, mode);
        return;
    default:
        throw ZException(ZString("Invalid bitmap layout flags specified for processing."));
    }
}

double ZDrawer::PaintNineSlice(const ZRect& dst, const ZBitmap& bitmap, const ZRect& src, ZPoint border,
                               ZBitmapLayout centreLayout, ZBitmapLayout topBottomLayout, ZBitmapLayout leftRightLayout,
                               uint8_t alpha, ZBlendMode mode, double scale)
{
    const int32_t bw = bitmap.GetWidth(), bh = bitmap.GetHeight();
    if (bw < 1 || bh < 1)
        return 1.0;
    // A scale that is no number paints the borders at their own size.
    if (!std::isfinite(scale))
        scale = 1.0;
    const ZRect& d = dst;
    const ZRect& s = src;
    const bool sameSize = d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top;
    // With equal sizes and unscaled borders each slice would land where it already lies, so one
    // copy replaces them all and the layouts play no part.
    if (sameSize && ((border.x == 0 && border.y == 0) || CompositeScaleIsOne(scale)))
    {
        BitBltByValue(d, bitmap, ZPoint{s.left, s.top}, alpha, mode);
        return 1.0;
    }
    // The limit comes from the whole bitmap, not from the source part.
    // A negative border is none.
    const int32_t bx = std::clamp(border.x, 0, (bw - 1) / 2), by = std::clamp(border.y, 0, (bh - 1) / 2);
    if (bx < 1 && by < 1)
    {
        PaintBitmapByLayout(d, bitmap, s, centreLayout, alpha, mode);
        return 1.0;
    }
    int32_t m = 0, n = 0;
    double used = scale;
    // Borders keep their size only if the target holds both of them on each axis. An exact fit is
    // enough: 8 columns with bx 4 leave the middle strip as 4 to 3, which is empty.
    const bool oneToOne = int64_t(d.right) - d.left + 1 >= 2 * int64_t(bx) &&
                          int64_t(d.bottom) - d.top + 1 >= 2 * int64_t(by) && CompositeScaleIsOne(scale);
    if (oneToOne)
    {
        m = bx;
        n = by;
    }
    else
    {
        // Lowers the scale until both borders fit, sharing one factor between the axes so that the
        // corners keep their proportions. The extent used is the width less one, which keeps a
        // middle pixel free. For columns 0 to 10 with bx 8, by 2 and ample height, a scale of 1
        // drops to 10 / 16 = 0.625, so m is 5 and n is 1.
        if (bx >= 1)
            used = std::min(used, double(int64_t(d.right) - d.left) / (2.0 * bx));
        if (by >= 1)
            used = std::min(used, double(int64_t(d.bottom) - d.top) / (2.0 * by));
        // Converting a double that does not fit int32_t is undefined, so the value is limited
        // first. The cast truncates: a border of less than one pixel becomes 0 and its strips are
        // skipped.
        m = static_cast<int32_t>(std::clamp(bx * used, -1e9, 1e9));
        n = static_cast<int32_t>(std::clamp(by * used, -1e9, 1e9));
    }
    if (n >= 1)
    {
        PaintBitmapByLayout(ZRect{d.left + m, d.top, d.right - m, d.top + n - 1}, bitmap,
                            ZRect{s.left + bx, s.top, s.right - bx, s.top + by - 1}, topBottomLayout, alpha, mode);
        PaintBitmapByLayout(ZRect{d.left + m, d.bottom - n + 1, d.right - m, d.bottom}, bitmap,
                            ZRect{s.left + bx, s.bottom - by + 1, s.right - bx, s.bottom}, topBottomLayout, alpha,
                            mode);
        // Corners exist only where both borders have at least one pixel. The rectangle and source
        // arrays below are paired by index, so their order must stay the same.
        if (m >= 1)
        {
            const ZRect corners[4] = {
                {d.left, d.top, d.left + m - 1, d.top + n - 1},
                {d.left, d.bottom - n + 1, d.left + m - 1, d.bottom},
                {d.right - m + 1, d.top, d.right, d.top + n - 1},
                {d.right - m + 1, d.bottom - n + 1, d.right, d.bottom},
            };
            if (oneToOne)
            {
                // m and n equal bx and by in this case, so they also serve for the source
                // positions.
                const ZPoint origins[4] = {{s.left, s.top},
                                           {s.left, s.bottom - n + 1},
                                           {s.right - m + 1, s.top},
                                           {s.right - m + 1, s.bottom - n + 1}};
                for (int i = 0; i < 4; ++i)
                    BitBltByValue(corners[i], bitmap, origins[i], alpha, mode);
            }
            else
            {
                const ZRect sources[4] = {
                    {s.left, s.top, s.left + bx - 1, s.top + by - 1},
                    {s.left, s.bottom - by + 1, s.left + bx - 1, s.bottom},
                    {s.right - bx + 1, s.top, s.right, s.top + by - 1},
                    {s.right - bx + 1, s.bottom - by + 1, s.right, s.bottom},
                };
                for (int i = 0; i < 4; ++i)
                    StretchBlt(corners[i], bitmap, sources[i], alpha, mode);
            }
        }
    }
    // The side strips run between the top and bottom strips. When n is 0 they take the target's
    // full height, but the source still leaves out its by border rows.
    if (m >= 1)
    {
        PaintBitmapByLayout(ZRect{d.left, d.top + n, d.left + m - 1, d.bottom - n}, bitmap,
                            ZRect{s.left, s.top + by, s.left + bx - 1, s.bottom - by}, leftRightLayout, alpha, mode);
        PaintBitmapByLayout(ZRect{d.right - m + 1, d.top + n, d.right, d.bottom - n}, bitmap,
                            ZRect{s.right - bx + 1, s.top + by, s.right, s.bottom - by}, leftRightLayout, alpha, mode);
    }
    PaintBitmapByLayout(ZRect{d.left + m, d.top + n, d.right - m, d.bottom - n}, bitmap,
                        ZRect{s.left + bx, s.top + by, s.right - bx, s.bottom - by}, centreLayout, alpha, mode);
    return oneToOne ? scale : used;
}

void ZDrawer::FillGradientByType(const ZRect& dst, ZColor a, ZColor b, ZGradientType type, ZBlendMode mode)
{
    constexpr auto down = ZGradientDirection::TopToBottom, across = ZGradientDirection::LeftToRight;
    // The sum is made in 64 bits so that large coordinates cannot overflow. Rows 0 to 10 split
    // into 0 to 5 and 6 to 10, the middle row going to the first half. A target of one row leaves
    // the second half empty.
    const int32_t middleRow = static_cast<int32_t>((int64_t(dst.top) + dst.bottom) / 2);
    const int32_t middleColumn = static_cast<int32_t>((int64_t(dst.left) + dst.right) / 2);
    const ZRect upper{dst.left, dst.top, dst.right, middleRow}, lower{dst.left, middleRow + 1, dst.right, dst.bottom};
    const ZRect left{dst.left, dst.top, middleColumn, dst.bottom},
        right{middleColumn + 1, dst.top, dst.right, dst.bottom};
    switch (type)
    {
    case ZGradientType::Vertical:
        FillRectangleGradient(dst, a, b, down, mode);
        break;
    case ZGradientType::VerticalInverted:
        FillRectangleGradient(dst, b, a, down, mode);
        break;
    // The double types run the second half backwards, so a lies on both outer edges and b on both
    // sides of the middle. The inverted types swap the two colours.
    case ZGradientType::VerticalDouble:
        FillRectangleGradient(upper, a, b, down, mode);
        FillRectangleGradient(lower, b, a, down, mode);
        break;
    case ZGradientType::VerticalDoubleInverted:
        FillRectangleGradient(upper, b, a, down, mode);
        FillRectangleGradient(lower, a, b, down, mode);
        break;
    case ZGradientType::Horizontal:
        FillRectangleGradient(dst, a, b, across, mode);
        break;
    case ZGradientType::HorizontalInverted:
        FillRectangleGradient(dst, b, a, across, mode);
        break;
    case ZGradientType::HorizontalDouble:
        FillRectangleGradient(left, a, b, across, mode);
        FillRectangleGradient(right, b, a, across, mode);
        break;
    case ZGradientType::HorizontalDoubleInverted:
        FillRectangleGradient(left, b, a, across, mode);
        FillRectangleGradient(right, a, b, across, mode);
        break;
    // An unknown type paints nothing, unlike an unknown bitmap layout, which throws.
    default:
        break;
    }
}

// Mirrors the gradient around the middle row or column. Any direction other than TopToBottom
// splits the target into columns, and the direction itself is passed on unchanged to both halves.
void ZDrawer::FillTwoHalfGradient(const ZRect& dst, ZColor a, ZColor b, ZGradientDirection direction, ZBlendMode mode)
{
    if (direction == ZGradientDirection::TopToBottom)
    {
        const int32_t middle = static_cast<int32_t>((int64_t(dst.top) + dst.bottom) / 2);
        FillRectangleGradient(ZRect{dst.left, dst.top, dst.right, middle}, a, b, direction, mode);
        FillRectangleGradient(ZRect{dst.left, middle + 1, dst.right, dst.bottom}, b, a, direction, mode);
        return;
    }
    const int32_t middle = static_cast<int32_t>((int64_t(dst.left) + dst.right) / 2);
    FillRectangleGradient(ZRect{dst.left, dst.top, middle, dst.bottom}, a, b, direction, mode);
    FillRectangleGradient(ZRect{middle + 1, dst.top, dst.right, dst.bottom}, b, a, direction, mode);
}

// The inset shortens both ends of the bars, which leaves the corners to the caller. For a frame of
// 0 to 9 each way with width 2 and inset 2, the left bar covers columns 0 to 1 and rows 2 to 7.
void ZDrawer::PaintFrameLeftRight(const ZFrameStyle& style, int32_t inset, bool left, bool right)
{
    const ZRect& r = style.rect;
    const int32_t w = style.borderWidth;
    if (left)
        FillRectangle(ZRect{r.left, r.top + inset, r.left + w - 1, r.bottom - inset}, style.borderColor,
                      style.borderBlend);
    if (right)
        FillRectangle(ZRect{r.right - w + 1, r.top + inset, r.right, r.bottom - inset}, style.borderColor,
                      style.borderBlend);
}

// The inset works here on the columns, so passing the border width to one of the two bar methods
// and 0 to the other paints each corner once.
void ZDrawer::PaintFrameTopBottom(const ZFrameStyle& style, int32_t inset, bool top, bool bottom)
{
    const ZRect& r = style.rect;
    const int32_t w = style.borderWidth;
    if (top)
        FillRectangle(ZRect{r.left + inset, r.top, r.right - inset, r.top + w - 1}, style.borderColor,
                      style.borderBlend);
    if (bottom)
        FillRectangle(ZRect{r.left + inset, r.bottom - w + 1, r.right - inset, r.bottom}, style.borderColor,
                      style.borderBlend);
}

void ZDrawer::PaintStyleFrame(const ZFrameStyle& style)
{
    const bool border = style.borderColor.GetAlpha() != 0;
    // Only the first fill colour decides whether there is a fill. The second one matters just in
    // the rectangular path further down; rounded and chamfered shapes are filled with a single
    // colour.
    const bool fill = style.fillColor.GetAlpha() != 0;
    if (!border && !fill)
        return;
    const int32_t x0 = style.rect.left, y0 = style.rect.top, x1 = style.rect.right, y1 = style.rect.bottom;
    const int32_t w = style.borderWidth, c = style.cornerSize, type = style.frameType;
    // Rounded and chamfered frames are shaped by the corner size, the others by the border width.
    // With w - 1, a border one pixel wide counts as having no shape, and those types fall through
    // to the simple drawing at the end.
    const int32_t size = type == ZFrameStyle::kRounded || type == ZFrameStyle::kChamfered ? c : w - 1;
    const bool shape = type != ZFrameStyle::kPlain && size > 0;
    const ZPoint origin{0, 0};

    if (shape && type == ZFrameStyle::kRounded)
    {
        // The fill goes first so that the border lies over its edge.
        if (fill)
            FillRoundRectangle(style.rect, c, style.fillColor, style.fillBlend);
        if (border)
            RoundRectangle(style.rect, c, style.borderColor, style.borderBlend);
        return;
    }
    if (shape && type == ZFrameStyle::kChamfered && w < c)
    {
        // A thick chamfered border is built from filled pieces: the inner octagon, four slanted
        // corner quads and four straight bars.
        if (w > 1)
        {
            if (fill)
            {
                const ZArray<ZPoint> inner = CompositePoints({{x0 + w, y0 + c},
                                                              {x0 + w, y1 - c},
                                                              {x0 + c, y1 - w},
                                                              {x1 - c, y1 - w},
                                                              {x1 - w + 1, y1 - c},
                                                              {x1 - w + 1, y0 + c},
                                                              {x1 - c, y0 + w - 1},
                                                              {x0 + c, y0 + w - 1}});
                FillPolygon(inner, style.fillColor, style.fillBlend, origin);
            }
            if (border)
            {
                const ZArray<ZPoint> quads[4] = {
                    CompositePoints({{x0, y0 + c}, {x0 + w, y0 + c}, {x0 + c + 1, y0 + w}, {x0 + c + 1, y0}}),
                    CompositePoints({{x0, y1 - c - 1}, {x0 + w, y1 - c - 1}, {x0 + c + 1, y1 - w}, {x0 + c + 1, y1}}),
                    CompositePoints({{x1, y1 - c - 1}, {x1 - w, y1 - c - 1}, {x1 - c, y1 - w}, {x1 - c, y1}}),
                    CompositePoints({{x1, y0 + c}, {x1 - w, y0 + c}, {x1 - c, y0 + w}, {x1 - c, y0}}),
                };
                for (const ZArray<ZPoint>& quad : quads)
                    FillPolygon(quad, style.borderColor, style.borderBlend, origin);
                // The bars start where the corner quads end. With x0 and y0 at 0, w 2 and c 5, the
                // upper left quad reaches to x 6, and c + 1 = 6 is also the first column of the
                // top bar.
                PaintFrameLeftRight(style, c + 1, true, true);
                PaintFrameTopBottom(style, c + 1, true, true);
            }
            return;
        }
        const ZArray<ZPoint> octagon = CompositePoints({{x0, y0 + c},
                                                        {x0, y1 - c},
                                                        {x0 + c, y1},
                                                        {x1 - c, y1},
                                                        {x1, y1 - c},
                                                        {x1, y0 + c},
                                                        {x1 - c, y0},
                                                        {x0 + c, y0}});
        if (fill)
            FillPolygon(octagon, style.fillColor, style.fillBlend, origin);
        if (border)
        {
            ZArray<ZPoint> closed = octagon;
            // The first point is added again so that the line also draws the last edge, from the
            // top left point back to the left side.
            closed.Add(octagon[0]);
            PolyLine(closed, ZPen{style.borderColor, 1, style.borderBlend}, origin);
        }
        return;
    }

    if (fill)
    {
        ZRect inner = style.rect;
        // The fill stays inside the border so that a translucent border does not blend with it.
        // The inset applies on all four sides, even for types that paint only one or two bars.
        if (border)
            inner = ZRect{x0 + w, y0 + w, x1 - w, y1 - w};
        if (style.fillColor2 == style.fillColor)
            FillRectangle(inner, style.fillColor, style.fillBlend);
        else
            FillGradientByType(inner, style.fillColor, style.fillColor2, style.gradientType, style.fillBlend);
    }
    if (!border)
        return;
    // Paints the bar types and tells whether kind was one of them. Each pair type passes both
    // tests, and a single bar fails the one that names its opposite. It is needed both with and
    // without a shape, because bars one pixel wide do not count as shaped.
    const auto bars = [&](int32_t kind)
    {
        switch (kind)
        {
        case ZFrameStyle::kLeftBar:
        case ZFrameStyle::kRightBar:
        case ZFrameStyle::kLeftRightBars:
            PaintFrameLeftRight(style, w, kind != ZFrameStyle::kRightBar, kind != ZFrameStyle::kLeftBar);
            return true;
        case ZFrameStyle::kTopBar:
        case ZFrameStyle::kBottomBar:
        case ZFrameStyle::kTopBottomBars:
            PaintFrameTopBottom(style, w, kind != ZFrameStyle::kBottomBar, kind != ZFrameStyle::kTopBar);
            return true;
        default:
            return false;
        }
    };
    if (shape)
    {
        if (bars(type))
            return;
        if (type == ZFrameStyle::kQuarterDiscs)
        {
            const ZRect squares[4] = {{x0, y0, x0 + w - 1, y0 + w - 1},
                                      {x0, y1 - w + 1, x0 + w - 1, y1},
                                      {x1 - w + 1, y1 - w + 1, x1, y1},
                                      {x1 - w + 1, y0, x1, y0 + w - 1}};
            // Each disc is centred on the inner corner of its square and has the border width as
            // radius, so clipping to the square leaves a quarter of it. Both arrays go top left,
            // bottom left, bottom right, top right.
            const ZPoint centres[4] = {{x0 + w, y0 + w}, {x0 + w, y1 - w}, {x1 - w, y1 - w}, {x1 - w, y0 + w}};
            for (int i = 0; i < 4; ++i)
            {
                // Intersecting keeps the caller's clip in force. The test for empty is needed
                // because the guard then leaves the clip alone, and the whole disc would show.
                ZClipRectGuard guard(*this, squares[i], true);
                if (!guard.IsEmpty())
                    FillCircle(centres[i], w, style.borderColor, style.borderBlend);
            }
            PaintFrameLeftRight(style, w, true, true);
            PaintFrameTopBottom(style, w, true, true);
        }
        else if (type == ZFrameStyle::kSteppedCorners)
        {
            // Each row reaches one pixel further out at both ends than the one before. For columns
            // 0 to 19 and w 3 the top rows cover 2 to 17, 1 to 18 and 0 to 19. These rows make up
            // the whole top and bottom border, so only the side bars remain.
            for (int32_t k = 0; k < w; ++k)
            {
                FillRectangle(ZRect{x0 + w - 1 - k, y0 + k, x1 - w + 1 + k, y0 + k}, style.borderColor,
                              style.borderBlend);
                FillRectangle(ZRect{x0 + w - 1 - k, y1 - k, x1 - w + 1 + k, y1 - k}, style.borderColor,
                              style.borderBlend);
            }
            PaintFrameLeftRight(style, w, true, true);
        }
        return;
    }
    if (bars(type))
        return;
    if (w > 1)
    {
        // The sides take the full height and the top and bottom bars stop short of them by w, so a
        // translucent colour is not blended twice in the corners.
        PaintFrameLeftRight(style, 0, true, true);
        PaintFrameTopBottom(style, w, true, true);
        return;
    }
    Rectangle(style.rect, style.borderColor, style.borderBlend);
}

namespace
{
// The fitted rectangle of the fitted images; false when there is nothing to paint.
bool FitCompositeImage(const ZRect& target, const ZRect& src, ZFitFlags fit, ZPoint size, ZRect& result, bool& oneToOne)
{
    // From here on w and h are distances from the first to the last pixel, one less than the pixel
    // counts. A negative size.x alone selects the source's own size for both axes.
    int64_t w = size.x < 0 ? int64_t(src.right) - src.left : int64_t(size.x) - 1;
    int64_t h = size.x < 0 ? int64_t(src.bottom) - src.top : int64_t(size.y) - 1;
    const int64_t tw = int64_t(target.right) - target.left, th = int64_t(target.bottom) - target.top;
    // An image or target that is only one pixel wide or high has a distance of 0 and counts as
    // nothing to paint.
    if (!(w > 0 && h > 0 && target.left < target.right && th > 0))
        return false;
    // Images are only shrunk here, never enlarged; a smaller one keeps its size unless a stretch
    // flag is set.
    if (tw < w || th < h)
    {
        // Compares the two ratios by cross products, which avoids fractions. With w 199, h 99, tw
        // 99 and th 79, 15721 is not less than 9801, so the width is the limit: h becomes 99 * 99
        // / 199 = 49 and w becomes 99.
        if (th * w < h * tw)
        {
            w = w * th / h;
            h = th;
        }
        else
        {
            h = h * tw / w;
            w = tw;
        }
    }
    int64_t x = target.left, y = target.top;
    // The flags are tried in order, so stretching wins over Left, and Left over Right; with none
    // of them the image is centred. Stretching one axis leaves the other as fitted above, so the
    // proportions may change. An odd remainder puts the extra pixel before the image: tw 9 and w 4
    // give an offset of 3, with 2 left behind it.
    if (HasAnyFlag(fit, ZFitFlags::StretchWidth))
        w = tw;
    else if (HasAnyFlag(fit, ZFitFlags::Left))
        x = target.left;
    else if (HasAnyFlag(fit, ZFitFlags::Right))
        x = target.right - w;
    else
        x = target.left + (tw - w + 1) / 2;
    if (HasAnyFlag(fit, ZFitFlags::StretchHeight))
        h = th;
    else if (HasAnyFlag(fit, ZFitFlags::Top))
        y = target.top;
    else if (HasAnyFlag(fit, ZFitFlags::Bottom))
        y = target.bottom - h;
    else
        y = target.top + (th - h + 1) / 2;
    result = ZRect{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
    // Compares the final size with the source, so a requested size or a stretch that happens to
    // match it also gets the plain copy.
    oneToOne = w == int64_t(src.right) - src.left && h == int64_t(src.bottom) - src.top;
    return true;
}
}

ZRect ZDrawer::PaintFittedBitmap(const ZRect& target, const ZBitmap& bitmap, const ZRect& src, ZFitFlags fit,
                                 uint8_t alpha, ZBlendMode mode, ZPoint size)
{
    // This empty rectangle is what the caller receives when nothing was painted; otherwise it gets
    // the area covered.
    ZRect result{0, 0, -1, -1};
    bool oneToOne = false;
    if (!FitCompositeImage(target, src, fit, size, result, oneToOne))
        return result;
    if (oneToOne)
        BitBltByValue(result, bitmap, ZPoint{src.left, src.top}, alpha, mode);
    else
        StretchBlt(result, bitmap, src, alpha, mode);
    return result;
}

ZRect ZDrawer::PaintFittedAlphaMask(const ZRect& target, ZAlphaMask& mask, const ZRect& src, ZFitFlags fit,
                                    const ZColor& color, ZBlendMode mode, ZPoint size)
{
    ZRect result{0, 0, -1, -1};
    bool oneToOne = false;
    if (!FitCompositeImage(target, src, fit, size, result, oneToOne))
        return result;
    // The coloured bitmap is requested only when the mask must be stretched. At its own size the
    // mask is painted directly with the colour.
    if (oneToOne)
        AlphaMaskByValue(result, mask, ZPoint{src.left, src.top}, color, mode);
    else
        StretchBlt(result, mask.GetColoredBitmap(color), src, 255, mode);
    return result;
}
