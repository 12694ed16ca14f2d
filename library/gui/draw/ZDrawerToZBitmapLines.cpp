// Line clipping, integer anti-aliased lines (Bresenham walk, coverage split with the neighbour across the minor
// axis) and floating-point lines (unit steps, 2 x 2 splats), one kernel per blend mode.

#include "library/core/ZException.h"
#include "library/gui/draw/ZBlendPixel.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
using zblend::BlendPixel;
using zblend::DispatchBlendMode;
using zblend::ModeTag;
using zblend::Weight;

// Outcode bits of a point against a rectangle: 1 left, 2 right, 4 above, 8 below (strict comparisons).
template <class T, class Rect>
int32_t LineOutcode(T x, T y, const Rect& r)
{
    // The comparisons are strict, so a point on an edge counts as inside. For a rectangle 0 to 9
    // both ways, (-1, 12) gets 1 + 8 = 9.
    int32_t code = 0;
    if (x < r.left)
        code |= 1;
    if (x > r.right)
        code |= 2;
    if (y < r.top)
        code |= 4;
    if (y > r.bottom)
        code |= 8;
    return code;
}

// The two-pass outcode clip shared by the integer and the floating-point form. T is the arithmetic type: a 128-bit
// integer truncates every cut toward zero after the product (exact for any 32-bit points), double keeps the
// fractions.
template <class T, class Rect>
bool ClipSegment(const Rect& r, T& ax, T& ay, T& bx, T& by)
{
    // With ax <= bx the left cut can only concern a and the right cut only b, which is why the x
    // part below has no test for the end.
    if (ax > bx)
    {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    int32_t ca = LineOutcode(ax, ay, r), cb = LineOutcode(bx, by, r);
    // A shared bit puts both ends beyond the same side, so no part can be visible.
    if ((ca & cb) != 0)
        return false;
    const int32_t u = ca | cb;
    const T left = static_cast<T>(r.left), right = static_cast<T>(r.right);
    const T top = static_cast<T>(r.top), bottom = static_cast<T>(r.bottom);
    // Bit 1 here means ax < left <= bx, so bx - ax is above 0. From (-10, 0) to (10, 20) with left
    // 0, ay becomes 0 + 20 * 10 / 20 = 10. ay comes first because it needs the old ax.
    if (u & 1)
    {
        ay = ay + (by - ay) * (left - ax) / (bx - ax);
        ax = left;
    }
    if (u & 2)
    {
        by = by - (by - ay) * (bx - right) / (bx - ax);
        bx = right;
    }
    // The cuts moved the y values, so the codes are taken again: a segment that passes a corner on
    // the outside is now found to lie wholly above or below.
    ca = LineOutcode(ax, ay, r);
    cb = LineOutcode(bx, by, r);
    if ((ca & cb) != 0)
        return false;
    const int32_t v = ca | cb;
    // One end is above and the other is not, so by - ay cannot be 0. Unlike x, y is not ordered,
    // so the end to cut has to be looked up.
    if (v & 4)
    {
        if (ay < top)
        {
            ax = ax + (top - ay) * (bx - ax) / (by - ay);
            ay = top;
        }
        else
        {
            bx = bx + (bx - ax) * (top - by) / (by - ay);
            by = top;
        }
    }
    // v still holds after the top cut: that cut moves only the end that was above, and the end
    // below the bottom keeps its place.
    if (v & 8)
    {
        if (ay > bottom)
        {
            ax = ax - (bx - ax) * (ay - bottom) / (by - ay);
            ay = bottom;
        }
        else
        {
            bx = bx - (bx - ax) * (by - bottom) / (by - ay);
            by = bottom;
        }
    }
    return true;
}

bool InsideClip(const ZRect& clip, int64_t x, int64_t y)
{
    return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

// The integer walk of one mode.
template <ZBlendMode M>
void IntegerLineKernel(ZBitmap& target, ZPoint from, ZPoint to, uint32_t color)
{
    const ZRect clip = target.GetClipRect();
    int32_t x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
    // ClipLine orders the ends by x, so a line gives the same pixels whichever end comes first.
    // The walk starts from the cut ends, with the coverage counted from there.
    if (target.GetPixels() == nullptr || !clip.ClipLine(x0, y0, x1, y1))
        return;
    const uint32_t alpha = color >> 24;
    // Each pixel is tested again although the line is clipped, because the neighbour across the
    // minor axis can fall one pixel outside.
    const auto paint = [&](int64_t x, int64_t y, uint32_t coverage)
    {
        if (InsideClip(clip, x, y))
            BlendPixel<M>(target.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)), color,
                          Weight(alpha, coverage));
    };
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    // Equal lengths count as y-major, so a 45 degree line steps along y.
    const bool majorX = std::llabs(dx) > std::llabs(dy);
    const int64_t majorDelta = majorX ? dx : dy, minorDelta = majorX ? dy : dx;
    const int64_t bigD = std::llabs(majorDelta), smallD = std::llabs(minorDelta);
    const int64_t s = majorDelta > 0 ? 1 : (majorDelta < 0 ? -1 : 0);
    const int64_t t = minorDelta > 0 ? 1 : (minorDelta < 0 ? -1 : 0);
    int64_t major = majorX ? x0 : y0, minor = majorX ? y0 : x0;
    const int64_t majorEnd = majorX ? x1 : y1;
    if (bigD != 0)
    {
        // At the top of the loop e stays between -2 * bigD and -1. e + bigD = 0 means that the
        // line passes through the pixel centre, and the walk starts there.
        int64_t e = -bigD;
        while (major != majorEnd)
        {
            // f is the offset from the pixel centre in 1/256 pixel, -128 to 127. Line (0, 0) to
            // (4, 1): at x 1, e is -2 and f = 2 * 256 / 8 = 64, so (1, 0) gets 191 and (1, 1) gets
            // 64. At x 2, minor is 1, e is -8 and f is -128, so (2, 1) gets 127 and (2, 0) gets
            // 128.
            const int64_t f = ((e + bigD) * 256) / (2 * bigD);
            const auto af = static_cast<uint32_t>(f < 0 ? -f : f);
            if (majorX)
                paint(major, minor, 255 - af);
            else
                paint(minor, major, 255 - af);
            if (f != 0)
            {
                // A positive f puts the line ahead in the minor direction, a negative one behind,
                // and the rest of the coverage goes to the pixel on that side.
                const int64_t neighbour = minor + (f > 0 ? t : -t);
                if (majorX)
                    paint(major, neighbour, af);
                else
                    paint(neighbour, major, af);
            }
            e += 2 * smallD;
            major += s;
            // smallD never exceeds bigD, so one minor step per major step is enough to bring e
            // below 0 again.
            if (e >= 0)
            {
                minor += t;
                e -= 2 * bigD;
            }
        }
    }
    // The loop stops before the end, so the last pixel is painted here, once and at full coverage.
    // For a single point (bigD 0) this is the whole line.
    paint(x1, y1, 255);
}

