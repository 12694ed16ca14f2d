// Filled rounded rectangles, circle outlines, filled discs, triangles, polygons and horizontal graphs.

#include "library/core/ZException.h"
#include "library/gui/draw/ZBlendRows.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZPolygonFiller.h"
#include "library/gui/draw/ZShapeWalks.h"

#include <algorithm>
#include <cmath>

namespace
{
using zblend::BlendPixel;
using zblend::DispatchBlendMode;
using zblend::ModeTag;
using zblend::Weight;

// The pixel loops of one mode: runs of full strength (weight A) and single sites with a strength.
template <ZBlendMode M>
struct CurvePainter
{
    // The order matters: WithCurvePainter fills these three fields by position. word keeps its
    // alpha in the top byte, and alpha repeats that byte as a number from 0 to 255.
    ZBitmap& target;
    uint32_t word;
    uint32_t alpha;

    // Paints columns first to last of row y, both included, with no clipping of its own. It relies
    // on the walks and the filler, which are given the clip rectangle, to pass runs inside it.
    void Run(int32_t y, int32_t first, int32_t last) const
    {
        uint32_t* row = &target.PixelAt(first, y);
        const int32_t count = last - first + 1;
        const uint32_t m = alpha;  // ((A + 1) * 255) >> 8 == A
        if constexpr (M == ZBlendMode::Copy)
        {
            std::fill_n(row, count, (word & 0xFFFFFFu) | m << 24);
        }
        else if constexpr (M == ZBlendMode::AlphaBlend)
        {
            // Full strength replaces the colour and keeps the pixel's own top byte: 0x80112233
            // under 0xFFAABBCC becomes 0x80AABBCC. At weight 0 the row is left alone.
            if (m == 255)
                for (int32_t i = 0; i < count; ++i)
                    row[i] = (row[i] & 0xFF000000u) | (word & 0xFFFFFFu);
            else if (m != 0)
                zblend::AlphaBlendFillRow(row, word, count, m);
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
                BlendPixel<M>(row[i], word, m);
        }
    }
    // Paints one pixel, unclipped like Run. The strength, 0 to 255, scales the alpha: alpha 127 at
    // strength 128 gives (128 * 128) >> 8 = 64.
    void Site(int32_t x, int32_t y, uint32_t strength) const
    {
        BlendPixel<M>(target.PixelAt(x, y), word, Weight(alpha, strength));
    }
};

// Runs the body with the painter of the mode when the target has 32-bit pixels; marks the target changed.
template <class Body>
void WithCurvePainter(ZBitmap& target, ZColor color, ZBlendMode mode, Body&& body)
{
    // Tested before the dispatch, so a bitmap without pixels is not marked changed either.
    if (target.GetPixels() == nullptr)
        return;
    DispatchBlendMode(mode,
                      [&]<ZBlendMode M>(ModeTag<M>)
                      {
                          target.MarkChanged();  // a GPU drawer uploads the bitmap again
                          const CurvePainter<M> painter{target, color.GetARGB(), color.GetAlpha()};
                          body(painter);
                      });
}

// Fills the outline the filler holds with the colour in the mode.
void FillOutline(ZBitmap& target, ZPolygonFiller& filler, ZColor color, ZBlendMode mode)
{
    // The sides must have been added before this call. Fill gets the clip rectangle because Run
    // does not clip.
    WithCurvePainter(target, color, mode,
                     [&](const auto& painter) {
                         filler.Fill(target.GetClipRect(),
                                     [&](int32_t y, int32_t first, int32_t last) { painter.Run(y, first, last); });
                     });
}

// A floating-point corner in whole pixels: the offset added in doubles, then truncated toward zero; values
// that are not numbers become 0 and far ones are held in range.
int32_t TruncateCorner(double v)
{
    // Only a not-a-number value differs from itself. It has to be caught before the clamp, which
    // would let it through to the cast.
    if (!(v == v))
        return 0;
    // Both limits fit in int32_t, so the cast is defined even for infinite input. Truncation goes
    // toward zero on both sides: 3.7 becomes 3 and -3.7 becomes -3.
    return static_cast<int32_t>(std::clamp(v, -2147483520.0, 2147483520.0));
}
}

