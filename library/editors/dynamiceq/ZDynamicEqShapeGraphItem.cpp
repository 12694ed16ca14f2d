/*
 * Draws the response as a filled area and a line over the visible part of the plot. Each paint
 * that gets past the early return takes a fresh snapshot, samples it once per pixel column and
 * uses the same points for the fill and the line; curve_ keeps them until the next such paint.
 */
#include "library/editors/dynamiceq/ZDynamicEqShapeGraphItem.h"

#include "library/core/containers/ZArray.h"
#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "library/gui/graphs/ZGraphHint.h"

#include <algorithm>
#include <cmath>

ZDynamicEqShapeGraphItem::ZDynamicEqShapeGraphItem(ZDynamicEqualizer& equalizer) : graph_(equalizer)
{
    SetFlags(GetFlags() & ~kInteractive);
}

void ZDynamicEqShapeGraphItem::GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const
{
    xMin = ZEqPointList::kMinX;
    xMax = ZEqPointList::kMaxX;
    yMin = minDb;
    yMax = maxDb;
}

void ZDynamicEqShapeGraphItem::Paint(ZGraphEditorControl& editor, ZDrawer& drawer)
{
    const ZRect saved = drawer.GetClipRect();
    const ZRect plot = editor.GetPlotRect();
    const ZRect clip = IntersectRect(saved, plot);
    if (clip.IsEmpty() || plot.right <= plot.left || plot.bottom <= plot.top || maxDb <= minDb ||
        (shownWhen != nullptr && !*shownWhen))
        return;
    graph_.TakeSnapshot();
    // The editor's view window (shares of the full ranges) over the plot.
    const double x0 = ZEqPointList::kMinX + editor.GetMinX() * (ZEqPointList::kMaxX - ZEqPointList::kMinX);
    const double x1 = ZEqPointList::kMinX + editor.GetMaxX() * (ZEqPointList::kMaxX - ZEqPointList::kMinX);
    const double y0 = minDb + editor.GetMinY() * (maxDb - minDb), y1 = minDb + editor.GetMaxY() * (maxDb - minDb);
    // Maps y0 to the plot's bottom and y1 to its top: with a view of -20 to 20 dB on rows 200 to
    // 0, 10 dB lands on 200 - 30 * 200 / 40 = 50.
    const auto row = [&](double db) { return plot.bottom + (db - y0) * (plot.top - plot.bottom) / (y1 - y0); };
    curve_.clear();
    ZArray<ZPointF> line;
    for (int32_t c = clip.left; c <= clip.right; ++c)
    {
        const double x = x0 + (c - plot.left) * (x1 - x0) / double(plot.right - plot.left);
        // Clamping holds values outside the view, such as the -200 dB above half the sample rate,
        // on the plot's edge row.
        const double y = row(std::clamp(graph_.ResponseDb(x), y0, y1));
        curve_.push_back(Point{double(c), y});
        line.Add(ZPointF{float(c), float(y)});
    }
    drawer.SetClipRect(clip);
    const ZColor color = GetColor(drawer);
    if (fillOpacity > 1e-10)
    {
        // The opacity scales the colour's own alpha: 255 at 0.4 gives 102.
        const ZColor fill = GraphColorWithAlpha(color, int32_t(std::min(255.0, color.GetAlpha() * fillOpacity)));
        ZSolidColorSource colors(fill, fill);
        ZArray<ZPointF> area = line;
        drawer.PaintHorizontalGraph(area, int32_t(std::lround(row(std::clamp(baselineDb, y0, y1)))), colors,
                                    ZBlendMode::AlphaBlend, ZPoint{0, 0});
    }
    if (lineOpacity > 1e-10)
    {
        const ZPen pen{GraphColorWithAlpha(color, int32_t(std::min(255.0, color.GetAlpha() * lineOpacity))),
                       lineWidth > 1 ? int32_t(drawer.ScaleX(lineWidth)) : 1, ZBlendMode::AlphaBlend};
        drawer.PaintHorizontalPolyLine(line, pen, ZPoint{0, 0});
    }
    // The early return above leaves before the clip is changed, so only this path has to restore
    // it.
    drawer.SetClipRect(saved);
}
