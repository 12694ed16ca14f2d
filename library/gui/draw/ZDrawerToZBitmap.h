#pragma once
// ZDrawerToZBitmap: the software drawer. Paints into a target ZBitmap that it does not own, with exact integer
// (and specified single-precision) steps, so that its pixels can be compared byte for byte. Every operation
// returns at once for a mode outside 1..26, picks one loop per mode before touching a pixel, clips copies of
// its rectangles to the target's clip rectangle (never writing outside the bitmap, whatever the coordinates),
// and runs in the exception guard under its own name ("ZDrawerToZBitmap::PatBlt" and so on). Every operation that
// may write pixels marks the target changed, so that a GPU drawer uploads it again.
// GUI thread only; no lock; the pixel loops allocate nothing.

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawer.h"

#include <cstdint>

class ZAlphaMask;

// Cuts the segment p0-p1 to the rectangle of doubles; true when something is left, with p0.x <= p1.x. A
// rectangle of width or height 1e-10 or less leaves nothing.
bool ClipSegmentToRect(const ZRectF& rect, ZPointF& p0, ZPointF& p1);

class ZDrawerToZBitmap : public ZDrawer
{
public:
    // The target must outlive the drawer.
    explicit ZDrawerToZBitmap(ZBitmap& target) : target_(&target) {}

    ZBitmap& GetTarget() const { return *target_; }

    int32_t GetWidth() const override { return target_->GetWidth(); }
    int32_t GetHeight() const override { return target_->GetHeight(); }
    ZRect GetClipRect() const override { return target_->GetClipRect(); }
    void SetClipRect(const ZRect& rect) override { target_->SetClipRect(rect); }

    void PatBlt(const ZRect& dst, const ZBitmap& pattern, const ZRect& src, uint8_t alpha, ZBlendMode mode) override;
    void BitBlt(ZRect& dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode) override;
    void AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint maskOrigin, const ZColor& color,
                   ZBlendMode mode) override;
    void StretchBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha, ZBlendMode mode) override;
    void StretchBltH(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                     ZBlendMode mode) override;
    void StretchBltV(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                     ZBlendMode mode) override;
    void RotatedBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, float angle, uint8_t alpha,
                    ZBlendMode mode) override;
    void StretchBltArc(const ZRect& dst, const ZBitmap& source, const ZRect& src, double angle1, double angle2,
                       uint8_t alpha, ZBlendMode mode) override;
    void AlignedTextOut(const ZGlyphLayout& font, const ZRect& rect, const ZString& text, ZTextFlags flags,
                        const ZColor& color, ZBlendMode mode) override;

    void LineTo(const ZPoint& point, const ZPen& pen) override;
    void Line(ZPoint from, ZPoint to, const ZPen& pen) override;
    void LineToF(const ZPointF& point, const ZPen& pen) override;
    void LineF(const ZPointF& from, const ZPointF& to, const ZPen& pen) override;
    void EndLineTo() override { lineToCount_ = 0; }

    // Outlines paint every pixel of the outline once, also where two sides coincide (one row or column).
    void Rectangle(const ZRect& dst, ZColor color, ZBlendMode mode) override;
    void FillRectangle(const ZRect& dst, ZColor color, ZBlendMode mode) override;
    void FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second, ZGradientDirection direction,
                               ZBlendMode mode) override;
    // A negative radius draws square corners, like 0.
    void RoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) override;

    // The radius is limited to (min(width, height) - 1) / 2; 0 or less fills the whole rectangle.
    void FillRoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) override;
    // A radius of 0 or less draws the centre pixel; radii above 46340 draw nothing.
    void Circle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) override;
    // A radius of 0 or less, or above 46340, draws nothing.
    void FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) override;
    // Triangles, polygons and graphs go through the scan-line filler (non-zero winding, no anti-aliasing). An
    // outline of more than ZPolygonFiller::kMaxPolygonPoints corners draws nothing.
    void FillTriangle(ZPoint a, ZPoint b, ZPoint c, ZColor color, ZBlendMode mode) override;
    // Each segment between two distinct points is drawn whole by the line loop of the pen's mode, so a shared
    // corner is painted by both segments; the pen position ends at the last point drawn to.
    void PolyLine(const ZArray<ZPoint>& points, const ZPen& pen, ZPoint origin) override;
    void PolyLineF(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin) override;
    void FillPolygon(const ZArray<ZPoint>& points, ZColor color, ZBlendMode mode, ZPoint origin) override;
    // Corners plus the origin are truncated toward zero to whole pixels.
    void FillPolygonF(const ZArray<ZPointF>& points, ZColor color, ZBlendMode mode, ZPoint origin) override;
    // The graphs append their closing points to the caller's series, fill it through FillPolygonF and restore its
    // count.
    void PaintHorizontalGraph(ZArray<ZPointF>& points, int32_t baseY, ZGraphColors& colors, ZBlendMode mode,
                              ZPoint origin) override;
    void PaintHorizontalIntervalGraph(ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower, ZColor color,
                                      ZBlendMode mode, ZPoint origin) override;

    void SetPixel(const ZPoint& point, const ZColor& color) override;

    // Loops that other code calls by themselves.
    // Copies the clipped block word for word (alpha included) and marks the target changed.
    static void BitBltKernelCopy(ZBitmap& target, ZRect dst, const ZBitmap& source, ZPoint sourceOrigin);
    // Fills the clipped rectangle with the colour word (alpha included) and marks the target changed.
    static void FillRectangleKernelCopy(ZBitmap& target, ZRect rect, ZColor color);
    // A one-pixel frame in the colour, all four bytes; the rectangle must be ordered.
    static void RectangleKernelCopy(ZBitmap& target, const ZRect& rect, ZColor color);
    // The Copy loop of the scaled blit: sample's B, G, R with alpha ((A + 1) * gA) >> 8. Nearest on a source one
    // pixel wide or high; a value outside the interpolations draws nothing.
    static void StretchBltKernelCopy(ZBitmap& target, ZRect dst, const ZBitmap& source, float sourceLeft,
                                     float sourceTop, float sourceRight, float sourceBottom, ZColor alphaColor,
                                     ZInterpolation sampling);

    // The connected-line counter shared by LineTo and LineToF.
    int32_t GetLineToCount() const { return lineToCount_; }

private:
    ZBitmap* target_;
    int32_t lineToCount_ = 0;
};
