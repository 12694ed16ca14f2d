/*
 * Presents another drawer in a shifted coordinate system: callers draw in local coordinates, and
 * each call adds the offset before handing the work to the inner drawer. Clip rectangles cross in
 * both directions, shifted on the way in and shifted back when read. Nothing is rendered or
 * buffered here, so pixels, the clip and line state belong to the inner drawer. The scope class at
 * the end builds on this wrapper to move the origin and narrow the clip temporarily, then puts the
 * clip back on destruction.
 */
#include "library/gui/draw/ZDrawerWithOffset.h"

#include <algorithm>
#include <limits>

namespace
{
// Adds in 64 bits because a signed 32-bit overflow is undefined, then saturates. With value
// 2147483640 and by 100 the sum 2147483740 becomes 2147483647, so a rectangle edge near the limit
// stays at the far side instead of wrapping to a negative coordinate.
int32_t Shifted(int32_t value, int32_t by)
{
    const int64_t sum = int64_t(value) + by;
    return int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

// Keeps using the inner drawer for every call, so it must outlive this object. A zero in size
// means that the extent on that axis is derived from the inner drawer.
ZDrawerWithOffset::ZDrawerWithOffset(ZDrawer& inner, ZPoint offset, ZPoint size)
    : inner_(inner), offset_(offset), size_(size)
{
    // The style queries and the control state go to the inner drawer (the base's forwarders).
    SetInnerDrawer(&inner);
}

ZPoint ZDrawerWithOffset::In(ZPoint point) const
{
    return ZPoint{Shifted(point.x, offset_.x), Shifted(point.y, offset_.y)};
}

// Floating-point coordinates are added directly, without the integer version's saturation.
ZPointF ZDrawerWithOffset::In(const ZPointF& point) const { return ZPointF{point.x + offset_.x, point.y + offset_.y}; }

ZRect ZDrawerWithOffset::In(const ZRect& rect) const
{
    return ZRect{Shifted(rect.left, offset_.x), Shifted(rect.top, offset_.y), Shifted(rect.right, offset_.x),
                 Shifted(rect.bottom, offset_.y)};
}

// Reverses In for integer rectangles by adding the negated offset. The round trip is exact unless
// an edge was clamped: the part cut off by the clamp can't be recovered.
ZRect ZDrawerWithOffset::Out(const ZRect& rect) const
{
    return ZRect{Shifted(rect.left, -offset_.x), Shifted(rect.top, -offset_.y), Shifted(rect.right, -offset_.x),
                 Shifted(rect.bottom, -offset_.y)};
}

ZRectF ZDrawerWithOffset::In(const ZRectF& rect) const
{
    return ZRectF{rect.left + offset_.x, rect.top + offset_.y, rect.right + offset_.x, rect.bottom + offset_.y};
}

// A non-zero explicit width wins; otherwise the width is what remains to the right of the offset.
// An inner width of 200 with offset 30 gives 170. Height follows the same rule independently, so
// one axis can be fixed and the other derived.
int32_t ZDrawerWithOffset::GetWidth() const { return size_.x != 0 ? size_.x : inner_.GetWidth() - offset_.x; }

int32_t ZDrawerWithOffset::GetHeight() const { return size_.y != 0 ? size_.y : inner_.GetHeight() - offset_.y; }

ZRect ZDrawerWithOffset::GetClipRect() const { return Out(inner_.GetClipRect()); }

void ZDrawerWithOffset::SetClipRect(const ZRect& rect) { inner_.SetClipRect(In(rect)); }

void ZDrawerWithOffset::PatBlt(const ZRect& dst, const ZBitmap& pattern, const ZRect& src, uint8_t alpha,
                               ZBlendMode mode)
{
    // Only dst is a position on the drawing surface. src addresses pixels inside the bitmap, so
    // shifting it would pick the wrong part of the image; the stretch and rotate calls follow the
    // same rule.
    inner_.PatBlt(In(dst), pattern, src, alpha, mode);
}

// dst is an in-out argument, so the inner drawer works on a shifted copy and its result is
// translated back. With offset x 10, a left edge of 5 goes in as 15; if the inner drawer changes
// it to 18, the caller gets 8. Without the last step the caller would receive inner coordinates.
void ZDrawerWithOffset::BitBlt(ZRect& dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode)
{
    ZRect shifted = In(dst);
    inner_.BitBlt(shifted, source, sourceOrigin, alpha, mode);
    dst = Out(shifted);
}

void ZDrawerWithOffset::AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint maskOrigin, const ZColor& color,
                                  ZBlendMode mode)
{
    ZRect shifted = In(dst);
    inner_.AlphaMask(shifted, mask, maskOrigin, color, mode);
    dst = Out(shifted);
}

void ZDrawerWithOffset::StretchBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                   ZBlendMode mode)
{
    inner_.StretchBlt(In(dst), source, src, alpha, mode);
}

