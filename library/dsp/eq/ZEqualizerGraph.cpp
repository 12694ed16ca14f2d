/*
 * Holds the bands with their value ranges and maps values to pixels. Loading replaces the list
 * with fresh bands, one for each stored point, and then limits them to the ranges, so SetRanges
 * has to run before StorePoints. UpdateMapping derives the offset, scale and origin that XToPixel
 * and YToPixel combine.
 */
#include "library/dsp/eq/ZEqualizerGraph.h"

#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>

void ZEqBandList::Store(const ZStoreContext& context, ZEqBandVector& bands, const char* elementName, bool clear)
{
    ZXMLNode& node = context.Node();
    const ZString name(elementName);
    if (context.IsSaving())
    {
        for (auto& band : bands)
            band->Store(context.For(node.AppendChild(name)));
        return;
    }
    if (clear)
        bands.clear();
    ZXMLSubItemIterator it;
    it.Begin(node, name);
    while (it.Next())
    {
        auto band = std::make_unique<ZEqBand>();
        band->Store(context.For(*it.GetCurrent()));
        bands.push_back(std::move(band));
    }
}

void ZEqualizerGraph::SetRanges(double xMin, double xMax, double yMin, double yMax)
{
    xMin_ = xMin;
    xMax_ = xMax;
    yMin_ = yMin;
    yMax_ = yMax;
}

void ZEqualizerGraph::GetRanges(double& xMin, double& xMax, double& yMin, double& yMax) const
{
    xMin = xMin_;
    xMax = xMax_;
    yMin = yMin_;
    yMax = yMax_;
}

void ZEqualizerGraph::StorePoints(const ZStoreContext& context)
{
    ZEqBandList::Store(context, bands_, "point", true);
    if (context.IsSaving())
        return;
    for (auto& band : bands_)
    {
        // Limited to the maximum first, then raised to the minimum (a value that is not a number ends at the
        // minimum).
        band->x = std::min(band->x, xMax_);
        band->x = std::max(band->x, xMin_);
        // std::min and std::max both return their first argument when the comparison fails, so a
        // value that is not a number passes through them and is caught here.
        if (!(band->x >= xMin_))
            band->x = xMin_;
        band->y = std::min(band->y, yMax_);
        band->y = std::max(band->y, yMin_);
        if (!(band->y >= yMin_))
            band->y = yMin_;
        band->CopyToEffective();
    }
}

int32_t ZEqualizerGraph::UpdateMapping(const ZGraphViewport& v)
{
    mappedXMin = xMin_;
    mappedXMax = xMax_;
    mappedYMin = yMin_;
    mappedYMax = yMax_;
    const double xRange = xMax_ - xMin_;
    const double yRange = yMax_ - yMin_;

    double start = xMin_;
    double endFraction = 1.0;
    if (flags & kZoomHorizontal)
    {
        // The window is given as fractions of the full range. With x from 1.301 to 4.301 and a
        // window of 0.25 .. 0.75, start is 2.051 and xSpan 1.5; 600 pixels then give 400 per unit.
        start = xMin_ + v.visibleX0 * xRange;
        endFraction = v.visibleX1;
    }
    xOffset = -start;
    xSpan = xMin_ + endFraction * xRange - start;
    xPixelsPerUnit = double(v.plotRight - v.plotLeft) / xSpan;
    xUnitsPerPixel = xSpan / double(v.plotRight - v.plotLeft);
    xOrigin = v.plotLeft;

    start = yMin_;
    endFraction = 1.0;
    if (flags & kZoomVertical)
    {
        start = yMin_ + v.visibleY0 * yRange;
        endFraction = v.visibleY1;
    }
    yOffset = -start;
    ySpan = yMin_ + endFraction * yRange - start;
    // Top minus bottom makes the scale negative. For -24 .. 24 dB over rows 0 .. 480 it is -10
    // pixels per dB, and 0 dB lands on row 240.
    yPixelsPerUnit = double(v.plotTop - v.plotBottom) / ySpan;
    yUnitsPerPixel = ySpan / double(v.plotTop - v.plotBottom);
    yOrigin = v.plotBottom;

    inverseXSpan = 1.0 / xRange;
    inverseYSpan = 1.0 / yRange;
    return v.plotBottom - v.plotTop;
}
