#pragma once
// One curve slot of one spectrum source drawn in the analyser's graph: a filled curve with its line, or bars,
// with peak labels (frequency and note of the four strongest peaks) and a colour strip of the levels; and the
// comparison curve, which draws a stored 1024-point curve the same way. GUI thread only.

#include "library/core/containers/ZArray.h"
#include "library/gui/analysers/ZAnalyzerCurve.h"

#include <cstdint>

class ZSpectrumSource;

class ZAnalyzerChannel : public ZAnalyzerCurve
{
public:
    // A peak of the level curve: its display point and level.
    struct Peak
    {
        int32_t index;
        float level;
    };
    static constexpr int32_t kLabelledPeaks = 4;
    // Flags.
    static constexpr uint8_t kTwoSided = 0x01;
    static constexpr uint8_t kContrast = 0x02;

    ZAnalyzerChannel() = default;

    // The data-to-pixel mapping for the graph's plot and visible ranges.
    void UpdateTransform(ZGraphItemHost& graph);
    // Normalises, converts to levels, then draws the peak labels, the colour strip and the curve (or bars).
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;
    void PaintCurve(ZGraphItemHost& graph, ZDrawer& drawer);
    // The slot's display spectrum of the bound source.
    void FetchSpectrum(float* dst) override;

    // The points of the level curve above a tenth of its maximum and above their two neighbours on each side,
    // strongest first (equal levels in index order).
    void FindPeaks(ZArray<Peak>& peaks) const;
    // The frequency of a peak, interpolated in the logarithm between the display points around it.
    double PeakFrequency(int32_t index) const;
    // The colour the curve is drawn in (style colour or the item's own, times the opacity).
    ZColor GetCurveColor(ZDrawer& drawer) const;
    // Pixel row of a level and pixel column of an axis position, after UpdateTransform.
    double LevelToPixel(double level) const { return (level + yOffset_) * yScale_ + bottomPx_; }
    double PositionToPixel(double position) const { return (position + xOffset_) * xScale_ + leftPx_; }
    double PixelToPosition(double column) const { return (column - leftPx_) * xInverse_ - xOffset_; }

    void SetSource(ZSpectrumSource* source, int32_t slot)
    {
        source_ = source;
        slot_ = slot;
    }
    const ZArray<ZPointF>& GetPoints() const { return points_; }

    float Line = 1.0f;
    int32_t LineWidth = 2;
    float Fill = 0.3f;
    uint8_t flags = 0;
    double baseline = 0.0;
    int32_t bandCount = 0;
    bool RainbowEnabled = false;
    float RainbowAlpha = 1.0f;

private:
    void PaintPeakLabels(ZGraphItemHost& graph, ZDrawer& drawer);
    void PaintColorStrip(ZGraphItemHost& graph, ZDrawer& drawer);
    int32_t BandsShown() const;

    double xOffset_ = 0, xScale_ = 0, xInverse_ = 0, leftPx_ = 0;
    double yOffset_ = 0, yScale_ = 0, yInverse_ = 0, bottomPx_ = 0;
    ZArray<ZPointF> points_;
    ZArray<ZPointF> lower_;
    mutable ZArray<Peak> peaks_;
    ZSpectrumSource* source_ = nullptr;
    int32_t slot_ = 0;
};

// The analyser's stored comparison curve, drawn as a channel view.
class ZAnalyzerComparisonCurve : public ZAnalyzerChannel
{
public:
    void FetchSpectrum(float* dst) override;
    // The analyser's 1024 floats (kept by it).
    const float* comparison = nullptr;
};
