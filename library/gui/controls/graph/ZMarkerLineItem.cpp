/*
 * Paints one vertical marker at a value of the graph's horizontal range, with fainter lines on
 * either side. Each paint first runs the before-paint listeners and only then reads the item's
 * settings, so what they change takes effect at once.
 */
#include "library/gui/controls/graph/ZMarkerLineItem.h"

#include "library/gui/draw/ZDrawer.h"

#include <algorithm>
#include <cmath>

ZColor ZMarkerLineItem::GetLineColor() const
{
    // Alpha 255 at opacity 0.5 gives 127, and anything below 2 becomes 1.
    const double alpha = std::min(255.0, double(color_.GetAlpha()) * double(opacity_));
    const uint32_t a = alpha < 2.0 ? 1u : uint32_t(alpha);
    return ZColor((color_.GetARGB() & 0x00FFFFFFu) | (a << 24));
}

void ZMarkerLineItem::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    ZEvent24::PayloadType payload{nullptr, this, {0}};
    // Must stay ahead of the reads below: a listener may change the colour, value, glow or marker
    // count.
    beforePaint_.ExecuteImmediately(&payload);
    const ZColor color = GetLineColor();
    ZPen pen{color, 1, ZBlendMode::AlphaBlend};
    if (thick_)
        pen.width = std::max(1, int32_t(std::lround(drawer.ScaleX(3))));
    const ZRect plot = graph.GetGraphArea();
    double xMinimum = 0.0, xMaximum = 1.0;
    graph.GetHorizontalRange(xMinimum, xMaximum);
    // Any count above 1 still paints a single marker; 0 or less paints none.
    for (int32_t marker = 0; marker < std::min(count_, 1); ++marker)
    {
        const double v = GetValue();
        // Written as a negated test so that NaN is skipped too. A range of no extent leaves before
        // the division below.
        if (!(v >= xMinimum && v <= xMaximum) || xMaximum <= xMinimum)
            continue;
        // With a range of 0 .. 10 and a plot from 100 to 500, the value 2.5 gives 2.5 * 400 / 10 +
        // 100 = 200.
        const double x = (v - xMinimum) * (plot.right - plot.left) / (xMaximum - xMinimum) + plot.left;
        const auto glowPen = [&](int32_t j)
        {
            // Alpha 240 fades to 120 at one pixel's distance and to 80 at two.
            ZColor faded((color.GetARGB() & 0x00FFFFFFu) | (uint32_t(color.GetAlpha() / (j + 1)) << 24));
            return ZPen{faded, 1, ZBlendMode::AlphaBlend};
        };
        if (integerLines_)
        {
            const auto xi = int32_t(std::lround(x));
            drawer.Line(ZPoint{xi, plot.top}, ZPoint{xi, plot.bottom}, pen);
            for (int32_t j = 1; j < leftGlow_; ++j)
                drawer.Line(ZPoint{xi - j, plot.top}, ZPoint{xi - j, plot.bottom}, glowPen(j));
            for (int32_t j = 1; j < rightGlow_; ++j)
                drawer.Line(ZPoint{xi + j, plot.top}, ZPoint{xi + j, plot.bottom}, glowPen(j));
        }
        else
        {
            drawer.LineF(ZPointF{x, double(plot.top)}, ZPointF{x, double(plot.bottom)}, pen);
            for (int32_t j = 1; j < leftGlow_; ++j)
                drawer.LineF(ZPointF{x - j, double(plot.top)}, ZPointF{x - j, double(plot.bottom)}, glowPen(j));
            for (int32_t j = 1; j < rightGlow_; ++j)
                drawer.LineF(ZPointF{x + j, double(plot.top)}, ZPointF{x + j, double(plot.bottom)}, glowPen(j));
        }
    }
}