// The floating-point walk of one mode.
template <ZBlendMode M>
void FloatLineKernel(ZBitmap& target, ZPointF a, ZPointF b, uint32_t color)
{
    const ZRect clip = target.GetClipRect();
    const ZRectF clipF{double(clip.left), double(clip.top), double(clip.right), double(clip.bottom)};
    // On success a.x <= b.x, which the x loop below relies on; a and b are copies, so the caller's
    // points stay whole.
    if (target.GetPixels() == nullptr || !ClipSegmentToRect(clipF, a, b))
        return;
    const uint32_t alpha = color >> 24;
    const auto paint = [&](int64_t x, int64_t y, uint32_t weight)
    {
        // Weights below 256 would shift down to coverage 0. At a whole position, for instance, the
        // right neighbour gets 1 * 255 = 255 and is left out.
        if (weight >= 256 && InsideClip(clip, x, y))
            BlendPixel<M>(target.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)), color,
                          Weight(alpha, weight >> 8));
    };
    const auto splat = [&](double x, double y)
    {
        // Clipped positions lie inside the bitmap; not-a-number ones (from infinite input) paint nothing.
        if (!(x >= 0.0 && y >= 0.0 && x < 2147483647.0 && y < 2147483647.0))
            return;
        const auto ix = static_cast<int64_t>(x), iy = static_cast<int64_t>(y);
        const auto fx = static_cast<uint32_t>((x - static_cast<double>(ix)) * 255.0);
        const auto fy = static_cast<uint32_t>((y - static_cast<double>(iy)) * 255.0);
        // The four weights add up to 257 * 255 = 65535. For (3.5, 7.0) fx is 127 and fy 0: (4, 7)
        // gets 128 * 255 >> 8 = 127, (3, 7) gets 129 * 255 >> 8 = 128 and the two below nothing.
        paint(ix + 1, iy + 1, (fx + 1) * fy);
        paint(ix + 1, iy, (fx + 1) * (255 - fy));
        paint(ix, iy + 1, (256 - fx) * fy);
        paint(ix, iy, (256 - fx) * (255 - fy));
    };
    constexpr double kEps = static_cast<double>(1.2e-38f);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::sqrt(dy * dy + dx * dx);
    // For length 0 these values stay, a step of 1 in x and 0 in y, so the x loop paints one splat
    // and ends.
    double sx = 1.0, sy = dy;
    if (len != 0.0)
    {
        sx = (1.0 / len) * dx;
        sy = dy * (1.0 / len);
    }
    // A steeper line is walked by y instead, since a step of 0 in x would never reach the end.
    if (std::fabs(sx) >= 0.001)
    {
        for (double x = a.x, y = a.y; x <= b.x + kEps; x += sx, y += sy)
            splat(x, y);
        return;
    }
    if (b.y >= a.y)
    {
        for (double x = a.x, y = a.y; y <= b.y + kEps; x += sx, y += sy)
            splat(x, y);
    }
    else
    {
        // y has to rise in the loop, so a line with b above a is walked from b with the steps
        // subtracted: a (5, 9), b (5, 3) has sy -1 and runs from y 3 to 9.
        for (double x = b.x, y = b.y; y <= a.y + kEps; x -= sx, y -= sy)
            splat(x, y);
    }
}
}

