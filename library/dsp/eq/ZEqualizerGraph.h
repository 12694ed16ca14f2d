#pragma once
// The band list of an equaliser with its value ranges and value-to-pixel mapping: the value model behind the
// band graph that the graph editor draws and edits.

#include "library/dsp/eq/ZEqBand.h"
#include "library/dsp/eq/ZGraphViewport.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ZStoreContext;

using ZEqBandVector = std::vector<std::unique_ptr<ZEqBand>>;

// Stores a band list as child elements of one name.
class ZEqBandList
{
public:
    // Saving appends one element per band, in list order. Loading deletes every band first when clear, then
    // appends a band with the defaults, loaded from each element of that name in document order.
    static void Store(const ZStoreContext& context, ZEqBandVector& bands, const char* elementName, bool clear);
};

class ZEqualizerGraph
{
public:
    static constexpr uint8_t kZoomHorizontal = 0x20;
    static constexpr uint8_t kZoomVertical = 0x40;

    ZEqualizerGraph() = default;
    ZEqualizerGraph(const ZEqualizerGraph&) = delete;
    ZEqualizerGraph& operator=(const ZEqualizerGraph&) = delete;

    ZEqBandVector& Bands() { return bands_; }
    const ZEqBandVector& Bands() const { return bands_; }
    int32_t GetBandCount() const { return int32_t(bands_.size()); }
    ZEqBand& GetBand(int32_t index) const { return *bands_[size_t(index)]; }

    void SetRanges(double xMin, double xMax, double yMin, double yMax);
    void GetRanges(double& xMin, double& xMax, double& yMin, double& yMax) const;

    // The bands as "point" elements; after a load every X and Y is clamped into the ranges.
    void StorePoints(const ZStoreContext& context);

    // Recomputes the value-to-pixel mapping; returns the plot height (bottom - top).
    int32_t UpdateMapping(const ZGraphViewport& viewport);
    double XToPixel(double x) const { return (x + xOffset) * xPixelsPerUnit + xOrigin; }
    double YToPixel(double y) const { return (y + yOffset) * yPixelsPerUnit + yOrigin; }

    uint8_t flags = 0x3F;

    // The mapping (valid after UpdateMapping).
    double mappedXMin = 0.0, mappedXMax = 1.0, mappedYMin = 0.0, mappedYMax = 1.0;
    double xOffset = 0.0, xSpan = 1.0, xPixelsPerUnit = 0.0, xUnitsPerPixel = 0.0, xOrigin = 0.0;
    double yOffset = 0.0, ySpan = 1.0, yPixelsPerUnit = 0.0, yUnitsPerPixel = 0.0, yOrigin = 0.0;
    double inverseXSpan = 1.0, inverseYSpan = 1.0;

private:
    ZEqBandVector bands_;
    double xMin_ = 0.0, xMax_ = 1.0, yMin_ = 0.0, yMax_ = 1.0;
};
