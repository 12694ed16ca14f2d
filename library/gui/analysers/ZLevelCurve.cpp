/*
 * Draws a history of levels as a fill, lines and markers. ZLevelCurve::Update moves the source on,
 * lets it fill the history and has the painter copy the rings into time order; Paint reads only
 * those copies, so new levels show after the next Update. AttachToGraph must come first, because
 * it gives the painter its history and without one CopyHistory empties the arrays. The mapping is
 * worked out anew in each Paint, so a changed area or zoom needs no new copy.
 */
#include "library/gui/analysers/ZLevelCurve.h"

#include "library/gui/draw/ZFrameStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
// Clamps before the cast, which cuts off the fraction: 300 gives 255 and 127.9 gives 127.
uint8_t LevelCurveAlpha(double alpha) { return uint8_t(std::clamp(alpha, 0.0, 255.0)); }

ZColor LevelCurveWithAlpha(ZColor color, uint8_t alpha)
{
    return ZColor((color.GetARGB() & 0x00FFFFFFu) | uint32_t(alpha) << 24);
}
}  // namespace

// ---- ZLevelCurvePainter ----

void ZLevelCurvePainter::CopyRing(const ZLevelRing& ring, ZArray<float, 0, ZHeapKind::Aligned32>& linear)
{
    const int32_t count = ring.values.GetCount();
    // An empty ring becomes a single zero, so the curve still has one point to draw.
    if (count == 0)
    {
        linear.SetCount(1);
        linear[0] = 0.0f;
        return;
    }
    linear.SetCount(count);
    // Oldest first: from the write position to the end, then from the start up to it.
    const int32_t w = std::clamp(ring.writePosition, 0, count);
    // A ring of 5, 6, 3, 4 with write position 2 comes out as 3, 4, 5, 6. A write position equal
    // to the count makes this copy empty, and the next one takes the whole ring as it stands.
    std::copy(ring.values.Items() + w, ring.values.Items() + count, linear.Items());
    std::copy(ring.values.Items(), ring.values.Items() + w, linear.Items() + (count - w));
}

void ZLevelCurvePainter::CopyHistory()
{
    hasMaximum_ = false;
    if (history_ == nullptr)
    {
        values_.SetCount(0);
        maximumValues_.SetCount(0);
        return;
    }
    CopyRing(history_->primary, values_);
    // Without primary values there is nothing to show the maxima of.
    if (history_->hasMaximum && history_->primary.values.GetCount() > 0)
    {
        CopyRing(history_->maximum, maximumValues_);
        hasMaximum_ = true;
    }
    else
        maximumValues_.SetCount(0);
}

void ZLevelCurvePainter::SetRange(double xMinimum, double xMaximum, double yMinimum, double yMaximum)
{
    xMinimum_ = xMinimum;
    xMaximum_ = xMaximum;
    yMinimum_ = yMinimum;
    yMaximum_ = yMaximum;
}

void ZLevelCurvePainter::GetDefaultRange(double& xMinimum, double& xMaximum, double& yMinimum, double& yMaximum) const
{
    xMinimum = 0.0;
    xMaximum = 1.0;
    yMinimum = 0.0;
    yMaximum = 1.0;
}

int32_t ZLevelCurvePainter::UpdateMapping(const ZGraphItemHost& graph)
{
    const ZRect area = graph.GetGraphArea();
    const double a = xMinimum_, b = xMaximum_, c = yMinimum_, d = yMaximum_;
    // Zoom position and factor are fractions of the full range: for 0 to 1, position 0.25 and
    // factor 0.5 show 0.25 to 0.75.
    double xStart = a, xSpan = b - a, yStart = c, ySpan = d - c;
    if (const ZGraphItemHost::Zoom zoom = graph.GetHorizontalZoom(); zoom.enabled)
    {
        xStart = a + (b - a) * zoom.position;
        xSpan = (b - a) * zoom.factor;
    }
    if (const ZGraphItemHost::Zoom zoom = graph.GetVerticalZoom(); zoom.enabled)
    {
        yStart = c + (d - c) * zoom.position;
        ySpan = (d - c) * zoom.factor;
    }
    // A degenerate range maps everything onto one line instead of dividing by zero.
    if (xSpan == 0.0)
        xSpan = 1.0;
    if (ySpan == 0.0)
        ySpan = 1.0;
    xScale_ = double(area.right - area.left) / xSpan;
    // Negative for a rising range: with top 10, bottom 110 and a span of 1 it is -100, so value
    // 0.25 lies at 110 - 25 = 85.
    yScale_ = double(area.top - area.bottom) / ySpan;  // values grow upwards
    xOffset_ = -xStart;
    yOffset_ = -yStart;
    xInverse_ = xScale_ != 0.0 ? 1.0 / xScale_ : 0.0;
    yInverse_ = yScale_ != 0.0 ? 1.0 / yScale_ : 0.0;
    // Taken from the full range, not the zoomed part; 0 stands for an empty range.
    xSpanInverse_ = b != a ? 1.0 / (b - a) : 0.0;
    ySpanInverse_ = d != c ? 1.0 / (d - c) : 0.0;
    areaLeft_ = area.left;
    areaBottom_ = area.bottom;
    return area.bottom - area.top;
}

