// The value-to-pixel mapping of graph items: the whole range across the plot, the visible part of a zoomed graph
// across it when the item follows the zoom, larger values higher, and the way back from pixels.
#include "library/gui/controls/graph/ZGraphMapping.h"
#include "library/gui/controls/graph/ZGraphEditor.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"

#include <gtest/gtest.h>

namespace
{
// A plot from (10, 5) to (110, 45), zoomed to the middle half horizontally and the top quarter vertically.
class ZoomedGraph : public ZGraphItemHost
{
public:
    ZRect GetGraphArea() const override { return ZRect{10, 5, 110, 45}; }
    Zoom GetHorizontalZoom() const override { return Zoom{zoomed, 0.25, 0.5}; }
    Zoom GetVerticalZoom() const override { return Zoom{zoomed, 0.75, 0.25}; }
    bool zoomed = true;
};

TEST(ZGraphMapping, TheWholeRangeOrTheFollowedZoomFillsThePlot)
{
    ZoomedGraph graph;
    struct Case
    {
        bool followX, followY;
        double xLeft, xRight, yBottom, yTop;  // the values at the plot's edges
    };
    const Case cases[] = {
        {false, false, 0.0, 100.0, -60.0, 0.0},
        {true, false, 25.0, 75.0, -60.0, 0.0},
        {false, true, 0.0, 100.0, -15.0, 0.0},
        {true, true, 25.0, 75.0, -15.0, 0.0},
    };
    for (const Case& c : cases)
    {
        ZGraphMapping m;
        m.Update(graph, 0.0, 100.0, -60.0, 0.0, c.followX, c.followY);
        EXPECT_DOUBLE_EQ(m.ToPixelX(c.xLeft), 10.0);
        EXPECT_DOUBLE_EQ(m.ToPixelX(c.xRight), 110.0);
        EXPECT_DOUBLE_EQ(m.ToPixelY(c.yBottom), 45.0);
        EXPECT_DOUBLE_EQ(m.ToPixelY(c.yTop), 5.0) << "larger values higher";
        EXPECT_LT(m.yScale, 0.0);
        EXPECT_DOUBLE_EQ(m.FromPixelX(60.0), (c.xLeft + c.xRight) / 2);
        EXPECT_DOUBLE_EQ(m.FromPixelY(25.0), (c.yBottom + c.yTop) / 2);
        // The reciprocal spans are those of the whole ranges.
        EXPECT_DOUBLE_EQ(m.xReciprocalSpan, 0.01);
        EXPECT_DOUBLE_EQ(m.yReciprocalSpan, 1.0 / 60.0);
    }
    // An unzoomed graph maps the whole range either way.
    graph.zoomed = false;
    ZGraphMapping m;
    m.Update(graph, 0.0, 100.0, -60.0, 0.0, true, true);
    EXPECT_DOUBLE_EQ(m.ToPixelX(0.0), 10.0);
    EXPECT_DOUBLE_EQ(m.ToPixelY(-60.0), 45.0);
}

TEST(ZGraphMapping, ARangeOrPlotOfNoExtentMapsWithoutDividingByZero)
{
    class Flat : public ZGraphItemHost
    {
    public:
        ZRect GetGraphArea() const override { return ZRect{7, 3, 7, 3}; }
    } flat;
    ZGraphMapping m;
    m.Update(flat, 5.0, 5.0, 2.0, 2.0, true, true);
    EXPECT_DOUBLE_EQ(m.ToPixelX(5.0), 7.0);
    EXPECT_DOUBLE_EQ(m.ToPixelY(2.0), 3.0);
    EXPECT_DOUBLE_EQ(m.FromPixelX(40.0), 5.0);
    EXPECT_DOUBLE_EQ(m.FromPixelY(-40.0), 2.0);
    EXPECT_EQ(m.xReciprocalSpan, 0.0);
    EXPECT_EQ(m.yReciprocalSpan, 0.0);
}

TEST(ZGraphMapping, AnItemFollowingAZoomedEditorMapsItsVisibleWindowAcrossThePlot)
{
    ZGraphEditor editor(nullptr, ZString("graph"));
    editor.SetBounds(0, 0, 200, 120);
    editor.Relayout();
    class Ranged : public ZGraphItem
    {
    public:
        void Paint(ZGraphItemHost&, ZDrawer&) override {}
        void GetDefaultRange(double& x0, double& x1, double& y0, double& y1) const override
        {
            x0 = 0.0, x1 = 10.0, y0 = -1.0, y1 = 1.0;
        }
    } item;
    editor.AddItem(item, true);
    editor.GetZoomerX().ZoomIn(true, false);
    ZGraphMapping m;
    m.Update(editor, 0.0, 10.0, -1.0, 1.0, true, false);
    const ZRect plot = editor.GetGraphArea();
    EXPECT_NEAR(m.ToPixelX(editor.GetVisibleValue(0)), plot.left, 1e-9);
    EXPECT_NEAR(m.ToPixelX(editor.GetVisibleValue(1)), plot.right, 1e-9);
    EXPECT_NEAR(m.ToPixelY(1.0), plot.top, 1e-9);
    item.SetVisible(false);
    editor.RemoveItem(item);
}
}  // namespace
