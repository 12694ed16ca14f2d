#pragma once
// ZDynamicEqShapeGraphItem: a dynamic equaliser's response curve on an editing graph, beside its band handles:
// at every paint a snapshot of the units (ZDynamicEqShapeGraph), one response per pixel column of the plot over
// 20 Hz .. 20 kHz and the dB range, filled down to the baseline and lined. It takes no input. GUI thread.

#include "library/editors/dynamiceq/ZDynamicEqShapeGraph.h"
#include "library/gui/graphs/ZGraphEditorItem.h"

#include <vector>

class ZDynamicEqShapeGraphItem : public ZGraphEditorItem
{
public:
    explicit ZDynamicEqShapeGraphItem(ZDynamicEqualizer& equalizer);

    ZDynamicEqShapeGraph& GetGraph() { return graph_; }
    double minDb = -24.0, maxDb = 24.0;
    double baselineDb = 0.0;
    double fillOpacity = 0.3;  // 0: no fill
    double lineOpacity = 1.0;  // 0: no line
    int32_t lineWidth = 2;  // unscaled
    // When set, painted only while it reads true (the equaliser's band curves switch).
    const bool* shownWhen = nullptr;
    struct Point
    {
        double x, y;  // pixel column and row
    };
    // The curve of the last paint.
    const std::vector<Point>& GetCurve() const { return curve_; }

    // ZGraphEditorItem
    void GetDefaultRange(double& xMin, double& xMax, double& yMin, double& yMax) const override;
    void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) override;

private:
    ZDynamicEqShapeGraph graph_;
    std::vector<Point> curve_;
};