ZColor ZLevelCurvePainter::GetColor(ZDrawer& drawer) const
{
    const ZColor style = drawer.GetColor(options_.colorIndex);
    ZColor color;
    if (options_.ownAlpha != 0)
    {
        const int32_t alpha = std::min(255, int32_t(double(options_.ownAlpha) * options_.alphaFactor));
        // Multiplies the two alphas; the added 1 lets an own alpha of 255 keep the style's alpha
        // exactly, as 256 * a >> 8 is a.
        color = ZColor(options_.ownRed, options_.ownGreen, options_.ownBlue,
                       uint8_t(((std::max(alpha, 0) + 1) * style.GetAlpha()) >> 8));
    }
    else
        color = LevelCurveWithAlpha(style,
                                    LevelCurveAlpha(std::min(255.0, style.GetAlpha() * double(options_.alphaFactor))));
    if (color.GetAlpha() < 2)
        color = LevelCurveWithAlpha(color, 1);
    return color;
}

void ZLevelCurvePainter::BuildPoints(const ZArray<float, 0, ZHeapKind::Aligned32>& values, int32_t n, double step,
                                     int32_t bottom, ZArray<ZPointF>& points) const
{
    points.SetCount(n);
    // The newest n values fill the area.
    const int32_t first = values.GetCount() - n;
    // Sorted because std::clamp needs its lower bound first, and a range may be given upside down.
    // The bounds are those of the full range; what lies outside a zoomed part is cut off by the
    // clip in Paint.
    const double lo = std::min(yMinimum_, yMaximum_), hi = std::max(yMinimum_, yMaximum_);
    for (int32_t i = 0; i < n; ++i)
    {
        const double v = std::clamp(double(values[first + i]), lo, hi);
        points[i] = ZPointF{areaLeft_ + i * step, bottom + yScale_ * (v + yOffset_)};
    }
}

