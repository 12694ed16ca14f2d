/*
 * Precomputes the offsets and scales that convert between values and plot pixels. Update takes the
 * plot area and zoom from the graph and stores plain numbers, so it must run again after either
 * changes.
 */
#include "library/gui/controls/graph/ZGraphMapping.h"

namespace
{
// The start and extent of the part of [minimum, maximum] an axis shows.
void VisiblePart(const ZGraphItemHost::Zoom& zoom, bool follow, double minimum, double maximum, double& start,
                 double& extent)
{
    // For 0 .. 10 with position 0.2 and factor 0.5 the start is 2 and the extent 5. A zero extent
    // becomes 1 because Update divides by it.
    const double span = maximum - minimum;
    start = minimum;
    extent = span;
    if (follow && zoom.enabled)
    {
        start = minimum + zoom.position * span;
        extent = zoom.factor * span;
    }
    if (extent == 0.0)
        extent = 1.0;
}
}  // namespace

void ZGraphMapping::Update(const ZGraphItemHost& graph, double xMin, double xMax, double yMin, double yMax,
                           bool followXZoom, bool followYZoom)
{
    xMinimum = xMin;
    xMaximum = xMax;
    yMinimum = yMin;
    yMaximum = yMax;
    const ZRect plot = graph.GetGraphArea();
    double x0 = 0.0, sx = 1.0, y0 = 0.0, sy = 1.0;
    VisiblePart(graph.GetHorizontalZoom(), followXZoom, xMin, xMax, x0, sx);
    VisiblePart(graph.GetVerticalZoom(), followYZoom, yMin, yMax, y0, sy);
    const double width = double(plot.right - plot.left);
    // Negative on purpose, since pixels grow downwards: with top 10 and bottom 110 it is -100, and
    // 0.25 of 0 .. 1 lies 25 pixels above bottomEdge.
    const double height = double(plot.top - plot.bottom);
    xOffset = -x0;
    leftEdge = plot.left;
    xScale = width / sx;
    // A plot one pixel wide has width 0 here, as its edges are inclusive.
    xInverseScale = width != 0.0 ? sx / width : 0.0;
    yOffset = -y0;
    bottomEdge = plot.bottom;
    yScale = height / sy;
    yInverseScale = height != 0.0 ? sy / height : 0.0;
    xReciprocalSpan = xMax != xMin ? 1.0 / (xMax - xMin) : 0.0;
    yReciprocalSpan = yMax != yMin ? 1.0 / (yMax - yMin) : 0.0;
}