void ZDrawerToZBitmap::FillRoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::FillRoundRectangle",
                       [&]
                       {
                           ZRect rect = dst;
                           // A rectangle given with swapped edges is put in order on the copy, so
                           // that the walk gets left <= right and top <= bottom.
                           rect.Normalize();
                           WithCurvePainter(*target_, color, mode,
                                            [&](const auto& painter)
                                            {
                                                // The walk works out the geometry and calls back:
                                                // rows of full strength go to Run, and pixels with a
                                                // strength of their own go to Site.
                                                zdraw::WalkFilledRoundRectangle(
                                                    rect, radius, target_->GetClipRect(),
                                                    [&](int32_t y, int32_t a, int32_t b) { painter.Run(y, a, b); },
                                                    [&](int32_t x, int32_t y, uint32_t g) { painter.Site(x, y, g); });
                                            });
                       });
}

void ZDrawerToZBitmap::Circle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::Circle",
                       [&]
                       {
                           WithCurvePainter(*target_, color, mode,
                                            [&](const auto& painter)
                                            {
                                                // The outline is reported pixel by pixel, each with
                                                // its strength, so Run is not used here.
                                                zdraw::WalkCircle(centre, radius, target_->GetClipRect(),
                                                                  [&](int32_t x, int32_t y, uint32_t g)
                                                                  { painter.Site(x, y, g); });
                                            });
                       });
}

void ZDrawerToZBitmap::FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::FillCircle",
                       [&]
                       {
                           WithCurvePainter(*target_, color, mode,
                                            [&](const auto& painter)
                                            {
                                                zdraw::WalkDisc(
                                                    centre, radius, target_->GetClipRect(),
                                                    [&](int32_t y, int32_t a, int32_t b) { painter.Run(y, a, b); },
                                                    [&](int32_t x, int32_t y, uint32_t g) { painter.Site(x, y, g); });
                                            });
                       });
}

void ZDrawerToZBitmap::FillTriangle(ZPoint a, ZPoint b, ZPoint c, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerToZBitmap::FillTriangle",
                       [&]
                       {
                           if (!IsDrawingBlendMode(mode) || target_->GetPixels() == nullptr)
                               return;
                           // The filler is one shared object per thread. Begin, the AddSide calls
                           // and Fill must therefore run as one sequence, with no other outline
                           // started between them.
                           ZPolygonFiller& filler = ZPolygonFiller::ForThisThread();
                           filler.Begin(3);
                           // The sides form a closed loop, c to a, a to b, b to c, each starting
                           // where the one before ended; the winding count depends on that
                           // direction being kept.
                           filler.AddSide(c, a);
                           filler.AddSide(a, b);
                           filler.AddSide(b, c);
                           FillOutline(*target_, filler, color, mode);
                       });
}

void ZDrawerToZBitmap::FillPolygon(const ZArray<ZPoint>& points, ZColor color, ZBlendMode mode, ZPoint origin)
{
    ZContainExceptions("ZDrawerToZBitmap::FillPolygon",
                       [&]
                       {
                           const int32_t n = points.GetCount();
                           // An empty series must leave here, since shifted(n - 1) below would
                           // read index -1.
                           if (!IsDrawingBlendMode(mode) || target_->GetPixels() == nullptr || n <= 0)
                               return;
                           ZPolygonFiller& filler = ZPolygonFiller::ForThisThread();
                           if (!filler.Begin(n))
                               return;  // more sides than the edge list holds: refused whole
                           // Adding as uint32_t makes an overflowing sum wrap, where a signed one
                           // would be undefined: 2147483647 + 1 becomes -2147483648.
                           const auto shifted = [&](int32_t i)
                           {
                               return ZPoint{static_cast<int32_t>(uint32_t(points[i].x) + uint32_t(origin.x)),
                                             static_cast<int32_t>(uint32_t(points[i].y) + uint32_t(origin.y))};
                           };
                           // Starting from the last corner closes the outline without a special
                           // case: four corners give the sides 3-0, 0-1, 1-2 and 2-3.
                           ZPoint p = shifted(n - 1);
                           for (int32_t i = 0; i < n; ++i)
                           {
                               const ZPoint q = shifted(i);
                               filler.AddSide(p, q);
                               p = q;
                           }
                           FillOutline(*target_, filler, color, mode);
                       });
}

