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

// Not drawn by this drawer yet (see the header).
void ZDrawerToZBitmap::FillRoundRectangle(const ZRect&, int32_t, ZColor, ZBlendMode) {}
void ZDrawerToZBitmap::Circle(ZPoint, int32_t, ZColor, ZBlendMode) {}
void ZDrawerToZBitmap::FillCircle(ZPoint, int32_t, ZColor, ZBlendMode) {}
void ZDrawerToZBitmap::FillTriangle(ZPoint, ZPoint, ZPoint, ZColor, ZBlendMode) {}
void ZDrawerToZBitmap::PolyLine(const ZArray<ZPoint>&, const ZPen&, ZPoint) {}
void ZDrawerToZBitmap::PolyLineF(const ZArray<ZPointF>&, const ZPen&, ZPoint) {}
void ZDrawerToZBitmap::FillPolygon(const ZArray<ZPoint>&, ZColor, ZBlendMode, ZPoint) {}
void ZDrawerToZBitmap::FillPolygonF(const ZArray<ZPointF>&, ZColor, ZBlendMode, ZPoint) {}
void ZDrawerToZBitmap::PaintHorizontalGraph(ZArray<ZPointF>&, int32_t, ZGraphColors&, ZBlendMode, ZPoint) {}
void ZDrawerToZBitmap::PaintHorizontalIntervalGraph(ZArray<ZPointF>&, const ZArray<ZPointF>&, ZColor, ZBlendMode,
                                                    ZPoint)
{
}
