#pragma once
// ZDrawerWithOffset: a drawer that moves the origin of another. Every coordinate it is given is shifted by its
// offset before the inner drawer sees it, the clip rectangle reads back shifted the other way, and the style
// queries go to the inner drawer unchanged. Graph editors and each control's paint context draw through one, so
// that painting code works in its own coordinates at (0, 0). ZDrawerStateScope saves and restores its clip and
// offset around nested painting. GUI thread only, like every drawer.

#include "library/gui/draw/ZDrawer.h"

#include <cstdint>

class ZDrawerWithOffset : public ZDrawer
{
public:
    // Draws into inner (which must outlive it) with the offset added. A size of 0 means the inner drawer's size
    // less the offset.
    explicit ZDrawerWithOffset(ZDrawer& inner, ZPoint offset = {}, ZPoint size = {});

    ZDrawer& GetInner() const { return inner_; }
    ZPoint GetOffset() const { return offset_; }
    void SetOffset(ZPoint offset) { offset_ = offset; }
    ZPoint GetSizeOverride() const { return size_; }
    void SetSizeOverride(ZPoint size) { size_ = size; }

    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    ZRect GetClipRect() const override;
    bool FiltersStretchedBlits() const override { return inner_.FiltersStretchedBlits(); }
    void SetClipRect(const ZRect& rect) override;

    void PatBlt(const ZRect& dst, const ZBitmap& pattern, const ZRect& src, uint8_t alpha, ZBlendMode mode) override;
    // The two by-reference blits hand the rectangle back in this drawer's coordinates, as the inner drawer left it.
    void BitBlt(ZRect& dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode) override;
    void AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint maskOrigin, const ZColor& color,
                   ZBlendMode mode) override;
    void StretchBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha, ZBlendMode mode) override;
    void StretchBltF(const ZRectF& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                     ZBlendMode mode) override;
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
    void EndLineTo() override;

    void Rectangle(const ZRect& dst, ZColor color, ZBlendMode mode) override;
    void FillRectangle(const ZRect& dst, ZColor color, ZBlendMode mode) override;
    void FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second, ZGradientDirection direction,
                               ZBlendMode mode) override;
    void RoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) override;
    void FillRoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) override;
    void Circle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) override;
    void FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) override;
    void FillTriangle(ZPoint a, ZPoint b, ZPoint c, ZColor color, ZBlendMode mode) override;
    // The point lists are not touched: the offset joins their origin.
    void PolyLine(const ZArray<ZPoint>& points, const ZPen& pen, ZPoint origin) override;
    void PolyLineF(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin) override;
    void FillPolygon(const ZArray<ZPoint>& points, ZColor color, ZBlendMode mode, ZPoint origin) override;
    void FillPolygonF(const ZArray<ZPointF>& points, ZColor color, ZBlendMode mode, ZPoint origin) override;
    void PaintHorizontalPolyLine(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin) override;
    void PaintHorizontalGraph(ZArray<ZPointF>& points, int32_t baseY, ZGraphColors& colors, ZBlendMode mode,
                              ZPoint origin) override;
    void PaintHorizontalIntervalGraph(ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower, ZColor color,
                                      ZBlendMode mode, ZPoint origin) override;
    void SetPixel(const ZPoint& point, const ZColor& color) override;

private:
    // The one place coordinates cross over; a sum beyond the 32-bit range stops at its end (the inner drawer
    // clips it away), so sentinel rectangles such as "everything" survive the shift.
    ZPoint In(ZPoint point) const;
    ZPointF In(const ZPointF& point) const;
    ZRect In(const ZRect& rect) const;
    ZRect Out(const ZRect& rect) const;
    ZRectF In(const ZRectF& rect) const;

    ZDrawer& inner_;
    ZPoint offset_;
    ZPoint size_;
};

// Nested painting (a child area, an inset, a graph's plot) without undoing anything by hand: the scope saves the
// drawer's clip and hands out a drawer over it whose origin and clip the block may move and narrow; when the scope
// goes, the clip is given back, and the drawer's own origin was never moved. Scopes nest (a scope over another's
// drawer).
class ZDrawerStateScope
{
public:
    explicit ZDrawerStateScope(ZDrawer& drawer);
    ~ZDrawerStateScope();
    ZDrawerStateScope(const ZDrawerStateScope&) = delete;
    ZDrawerStateScope& operator=(const ZDrawerStateScope&) = delete;

    // Draws into the drawer at the scope's origin (at first the drawer's own).
    ZDrawer& GetDrawer() { return moved_; }
    // Moves the origin to the point (the scope's current coordinates): what was drawn there is drawn at (0, 0).
    void MoveOrigin(ZPoint point);
    // Narrows the clip to its intersection with the rectangle (the scope's current coordinates); never widens it.
    void ClipTo(const ZRect& rect);

private:
    ZDrawer& drawer_;
    ZRect savedClip_;
    ZDrawerWithOffset moved_;
};