bool ZRect::ClipLine(int32_t& ax, int32_t& ay, int32_t& bx, int32_t& by) const
{
    if (IsEmpty())
        return false;
    using Wide = __int128;
    // The products in the clip can reach about 2 to the power 64, beyond int64_t, when both
    // differences span the 32-bit range.
    Wide x0 = ax, y0 = ay, x1 = bx, y1 = by;
    const bool visible = ClipSegment<Wide>(*this, x0, y0, x1, y1);
    const auto to32 = [](Wide v)
    { return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)); };
    // The ends are written back even when nothing is visible, so they may be swapped or moved
    // after a false return.
    ax = to32(x0);
    ay = to32(y0);
    bx = to32(x1);
    by = to32(y1);
    return visible;
}

bool ClipSegmentToRect(const ZRectF& rect, ZPointF& p0, ZPointF& p1)
{
    if (rect.right <= rect.left + 1e-10 || rect.bottom <= rect.top + 1e-10)
        return false;
    return ClipSegment<double>(rect, p0.x, p0.y, p1.x, p1.y);
}

// A row of calls draws connected segments. The first call after EndLineTo only sets the pen; A, B,
// C then draw A-B and B-C. The pen position is kept in the target bitmap, the counter in this
// drawer.
void ZDrawerToZBitmap::LineTo(const ZPoint& point, const ZPen& pen)
{
    ZContainExceptions("ZDrawerToZBitmap::LineTo",
                       [&]
                       {
                           ZPoint& last = target_->LastLinePoint();
                           if (lineToCount_ > 0 && IsDrawingBlendMode(pen.mode) && !(point == last))
                           {
                               const uint32_t color = pen.color.GetARGB();
                               DispatchBlendMode(pen.mode,
                                                 [&]<ZBlendMode M>(ModeTag<M>)
                                                 {
                                                     target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                     IntegerLineKernel<M>(*target_, last, point, color);
                                                 });
                               last = point;
                           }
                           else if (lineToCount_ <= 0)
                           {
                               last = point;
                           }
                           ++lineToCount_;
                       });
}