void ZDrawerWithOffset::StretchBltF(const ZRectF& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                    ZBlendMode mode)
{
    inner_.StretchBltF(In(dst), source, src, alpha, mode);
}

void ZDrawerWithOffset::StretchBltH(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                    ZBlendMode mode)
{
    inner_.StretchBltH(In(dst), source, src, alpha, mode);
}

void ZDrawerWithOffset::StretchBltV(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                    ZBlendMode mode)
{
    inner_.StretchBltV(In(dst), source, src, alpha, mode);
}

void ZDrawerWithOffset::RotatedBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, float angle,
                                   uint8_t alpha, ZBlendMode mode)
{
    inner_.RotatedBlt(In(dst), source, src, angle, alpha, mode);
}

void ZDrawerWithOffset::StretchBltArc(const ZRect& dst, const ZBitmap& source, const ZRect& src, double angle1,
                                      double angle2, uint8_t alpha, ZBlendMode mode)
{
    inner_.StretchBltArc(In(dst), source, src, angle1, angle2, alpha, mode);
}

void ZDrawerWithOffset::AlignedTextOut(const ZGlyphLayout& font, const ZRect& rect, const ZString& text,
                                       ZTextFlags flags, const ZColor& color, ZBlendMode mode)
{
    inner_.AlignedTextOut(font, In(rect), text, flags, color, mode);
}

// The point is shifted by the offset in force at this call and isn't remembered here. Changing the
// offset partway through a run of LineTo calls therefore affects only the later points.
void ZDrawerWithOffset::LineTo(const ZPoint& point, const ZPen& pen) { inner_.LineTo(In(point), pen); }

void ZDrawerWithOffset::Line(ZPoint from, ZPoint to, const ZPen& pen) { inner_.Line(In(from), In(to), pen); }

void ZDrawerWithOffset::LineToF(const ZPointF& point, const ZPen& pen) { inner_.LineToF(In(point), pen); }

void ZDrawerWithOffset::LineF(const ZPointF& from, const ZPointF& to, const ZPen& pen)
{
    inner_.LineF(In(from), In(to), pen);
}

void ZDrawerWithOffset::EndLineTo() { inner_.EndLineTo(); }

void ZDrawerWithOffset::Rectangle(const ZRect& dst, ZColor color, ZBlendMode mode)
{
    inner_.Rectangle(In(dst), color, mode);
}

void ZDrawerWithOffset::FillRectangle(const ZRect& dst, ZColor color, ZBlendMode mode)
{
    inner_.FillRectangle(In(dst), color, mode);
}

void ZDrawerWithOffset::FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second,
                                              ZGradientDirection direction, ZBlendMode mode)
{
    inner_.FillRectangleGradient(In(dst), first, second, direction, mode);
}

void ZDrawerWithOffset::RoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode)
{
    inner_.RoundRectangle(In(dst), radius, color, mode);
}

void ZDrawerWithOffset::FillRoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode)
{
    inner_.FillRoundRectangle(In(dst), radius, color, mode);
}

void ZDrawerWithOffset::Circle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode)
{
    // The radius is a length, not a position, so only the centre moves.
    inner_.Circle(In(centre), radius, color, mode);
}