void ZLevelCurvePainter::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    UpdateMapping(graph);
    const ZRect area = graph.GetGraphArea();
    ZClipRectGuard clip(drawer, area, true);
    if (clip.IsEmpty())
        return;
    // The right edge counts as a column, hence the added 1.
    const int32_t width = area.right - area.left + 1;
    const int32_t n = std::min(width, values_.GetCount());
    // Fewer values than columns are spread out: 100 values over 301 columns lie 3.01 pixels apart.
    // Otherwise the step is 1, one value per column.
    const double step = n < 1 ? 1.0 : double(width) / n;
    BuildPoints(values_, std::max(n, 0), step, area.bottom, points_);

    markers_.RemoveAll();  // keeps the storage for the next frame
    // Collected before the fill is drawn, since that call may lengthen points_.
    if (options_.markerAlphaFactor > 0.0f)
    {
        // The baseline is mapped like a value of baselineOffset, and points lying on it get no
        // marker. With offset 0, a range from 0 and bottom 110, a level of 0 falls on y = 110 and
        // is skipped.
        const double baseline = std::rint((yOffset_ + options_.baselineOffset) * yScale_ + area.bottom);
        // At the point's own x, so that with fewer values than columns the markers stay on the curve.
        for (int32_t i = 0; i < points_.GetCount(); ++i)
            if (std::fabs(points_[i].y - baseline) >= 1e-10)
                markers_.Add(ZPoint{int32_t(std::rint(points_[i].x)), int32_t(std::rint(points_[i].y))});
    }
    const bool maximum = (options_.flags & kDrawMaximum) != 0 && hasMaximum_;
    // Uses the same step, so that maxima line up with their values, and sits 2 pixels higher.
    if (maximum)
        BuildPoints(maximumValues_, std::min(n, maximumValues_.GetCount()), step, area.bottom - 2, maximumPoints_);
    else
        maximumPoints_.SetCount(0);

    const ZColor color = GetColor(drawer);
    const double a = color.GetAlpha();
    if (options_.fillAlphaFactor > 1e-10f && points_.GetCount() > 0)
    {
        // Each part's factor scales the curve's own alpha: 200 with a factor of 0.5 gives 100.
        const ZColor fill = LevelCurveWithAlpha(color, LevelCurveAlpha(std::min(255.0, options_.fillAlphaFactor * a)));
        // Filling between the two curves pairs their points, so the counts must match; otherwise
        // the fill runs down to the baseline.
        if (maximum && maximumPoints_.GetCount() == points_.GetCount())
            drawer.PaintHorizontalIntervalGraph(maximumPoints_, points_, fill, ZBlendMode::AlphaBlend, ZPoint{});
        else
        {
            const auto baseY = int32_t(std::rint((yOffset_ + options_.baselineOffset) * yScale_ + area.bottom));
            ZSolidColorSource colors(fill, fill);
            drawer.PaintHorizontalGraph(points_, baseY, colors, ZBlendMode::AlphaBlend, ZPoint{});
            points_.SetCount(std::max(n, 0));  // the drawer may have grown the list
        }
    }
    if (options_.lineAlphaFactor > 1e-10f && points_.GetCount() > 0)
    {
        const double scaled = drawer.ScaleX(options_.lineWidthLogical);
        ZPen pen;
        pen.color = LevelCurveWithAlpha(color, LevelCurveAlpha(std::min(255.0, options_.lineAlphaFactor * a)));
        // The fraction is dropped, but the pen stays at least one pixel wide: 2.5 gives 2 and 0.5
        // gives 1.
        pen.width = scaled > 1.0 ? int32_t(scaled) : 1;
        drawer.PaintHorizontalPolyLine(points_, pen, ZPoint{});
        if (maximum && maximumPoints_.GetCount() > 0)
            drawer.PaintHorizontalPolyLine(maximumPoints_, pen, ZPoint{});
    }
    // Drawn last, so the markers lie over the fill and the lines.
    if (options_.markerAlphaFactor > 1e-10f)
    {
        const auto radius = int32_t(drawer.ScaleX(options_.markerRadiusLogical));
        const ZColor marker =
            LevelCurveWithAlpha(color, LevelCurveAlpha(std::min(255.0, options_.markerAlphaFactor * a)));
        for (int32_t i = 0; i < markers_.GetCount(); ++i)
            drawer.FillCircle(markers_[i], radius, marker, ZBlendMode::AlphaBlend);
    }
    clip.Restore();
}

// ---- ZLevelCurve ----

ZLevelCurve::ZLevelCurve(const ZString& name) : ZGraphLayer(name) {}

void ZLevelCurve::SetCurveSource(ZLevelCurveSource* source)
{
    // Update works through this pointer, so replacing only the base's data source would leave the
    // curve on the old one. The source is not owned: set null here before it goes.
    curveSource_ = source;
    SetDataSource(source);
}

void ZLevelCurve::Apply()
{
    painter_.SetVisible(IsVisible());
    ZLevelCurvePainter::Options& options = painter_.GetOptions();
    options.alphaFactor = alpha_ * 2.0f;  // the default opacity 0.5 keeps the style colour's own alpha
    // A colour value of 0 counts as no colour and falls back to the style's.
    if (HasColor() && !(color_ == ZColor(0u)))
        options.SetOwnColor(color_);
    else
        options.ownAlpha = 0;
}

void ZLevelCurve::AttachToGraph(ZGraphItemHost& graph)
{
    // The painter keeps the address of a member, so the curve must not move in memory after this.
    painter_.SetHistory(&history_);
    graph.AddItem(painter_, true);
}

void ZLevelCurve::Update(int64_t first, int64_t second, int64_t third)
{
    // Without a source the history keeps its last contents and is copied again: the curve stands
    // still and does not clear.
    if (curveSource_ != nullptr)
    {
        curveSource_->Advance(first, second, third);
        curveSource_->FillHistory(history_);
    }
    painter_.CopyHistory();
}