void ZDrawerToZBitmap::FillPolygonF(const ZArray<ZPointF>& points, ZColor color, ZBlendMode mode, ZPoint origin)
{
    ZContainExceptions("ZDrawerToZBitmap::FillPolygon",
                       [&]
                       {
                           const int32_t n = points.GetCount();
                           if (!IsDrawingBlendMode(mode) || target_->GetPixels() == nullptr || n <= 0)
                               return;
                           ZPolygonFiller& filler = ZPolygonFiller::ForThisThread();
                           if (!filler.Begin(n))
                               return;  // more sides than the edge list holds: refused whole
                           const double ox = origin.x, oy = origin.y;
                           // The origin is added before truncation, which can change the pixel:
                           // -0.5 with origin 10 gives 9.5 and so 9, whereas truncating first
                           // would give 10.
                           const auto whole = [&](int32_t i) {
                               return ZPoint{TruncateCorner(points[i].x + ox), TruncateCorner(points[i].y + oy)};
                           };
                           ZPoint p = whole(n - 1);
                           for (int32_t i = 0; i < n; ++i)
                           {
                               const ZPoint q = whole(i);
                               filler.AddSide(p, q);
                               p = q;
                           }
                           FillOutline(*target_, filler, color, mode);
                       });
}

// Closes the series down to the line y = baseY and fills it. baseY is shifted by origin along with
// the points, because the closing corners go through FillPolygonF with the rest.
void ZDrawerToZBitmap::PaintHorizontalGraph(ZArray<ZPointF>& points, int32_t baseY, ZGraphColors& colors,
                                            ZBlendMode mode, ZPoint origin)
{
    ZContainExceptions("ZDrawerToZBitmap::PaintHorizontalGraph",
                       [&]
                       {
                           const int32_t n = points.GetCount();
                           if (n < 2)
                               return;
                           const double base = baseY;
                           const ZPointF last{points[n - 1].x, base}, first{points[0].x, base};
                           // The series comes back to its count however the fill ends.
                           struct Restore
                           {
                               // The destructor also runs when Add or the fill throws, so the
                               // caller gets its n points back. It has to be in place before the
                               // first Add for that reason.
                               ZArray<ZPointF>& points;
                               int32_t count;
                               ~Restore() { points.SetCount(count); }
                           } restore{points, n};
                           // The corner under the last point goes in first, so the outline runs
                           // back along the base: (0, 5), (10, 8) with base 20 gain (10, 20) and
                           // (0, 20). The other way round the sides would cross.
                           points.Add(last);
                           points.Add(first);
                           // One colour, taken at position 0, fills the whole area. The two extra
                           // corners count toward the filler's limit.
                           FillPolygonF(points, colors.GetColorAt(0.0f), mode, origin);
                       });
}

void ZDrawerToZBitmap::PaintHorizontalIntervalGraph(ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower, ZColor color,
                                                    ZBlendMode mode, ZPoint origin)
{
    ZContainExceptions("ZDrawerToZBitmap::PaintHorizontalIntervalGraph",
                       [&]
                       {
                           const int32_t n = upper.GetCount();
                           if (n < 2)
                               return;
                           struct Restore
                           {
                               ZArray<ZPointF>& points;
                               int32_t count;
                               ~Restore() { points.SetCount(count); }
                           } restore{upper, n};
                           upper.Reserve(n + lower.GetCount());
                           // The lower series is added from its end, so that the outline goes out
                           // along upper and back along lower: u0, u1, u2 with l0, l1 become u0,
                           // u1, u2, l1, l0. An empty lower leaves upper closed by a straight
                           // side.
                           for (int32_t i = lower.GetCount() - 1; i >= 0; --i)
                               upper.Add(lower[i]);
                           FillPolygonF(upper, color, mode, origin);
                       });
}
