#pragma once
// Level-history curves: a graph layer whose data source keeps a ring of recent levels (and optionally a ring
// of their maxima), and the painter that draws the newest values across the graph's area as a filled curve,
// a line and markers. The painter keeps its arrays between frames, so a repaint allocates nothing once they
// have grown. GUI thread only.
#include "library/core/containers/ZArray.h"
#include "library/gui/analysers/ZMeterSource.h"
#include "library/gui/controls/graph/ZGraphItem.h"
#include "library/gui/draw/ZDrawer.h"

#include <cstdint>

// A ring of values with the position the next value goes to (its oldest value).
struct ZLevelRing
{
    ZArray<float, 0, ZHeapKind::Aligned32> values;
    int32_t writePosition = 0;
};

// What a curve's data source fills.
struct ZLevelHistory
{
    ZLevelRing primary;
    ZLevelRing maximum;
    bool hasMaximum = false;
};

// The data source of a level curve.
class ZLevelCurveSource : public ZMeterDataSource
{
public:
    // Moves the source on (the three arguments are the caller's and passed through).
    virtual void Advance(int64_t first, int64_t second, int64_t third) = 0;
    // Fills the rings and their write positions.
    virtual void FillHistory(ZLevelHistory& history) = 0;
};

class ZLevelCurvePainter : public ZGraphItem
{
public:
    struct Options
    {
        int32_t colorIndex = 0;  // into the style's colours
        uint8_t ownBlue = 0, ownGreen = 0, ownRed = 0;
        uint8_t ownAlpha = 0;  // 0: the style colour
        float alphaFactor = 1.0f;
        float lineAlphaFactor = 1.0f;
        int32_t lineWidthLogical = 1;
        float fillAlphaFactor = 0.0f;
        float markerAlphaFactor = 0.0f;
        int32_t markerRadiusLogical = 2;
        double baselineOffset = 0.0;
        uint8_t flags = 0;  // bit 0: the maximum curve too
        // The own colour (an alpha of 0: the style colour).
        void SetOwnColor(ZColor color)
        {
            ownRed = color.GetRed();
            ownGreen = color.GetGreen();
            ownBlue = color.GetBlue();
            ownAlpha = color.GetAlpha();
        }
    };
    static constexpr uint8_t kDrawMaximum = 1;

    void SetHistory(const ZLevelHistory* history) { history_ = history; }
    // Copies the rings in time order into the linear arrays (done once per update, not per paint).
    void CopyHistory();
    const ZArray<float, 0, ZHeapKind::Aligned32>& GetValues() const { return values_; }
    const ZArray<float, 0, ZHeapKind::Aligned32>& GetMaximumValues() const { return maximumValues_; }

    void SetRange(double xMinimum, double xMaximum, double yMinimum, double yMaximum);
    void GetDefaultRange(double& xMinimum, double& xMaximum, double& yMinimum, double& yMaximum) const override;
    // The mapping from values to pixels for the graph's area and zoom; the area's height.
    int32_t UpdateMapping(const ZGraphItemHost& graph);
    double GetXScale() const { return xScale_; }
    double GetYScale() const { return yScale_; }
    double GetXOffset() const { return xOffset_; }
    double GetYOffset() const { return yOffset_; }

    // The curve's colour under the drawer's style (alpha at least 1).
    ZColor GetColor(ZDrawer& drawer) const;
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) override;

    Options& GetOptions() { return options_; }
    const ZArray<ZPointF>& GetPoints() const { return points_; }
    const ZArray<ZPointF>& GetMaximumPoints() const { return maximumPoints_; }
    const ZArray<ZPoint, 0, ZHeapKind::Aligned32>& GetMarkers() const { return markers_; }

private:
    static void CopyRing(const ZLevelRing& ring, ZArray<float, 0, ZHeapKind::Aligned32>& linear);
    void BuildPoints(const ZArray<float, 0, ZHeapKind::Aligned32>& values, int32_t n, double step, int32_t bottom,
                     ZArray<ZPointF>& points) const;

    const ZLevelHistory* history_ = nullptr;
    ZArray<float, 0, ZHeapKind::Aligned32> values_;
    ZArray<float, 0, ZHeapKind::Aligned32> maximumValues_;
    bool hasMaximum_ = false;
    double xOffset_ = 0, yOffset_ = 0, xScale_ = 1, yScale_ = -1, xInverse_ = 1, yInverse_ = -1;
    double xSpanInverse_ = 1, ySpanInverse_ = 1;
    int32_t areaLeft_ = 0, areaBottom_ = 0;
    double xMinimum_ = 0, xMaximum_ = 1, yMinimum_ = 0, yMaximum_ = 1;
    ZArray<ZPointF> points_;
    ZArray<ZPointF> maximumPoints_;
    ZArray<ZPoint, 0, ZHeapKind::Aligned32> markers_;
    Options options_;
};

class ZLevelCurve : public ZGraphLayer
{
public:
    explicit ZLevelCurve(const ZString& name);

    // The data source must be a level curve source (or null).
    void SetCurveSource(ZLevelCurveSource* source);
    // Visible, opacity and colour go to the painter.
    void Apply() override;
    // Links the painter to the history and adds it to the graph as an item that takes ranges.
    void AttachToGraph(ZGraphItemHost& graph);
    // Advances the source, lets it fill the history and copies the rings for the painter.
    void Update(int64_t first, int64_t second, int64_t third);

    ZLevelCurvePainter& GetPainter() { return painter_; }
    const ZLevelHistory& GetHistory() const { return history_; }

private:
    ZLevelCurveSource* curveSource_ = nullptr;
    ZLevelHistory history_;
    ZLevelCurvePainter painter_;
};
