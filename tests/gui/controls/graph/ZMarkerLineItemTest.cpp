/*
 * Checks how a marker line item paints itself on a host with a fixed plot and value range. The
 * tests add the item to that host and let the host's PaintItems drive it with a drawer that
 * records a line's geometry, alpha and width before passing it on to the bitmap, so both the calls
 * and the pixels can be checked. A record is never emptied, so a paint that is judged by itself
 * gets a new drawer. The last test also connects a listener that changes the item while the paint
 * is under way.
 */
#include "library/gui/controls/graph/ZMarkerLineItem.h"

#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace marker_line_test
{
// A plot 101 pixels wide (10 .. 110) over the values 0 .. 100.
class Graph : public ZGraphItemHost
{
public:
    ZRect GetGraphArea() const override { return ZRect{10, 5, 110, 44}; }
    void GetHorizontalRange(double& start, double& end) const override
    {
        start = 0.0;
        end = 100.0;
    }
};

struct Line
{
    double x0, y0, x1, y1;
    uint8_t alpha;
    int32_t width;
};

class RecordingDrawer : public ZDrawerToZBitmap
{
public:
    using ZDrawerToZBitmap::ZDrawerToZBitmap;
    void Line(ZPoint from, ZPoint to, const ZPen& pen) override
    {
        lines.push_back({double(from.x), double(from.y), double(to.x), double(to.y), pen.color.GetAlpha(), pen.width});
        integer = true;
        ZDrawerToZBitmap::Line(from, to, pen);
    }
    void LineF(const ZPointF& from, const ZPointF& to, const ZPen& pen) override
    {
        lines.push_back({from.x, from.y, to.x, to.y, pen.color.GetAlpha(), pen.width});
        ZDrawerToZBitmap::LineF(from, to, pen);
    }
    // The word struct is needed here: inside this class the plain name Line finds the method,
    // which hides the type.
    std::vector<struct Line> lines;
    bool integer = false;
};

struct Switcher : ZWatchList
{
    void OnBeforePaint(ZEvent24::PayloadType* payload)
    {
        ++calls;
        // The cast is unchecked, so this listener may only be connected to the event of a
        // ZMarkerLineItem.
        static_cast<ZMarkerLineItem*>(payload->sender)->SetMarkerCount(1);
    }
    int calls = 0;
};

TEST(MarkerLineItemTest, TheMarkerStandsAtItsValueAcrossThePlotWithFadingLinesBeside)
{
    ZBitmap bitmap(120, 50);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 120; ++x)
            bitmap.PixelAt(x, y) = 0xFF000000u;
    Graph graph;
    ZMarkerLineItem item;
    graph.AddItem(item, false);
    item.SetColor(ZColor(0xFFFFFFFFu));
    item.SetIntegerLines(true);
    item.SetGlow(3, 1);
    item.SetValue(25.2);
    item.SetMarkerCount(1);
    RecordingDrawer drawer(bitmap);
    graph.PaintItems(drawer);
    ASSERT_EQ(drawer.lines.size(), 3u);
    EXPECT_TRUE(drawer.integer);
    // 25.2 of 100 over 100 pixels from 10: 35.2, drawn at 35 from the plot's top to its bottom.
    EXPECT_EQ(drawer.lines[0].x0, 35);
    EXPECT_EQ(drawer.lines[0].y0, 5);
    EXPECT_EQ(drawer.lines[0].y1, 44);
    EXPECT_EQ(drawer.lines[0].alpha, 255);
    EXPECT_EQ(drawer.lines[1].x0, 34);
    // The alpha falls with the distance from the marker: 255 / 2 = 127 one pixel away, 255 / 3 =
    // 85 two away. A left glow of 3 therefore counts the marker itself and adds two lines.
    EXPECT_EQ(drawer.lines[1].alpha, 127);
    EXPECT_EQ(drawer.lines[2].x0, 33);
    EXPECT_EQ(drawer.lines[2].alpha, 85);
    // On the picture: the marker white, its neighbours fading, nothing to the right (right glow 1).
    EXPECT_EQ(bitmap.PixelAt(35, 20) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_LT(bitmap.PixelAt(34, 20) & 0xFFu, 0xFFu);
    EXPECT_GT(bitmap.PixelAt(34, 20) & 0xFFu, bitmap.PixelAt(33, 20) & 0xFFu);
    EXPECT_EQ(bitmap.PixelAt(36, 20), bitmap.PixelAt(80, 20));
}

TEST(MarkerLineItemTest, ValuesOutsideTheRangeDrawNothingAndTheEndsDrawOnTheEdges)
{
    ZBitmap bitmap(120, 50);
    Graph graph;
    ZMarkerLineItem item;
    graph.AddItem(item, false);
    item.SetMarkerCount(1);
    // The outer values lie just beyond either end, so the range check must not round. Inside, x is
    // 10 + value * 100 / 100: 50 lands on 60, and 100 on 110, the plot's last pixel.
    const struct
    {
        double value;
        int lines;
        double x;
    } cases[] = {{-0.001, 0, 0}, {100.001, 0, 0}, {0.0, 1, 10.0}, {100.0, 1, 110.0}, {50.0, 1, 60.0}};
    for (const auto& c : cases)
    {
        double followed = c.value;
        item.FollowValue(&followed);
        RecordingDrawer drawer(bitmap);
        graph.PaintItems(drawer);
        ASSERT_EQ(int(drawer.lines.size()), c.lines) << c.value;
        EXPECT_FALSE(drawer.integer);
        if (c.lines == 1)
        {
            EXPECT_DOUBLE_EQ(drawer.lines[0].x0, c.x) << c.value;
        }
    }
}

TEST(MarkerLineItemTest, AMarkerSwitchedOffStillAsksItsListenersWhoMaySwitchItOn)
{
    ZBitmap bitmap(120, 50);
    Graph graph;
    ZMarkerLineItem item;
    graph.AddItem(item, false);
    item.SetColor(ZColor(0x80FF0000u));
    item.SetOpacity(0.5f);
    item.SetThick(true);
    // The opacity scales the colour's own alpha and leaves the other channels alone: 0x80 * 0.5 =
    // 0x40.
    EXPECT_EQ(item.GetLineColor().GetARGB(), 0x40FF0000u);
    {
        RecordingDrawer drawer(bitmap);
        graph.PaintItems(drawer);
        EXPECT_TRUE(drawer.lines.empty());
    }
    Switcher switcher;
    item.GetBeforePaintEvent().Connect(&switcher, &Switcher::OnBeforePaint);
    RecordingDrawer drawer(bitmap);
    graph.PaintItems(drawer);
    EXPECT_EQ(switcher.calls, 1);
    // The count set by the listener during this paint already applies to it; a count read before
    // the event would leave the record empty.
    ASSERT_EQ(drawer.lines.size(), 1u);
    EXPECT_EQ(drawer.lines[0].width, 3);
    EXPECT_EQ(drawer.lines[0].alpha, 0x40);
    // 128 * 0.001 is about 0.13 and would become 0, so the alpha is held at 1.
    item.SetOpacity(0.001f);  // never quite transparent
    EXPECT_EQ(item.GetLineColor().GetAlpha(), 1);
}
}  // namespace marker_line_test