// Independent of LineTo: neither the pen position nor the counter is read or changed.
void ZDrawerToZBitmap::Line(ZPoint from, ZPoint to, const ZPen& pen)
{
    ZContainExceptions("ZDrawerToZBitmap::Line",
                       [&]
                       {
                           const uint32_t color = pen.color.GetARGB();
                           DispatchBlendMode(pen.mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                 IntegerLineKernel<M>(*target_, from, to, color);
                                             });
                       });
}

void ZDrawerToZBitmap::LineToF(const ZPointF& point, const ZPen& pen)
{
    ZContainExceptions("ZDrawerToZBitmap::LineToF",
                       [&]
                       {
                           ZPointF& last = target_->LastLinePointF();
                           if (lineToCount_ <= 0)
                           {
                               last = point;
                           }
                           else if (IsDrawingBlendMode(pen.mode) &&
                                    !(std::fabs(last.x - point.x) < 1e-10 && std::fabs(last.y - point.y) < 1e-10))
                           {
                               const uint32_t color = pen.color.GetARGB();
                               DispatchBlendMode(pen.mode,
                                                 [&]<ZBlendMode M>(ModeTag<M>)
                                                 {
                                                     target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                     FloatLineKernel<M>(*target_, last, point, color);
                                                 });
                               // The pen moves only with a drawn segment, so steps shorter than
                               // the 1e-10 tolerance add up against the same start until they
                               // count.
                               last = point;
                           }
                           ++lineToCount_;
                       });
}

void ZDrawerToZBitmap::LineF(const ZPointF& from, const ZPointF& to, const ZPen& pen)
{
    ZContainExceptions("ZDrawerToZBitmap::Line",
                       [&]
                       {
                           const uint32_t color = pen.color.GetARGB();
                           DispatchBlendMode(pen.mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                 FloatLineKernel<M>(*target_, from, to, color);
                                             });
                       });
}

void ZDrawerToZBitmap::PolyLine(const ZArray<ZPoint>& points, const ZPen& pen, ZPoint origin)
{
    ZContainExceptions("ZDrawerToZBitmap::PolyLine",
                       [&]
                       {
                           const int32_t n = points.GetCount();
                           if (!IsDrawingBlendMode(pen.mode) || n < 2)
                               return;
                           const uint32_t color = pen.color.GetARGB();
                           const auto shifted = [&](int32_t i)
                           {
                               return ZPoint{static_cast<int32_t>(uint32_t(points[i].x) + uint32_t(origin.x)),
                                             static_cast<int32_t>(uint32_t(points[i].y) + uint32_t(origin.y))};
                           };
                           ZPoint& last = target_->LastLinePoint();
                           last = shifted(0);
                           DispatchBlendMode(pen.mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                 for (int32_t i = 1; i < n; ++i)
                                                 {
                                                     const ZPoint q = shifted(i);
                                                     // A point equal to the pen position adds no segment;
                                                     // without the skip its pixel would be painted once
                                                     // more.
                                                     if (q == last)
                                                         continue;
                                                     IntegerLineKernel<M>(*target_, last, q, color);
                                                     last = q;
                                                 }
                                             });
                       });
}

void ZDrawerToZBitmap::PolyLineF(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin)
{
    ZContainExceptions("ZDrawerToZBitmap::PolyLine",
                       [&]
                       {
                           const int32_t n = points.GetCount();
                           if (!IsDrawingBlendMode(pen.mode) || n < 2)
                               return;
                           const uint32_t color = pen.color.GetARGB();
                           const double ox = origin.x, oy = origin.y;
                           ZPointF& last = target_->LastLinePointF();
                           // The origin is added in doubles, so fractions are kept for the splats.
                           last = ZPointF{points[0].x + ox, points[0].y + oy};
                           DispatchBlendMode(pen.mode,
                                             [&]<ZBlendMode M>(ModeTag<M>)
                                             {
                                                 target_->MarkChanged();  // a GPU drawer uploads the bitmap again
                                                 for (int32_t i = 1; i < n; ++i)
                                                 {
                                                     const ZPointF q{points[i].x + ox, points[i].y + oy};
                                                     if (std::fabs(last.x - q.x) < 1e-10 &&
                                                         std::fabs(last.y - q.y) < 1e-10)
                                                         continue;
                                                     FloatLineKernel<M>(*target_, last, q, color);
                                                     last = q;
                                                 }
                                             });
                       });
}
