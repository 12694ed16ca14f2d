#pragma once
// The value-to-pixel mapping of a graph item over its graph's plot: the item's value ranges, narrowed to the
// graph's visible part along each axis that follows the graph's zoom, across the plot from its left edge to its
// right and from its bottom edge up. Envelope items recompute it before they paint or take the mouse.
// GUI thread only.
#include "library/gui/controls/graph/ZGraphItem.h"

struct ZGraphMapping
{
    // The ranges, the axes that follow the graph's zoom, and the graph's plot and zoom at this moment. A range of
    // no extent maps as one of extent 1, a plot of no width or height maps every pixel back to the range's start.
    void Update(const ZGraphItemHost& graph, double xMin, double xMax, double yMin, double yMax, bool followXZoom,
                bool followYZoom);

    double ToPixelX(double x) const { return leftEdge + (x + xOffset) * xScale; }
    double ToPixelY(double y) const { return bottomEdge + (y + yOffset) * yScale; }
    double FromPixelX(double px) const { return (px - leftEdge) * xInverseScale - xOffset; }
    double FromPixelY(double py) const { return (py - bottomEdge) * yInverseScale - yOffset; }

    double xMinimum = 0.0, xMaximum = 1.0, yMinimum = 0.0, yMaximum = 1.0;
    double xOffset = 0.0, xScale = 1.0, xInverseScale = 1.0, leftEdge = 0.0;
    // yScale is negative: larger values lie higher.
    double yOffset = 0.0, yScale = -1.0, yInverseScale = -1.0, bottomEdge = 0.0;
    // 1 / (max - min) of the whole ranges, 0 for a range of no extent.
    double xReciprocalSpan = 1.0, yReciprocalSpan = 1.0;
};