void ZDrawerWithOffset::FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode)
{
    inner_.FillCircle(In(centre), radius, color, mode);
}

void ZDrawerWithOffset::FillTriangle(ZPoint a, ZPoint b, ZPoint c, ZColor color, ZBlendMode mode)
{
    inner_.FillTriangle(In(a), In(b), In(c), color, mode);
}

void ZDrawerWithOffset::PolyLine(const ZArray<ZPoint>& points, const ZPen& pen, ZPoint origin)
{
    // Shifting origin alone moves the whole figure, so the point array needs no copy. Shifting the
    // points as well would apply the offset twice. The other calls that take an origin work the
    // same way.
    inner_.PolyLine(points, pen, In(origin));
}

void ZDrawerWithOffset::PolyLineF(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin)
{
    inner_.PolyLineF(points, pen, In(origin));
}

void ZDrawerWithOffset::FillPolygon(const ZArray<ZPoint>& points, ZColor color, ZBlendMode mode, ZPoint origin)
{
    inner_.FillPolygon(points, color, mode, In(origin));
}

void ZDrawerWithOffset::FillPolygonF(const ZArray<ZPointF>& points, ZColor color, ZBlendMode mode, ZPoint origin)
{
    inner_.FillPolygonF(points, color, mode, In(origin));
}

void ZDrawerWithOffset::PaintHorizontalPolyLine(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin)
{
    inner_.PaintHorizontalPolyLine(points, pen, In(origin));
}

void ZDrawerWithOffset::PaintHorizontalGraph(ZArray<ZPointF>& points, int32_t baseY, ZGraphColors& colors,
                                             ZBlendMode mode, ZPoint origin)
{
    // baseY goes through unchanged along with the points; the offset enters only through origin.
    inner_.PaintHorizontalGraph(points, baseY, colors, mode, In(origin));
}

void ZDrawerWithOffset::PaintHorizontalIntervalGraph(ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower, ZColor color,
                                                     ZBlendMode mode, ZPoint origin)
{
    inner_.PaintHorizontalIntervalGraph(upper, lower, color, mode, In(origin));
}

void ZDrawerWithOffset::SetPixel(const ZPoint& point, const ZColor& color) { inner_.SetPixel(In(point), color); }

// ---- ZDrawerStateScope ----

ZDrawerStateScope::ZDrawerStateScope(ZDrawer& drawer)
    : drawer_(drawer), savedClip_(drawer.GetClipRect()), moved_(drawer)
{
    moved_.SetTextShadowStrength(drawer.GetTextShadowStrength());
}

// Only the clip needs restoring, since the offset lives in moved_ and disappears with the scope.
// The drawer must still exist here, and nested scopes have to end in reverse order, or an outer
// clip is overwritten by an inner one.
ZDrawerStateScope::~ZDrawerStateScope() { drawer_.SetClipRect(savedClip_); }

// Moves are relative and add up: (10, 0) followed by (5, 5) leaves the offset at (15, 5) if it
// began at zero. The inner drawer's clip stays where it is.
void ZDrawerStateScope::MoveOrigin(ZPoint point)
{
    const ZPoint offset = moved_.GetOffset();
    moved_.SetOffset(ZPoint{offset.x + point.x, offset.y + point.y});
}

// Takes rect in the moved coordinates and intersects it with the current clip, so repeated calls
// can only narrow the area. A clip spanning 0 to 100 and a rect spanning 50 to 150 leave 50 to
// 100.
void ZDrawerStateScope::ClipTo(const ZRect& rect)
{
    const ZRect clip = moved_.GetClipRect();
    const ZRect narrowed{std::max(clip.left, rect.left), std::max(clip.top, rect.top), std::min(clip.right, rect.right),
                         std::min(clip.bottom, rect.bottom)};
    // Rectangles that don't overlap produce crossed edges, such as left 60 and right 40 from spans
    // 0 to 40 and 60 to 90. An empty result is replaced by a default ZRect so that such edges
    // aren't passed on as a clip.
    moved_.SetClipRect(narrowed.IsEmpty() ? ZRect{} : narrowed);
}
