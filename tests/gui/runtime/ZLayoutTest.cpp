/*
 * Checks where the line, side, overlay, grid and border layouts put the children of a parentless
 * panel, and which minimum size they report for it. A child comes from the Child helper or a
 * direct new, and must also be handed to a layout with Add before that layout places it. Layouts
 * on one panel work in the order they were added: each takes its part of the rectangle and leaves
 * the rest to the next, so swapping two AddLayout calls changes the result. A change to weights,
 * minimum sizes or panel bounds shows in the children only after the next Relayout. Expected
 * rectangles are inclusive at the right and bottom.
 */
#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"

#include <gtest/gtest.h>

namespace
{
// The weights decide how a child behaves on each axis: with the default 100 it takes a share of
// the free length, with 0 it keeps its own size. The result is only parented to the panel, so the
// caller still has to Add it to a layout.
ZControl* Child(ZControl& parent, int32_t minW, int32_t minH, int32_t stretchX = 100, int32_t stretchY = 100)
{
    auto* child = new ZControl(&parent, ZString("child"));
    child->SetMinimumSize(minW, minH);
    child->GetCell().stretchX = stretchX;
    child->GetCell().stretchY = stretchY;
    return child;
}

// Turns position and size into inclusive corners to match the ZRect literals: x 0 with width 40
// gives right 39. A width of 0 would give a right edge one less than the left.
ZRect Bounds(const ZControl& c)
{
    return ZRect{c.GetX(), c.GetY(), c.GetX() + c.GetWidth() - 1, c.GetY() + c.GetHeight() - 1};
}

}  // namespace

TEST(LayoutTest, AColumnSharesTheFreeHeightByWeightAndKeepsFixedChildren)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 40, 300);
    auto& line = panel.AddLayout<ZLineLayout>(true);
    line.SetLayoutSpace(4);
    ZControl* a = Child(panel, 10, 10);
    ZControl* b = Child(panel, 10, 10);
    // Weight 0 along the column: its 50 rows are set aside before a and b share what is left.
    ZControl* fixed = Child(panel, 10, 50, 100, 0);
    for (ZControl* c : {a, b, fixed})
        line.Add(*c);
    panel.Relayout();
    // F = 50 + 3 x 4, free = 300 - 58 = 242.
    EXPECT_EQ(Bounds(*a), (ZRect{0, 0, 39, 120}));
    // The 242 free rows make 121 each. a ends at row 120, the gap of 4 puts b at 125, b ends at
    // 245, and the next gap puts the fixed child at 250, so its 50 rows end exactly at the panel's
    // last row, 299.
    EXPECT_EQ(Bounds(*b), (ZRect{0, 125, 39, 245}));
    EXPECT_EQ(Bounds(*fixed), (ZRect{0, 250, 39, 299}));
}

TEST(LayoutTest, TheLastStretchingChildGetsWhatRemains)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 20);
    auto& line = panel.AddLayout<ZLineLayout>(false);
    // Weights are relative, not percentages: 1 and 2 split the width into thirds.
    ZControl* a = Child(panel, 0, 0, 1);
    ZControl* b = Child(panel, 0, 0, 2);
    line.Add(*a);
    line.Add(*b);
    panel.Relayout();
    EXPECT_EQ(a->GetWidth(), 33);
    // 100 x 1 / 3 is cut to 33, and the last child takes 100 - 33 = 67. Cutting its own share as
    // well would give 66 and leave one column of the panel uncovered.
    EXPECT_EQ(b->GetWidth(), 67);
    EXPECT_EQ(b->GetX(), 33);
}

namespace
{
// Counts the sizes it was told of.
class ZSizeCountingControl : public ZControl
{
public:
    using ZControl::ZControl;
    void OnSizeChanged() override { ++changes; }
    // Runs on through the whole test without a reset, so the expected values add up: 1, 1, 2, 3.
    int32_t changes = 0;
};
}  // namespace

TEST(LayoutTest, AChildHearsEachNewSizeItsLayoutGivesItButNotTheSameSizeAgain)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 40);
    auto& line = panel.AddLayout<ZLineLayout>(false);
    auto* fixed = new ZControl(&panel, ZString("fixed"));
    fixed->SetMinimumSize(30, 10);
    // Without this the neighbour would share the width instead of holding its minimum, and the 100
    // - 30 = 70 expected below would not come out.
    fixed->GetCell().stretchX = 0;
    auto* counted = new ZSizeCountingControl(&panel, ZString("counted"));
    line.Add(*fixed);
    line.Add(*counted);
    panel.Relayout();
    EXPECT_EQ(counted->GetWidth(), 70);
    EXPECT_EQ(counted->changes, 1);
    // Nothing changed since the last pass, so a layout that reported every placement, and not just
    // new sizes, would fail here.
    panel.Relayout();
    EXPECT_EQ(counted->changes, 1);
    // Moved and narrowed by a wider neighbour; taller with its panel.
    fixed->SetMinimumSize(50, 10);
    // The counted child moves from x 30 to 50 and shrinks from 70 to 50 in one pass, which has to
    // count as one change.
    panel.Relayout();
    EXPECT_EQ(counted->GetWidth(), 50);
    EXPECT_EQ(counted->changes, 2);
    panel.SetBounds(0, 0, 100, 60);
    // Only the height differs now, 60 after 40, while the width stays 50: a change along one axis
    // is enough for a call.
    panel.Relayout();
    EXPECT_EQ(counted->changes, 3);
}

TEST(LayoutTest, AnOccupiedBorderShrinksTheRectangleForTheNextLayout)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 100);
    // The arguments act as left, top, right and bottom. The border has to be added before the
    // overlay, because it shrinks the rectangle only for layouts after it: 0..99 becomes 10..79
    // across and 5..94 down.
    panel.AddLayout<ZOccupyBorderLayout>(10, 5, 20, 5);
    auto& overlay = panel.AddLayout<ZOverlayLayout>(true);
    ZControl* page = Child(panel, 0, 0);
    overlay.Add(*page);
    panel.Relayout();
    EXPECT_EQ(Bounds(*page), (ZRect{10, 5, 79, 94}));
}

TEST(LayoutTest, AnOverlayGivesEverythingToTheVisiblePageAndMeasuresHiddenOnes)
{
    ZControl panel(nullptr, ZString("panel"));
    auto& overlay = panel.AddLayout<ZOverlayLayout>(true);
    ZControl* pages[3] = {Child(panel, 30, 10), Child(panel, 20, 40), Child(panel, 50, 5)};
    for (ZControl* p : pages)
        overlay.Add(*p);
    overlay.ShowOnly(pages[1]);
    EXPECT_FALSE(pages[0]->IsVisible());
    // No Relayout has run yet. The width comes from the hidden third page and the height from the
    // visible second one, so the panel would not need to grow when another page is shown.
    EXPECT_EQ(panel.GetRequiredWidth(), 50);
    EXPECT_EQ(panel.GetRequiredHeight(), 40);
    panel.SetBounds(0, 0, 80, 60);
    panel.Relayout();
    EXPECT_EQ(Bounds(*pages[1]), (ZRect{0, 0, 79, 59}));
    // Without visible pages the rectangle passes on: a later layout gets it whole.
    overlay.ShowOnly(nullptr);
    // Added after the overlay, so it gets what the overlay leaves. Its single child has weight on
    // both axes and therefore shows the whole 80 x 60 rectangle.
    auto& rest = panel.AddLayout<ZLineLayout>(false);
    ZControl* after = Child(panel, 5, 5);
    rest.Add(*after);
    panel.Relayout();
    EXPECT_EQ(Bounds(*after), (ZRect{0, 0, 79, 59}));
}

TEST(LayoutTest, ATopStripThenALeftStripThenTheRest)
{
    ZControl panel(nullptr, ZString("panel"));
    auto& top = panel.AddLayout<ZSideLayout>(ZSideLayout::kTop);
    top.SetLayoutSpace(4);
    auto& left = panel.AddLayout<ZSideLayout>(ZSideLayout::kLeft);
    left.SetLayoutSpace(4);
    // A strip is fixed across its thickness and stretches along its length: the header keeps
    // height 20, the side child below keeps width 30.
    ZControl* header = Child(panel, 60, 20, 100, 0);
    ZControl* side = Child(panel, 30, 10, 0, 100);
    top.Add(*header);
    left.Add(*side);
    // Minimum: the top strip keeps its gap only when something follows; the left strip's own gap is dropped.
    panel.Relayout();
    EXPECT_EQ(panel.GetRequiredHeight(), 20 + 4 + 10);
    // The strips lie below each other, so the widths are not added: the header's 60 outweighs the
    // side's 30.
    EXPECT_EQ(panel.GetRequiredWidth(), 60);
    panel.SetBounds(0, 0, 200, 100);
    panel.Relayout();
    EXPECT_EQ(Bounds(*header), (ZRect{0, 0, 199, 19}));
    // Starts at 20 + 4 = 24 because the top strip was taken first. With the layouts added the
    // other way round, the side would reach up to row 0 and the header would lose width to it.
    EXPECT_EQ(Bounds(*side), (ZRect{0, 24, 29, 99}));
}

TEST(LayoutTest, MinimumSizesGrowBottomUpThroughNestedLayouts)
{
    ZControl panel(nullptr, ZString("panel"));
    auto& row = panel.AddLayout<ZLineLayout>(false);
    row.SetLayoutSpace(2);
    ZControl* group = Child(panel, 0, 0);
    auto& column = group->AddLayout<ZLineLayout>(true);
    column.SetLayoutSpace(3);
    ZControl* x = Child(*group, 40, 10);
    ZControl* y = Child(*group, 25, 15);
    column.Add(*x);
    column.Add(*y);
    ZControl* other = Child(panel, 10, 50);
    row.Add(*group);
    row.Add(*other);
    // Called on the panel alone: the group's minimum has to be computed from x and y before the
    // row can use it, as the group itself was created with a minimum of 0.
    panel.Relayout();
    // A line keeps its spacing beside it. Stretching children share alike, so each needs the largest one's
    // length: the column is 15 + 3 + 15 high, the row 43 + 2 + 43 wide.
    EXPECT_EQ(group->GetRequiredWidth(), 3 + 40);
    EXPECT_EQ(group->GetRequiredHeight(), 15 + 3 + 15);
    EXPECT_EQ(panel.GetRequiredWidth(), 43 + 2 + 43);
    // Across the row the larger child counts, 50 against the group's 33, plus the spacing of 2.
    EXPECT_EQ(panel.GetRequiredHeight(), 2 + 50);
    // A fixed-size child keeps the size it was placed at (the larger of minimum and current).
    other->GetCell().stretchX = 0;
    // The current width of 25 exceeds the minimum of 10, so 25 enters the sum.
    other->SetBounds(0, 0, 25, 50);
    panel.Relayout();
    EXPECT_EQ(panel.GetRequiredWidth(), 43 + 2 + 25);
}

TEST(LayoutTest, AReversedRowStartsAtTheFarEnd)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 10);
    auto& line = panel.AddLayout<ZLineLayout>(false);
    line.SetReverse(true);
    ZControl* first = Child(panel, 20, 5, 0);
    ZControl* second = Child(panel, 30, 5, 0);
    line.Add(*first);
    line.Add(*second);
    panel.Relayout();
    // The row is packed against the right edge but keeps its order: the last child added takes 100
    // - 30 = 70 onwards, and the first ends just before it, at 50..69. Unreversed they would start
    // at x 0.
    EXPECT_EQ(Bounds(*second), (ZRect{70, 0, 99, 9}));
    EXPECT_EQ(Bounds(*first), (ZRect{50, 0, 69, 9}));
}

TEST(LayoutTest, ASwappingLineStacksCollapsedChildrenTheOtherWay)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 100);
    auto& line = panel.AddLayout<ZLineLayout>(false);
    line.SetSwapWhenCollapsed(true);
    ZControl* a = Child(panel, 10, 10, 0, 0);
    ZControl* b = Child(panel, 10, 10, 0, 0);
    a->SetCollapsed(true, 60, 12);
    b->SetCollapsed(true, 60, 12);
    line.Add(*a);
    line.Add(*b);
    panel.Relayout();
    // An unswapped row would put b to the right of a. Here both share one x, and b starts below
    // a's collapsed height of 12.
    EXPECT_EQ(a->GetX(), b->GetX());
    EXPECT_EQ(b->GetY(), 12);
}

// Rows and columns are placed by one walk: a collapsed child keeps its extent along either axis, where rows used
// to stretch it by its weight.
TEST(LayoutTest, ACollapsedChildKeepsItsExtentInARowAsInAColumn)
{
    for (const bool vertical : {false, true})
    {
        ZControl panel(nullptr, ZString("panel"));
        panel.SetBounds(0, 0, 200, 200);
        auto& line = panel.AddLayout<ZLineLayout>(vertical);
        ZControl* open = Child(panel, 10, 10);
        ZControl* collapsed = Child(panel, 10, 10);
        // The child still has weight 100 from the helper, which would give it half of the 200.
        // Collapsed it keeps 60 x 12 instead, so the open child gets 140 in the row and 188 in the
        // column.
        collapsed->SetCollapsed(true, 60, 12);
        line.Add(*open);
        line.Add(*collapsed);
        panel.Relayout();
        if (vertical)
        {
            EXPECT_EQ(collapsed->GetEffectiveHeight(), 12);
            EXPECT_EQ(collapsed->GetY(), open->GetY() + open->GetHeight());
        }
        else
        {
            EXPECT_EQ(collapsed->GetWidth(), 60);
            EXPECT_EQ(collapsed->GetX(), open->GetX() + open->GetWidth());
        }
    }
}

TEST(LayoutTest, GridCellsSpansAndTheWeightsSharingTheWidth)
{
    ZControl panel(nullptr, ZString("panel"));
    auto& grid = panel.AddLayout<ZGridLayout>(3);
    grid.SetLayoutSpace(2);
    // Filled from the cursor: a, b, c (two rows high) in the first row, d two columns wide in the second.
    const struct
    {
        int32_t columnSpan, rowSpan, minW, minH;
    } cells[] = {{1, 1, 20, 10}, {1, 1, 30, 10}, {1, 2, 10, 30}, {2, 1, 70, 12}};
    std::vector<ZControl*> children;
    for (const auto& c : cells)
    {
        ZControl* child = Child(panel, c.minW, c.minH);
        grid.Add(*child);
        grid.SetSpan(*child, c.columnSpan, true);
        child->GetCell().rowSpan = c.rowSpan;
        children.push_back(child);
    }
    // The arguments are column, then row. The cells are already filled before any Relayout, so
    // this checks the cursor apart from the placement.
    EXPECT_EQ(grid.GetCellControl(2, 0), children[2]);
    EXPECT_EQ(grid.GetCellControl(0, 1), children[3]);
    panel.Relayout();
    // Columns 20, 30 and 10 of weight 100 each; d's 70 over the first two makes them 35 and 35; equal weights
    // then make every column 35. Rows 10 and 12 (a row counts only its single-row cells).
    EXPECT_EQ(panel.GetRequiredWidth(), 3 * 35 + 2 * 2);
    EXPECT_EQ(panel.GetRequiredHeight(), 10 + 2 + 12);
    EXPECT_EQ(Bounds(*children[0]), (ZRect{0, 0, 34, 9}));
    EXPECT_EQ(Bounds(*children[1]), (ZRect{37, 0, 71, 9}));
    // Covers both rows and the gap between them, 10 + 2 + 12 = 24, which is less than its own
    // minimum height of 30, since a cell of several rows does not raise them.
    EXPECT_EQ(Bounds(*children[2]), (ZRect{74, 0, 108, 23}));
    EXPECT_EQ(Bounds(*children[3]), (ZRect{0, 12, 71, 23}));
    // Wider: the three weighted columns share 130 - 4; the rows keep their heights.
    panel.SetBounds(0, 0, 130, 40);
    panel.Relayout();
    // 126 / 3 = 42 for each column, so the columns start at 0, 44 and 88. The panel's 40 rows are
    // not filled.
    EXPECT_EQ(Bounds(*children[0]), (ZRect{0, 0, 41, 9}));
    EXPECT_EQ(Bounds(*children[2]), (ZRect{88, 0, 129, 23}));
}

TEST(LayoutTest, AGridFillsItsCellsRowByRowAndSpansMoveTheCursor)
{
    ZControl panel(nullptr, ZString("panel"));
    auto& two = panel.AddLayout<ZGridLayout>(2);
    std::vector<ZControl*> added;
    for (int32_t i = 0; i < 5; ++i)
    {
        added.push_back(Child(panel, 10, 10));
        two.Add(*added.back());
    }
    EXPECT_EQ(two.GetCellControl(0, 0), added[0]);
    EXPECT_EQ(two.GetCellControl(1, 0), added[1]);
    EXPECT_EQ(two.GetCellControl(0, 1), added[2]);
    EXPECT_EQ(two.GetCellControl(1, 1), added[3]);
    EXPECT_EQ(two.GetCellControl(0, 2), added[4]);  // the fifth starts row 2
    panel.SetBounds(0, 0, 40, 40);
    panel.Relayout();
    // Each column is 40 / 2 = 20 wide and each row 10 high without spacing, so column 1, row 1
    // starts at (20, 10).
    EXPECT_EQ((ZPoint{added[3]->GetX(), added[3]->GetY()}), (ZPoint{20, 10}));
    EXPECT_EQ(added[4]->GetY(), 20);

    ZControl other(nullptr, ZString("other"));
    auto& three = other.AddLayout<ZGridLayout>(3);
    ZControl* wide = Child(other, 10, 10);
    ZControl* next = Child(other, 10, 10);
    three.Add(*wide);
    // Has to come before the next Add: widening the first child to columns 0 and 1 moves the
    // cursor on to column 2, where the next child is expected.
    three.SetSpan(*wide, 2, true);
    three.Add(*next);
    EXPECT_EQ(three.GetCellControl(2, 0), next);
    three.Remove(*wide);
    EXPECT_EQ(three.GetCellControl(0, 0), nullptr);
}

TEST(LayoutTest, GridColumnWeightsShareTheFreeWidth)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 400, 50);
    auto& grid = panel.AddLayout<ZGridLayout>(2);
    ZControl* narrow = Child(panel, 0, 10, 100, 0);
    ZControl* wide = Child(panel, 0, 10, 300, 0);
    grid.Add(*narrow);
    grid.Add(*wide);
    panel.Relayout();
    // The weights 100 and 300 split 400 into 100 and 300. Row weight 0 keeps the height at 10
    // although the panel has 50.
    EXPECT_EQ(Bounds(*narrow), (ZRect{0, 0, 99, 9}));
    EXPECT_EQ(Bounds(*wide), (ZRect{100, 0, 399, 9}));
}

TEST(LayoutTest, GridRowsShareTheHeightWithVerticalFill)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 50, 130);
    auto& grid = panel.AddLayout<ZGridLayout>(1);
    grid.SetLayoutSpace(10);
    // Makes row weights count: the two rows of weight 1 grow from a minimum of 0, while the last
    // keeps its 30.
    grid.SetVerticalFill(true);
    ZControl* first = Child(panel, 10, 0, 100, 1);
    ZControl* second = Child(panel, 10, 0, 100, 1);
    ZControl* fixed = Child(panel, 10, 30, 100, 0);
    for (ZControl* c : {first, second, fixed})
        grid.Add(*c);
    panel.Relayout();
    // available = 130 - 2 x 10 - 30 = 80, shared 40 and 40.
    EXPECT_EQ(first->GetHeight(), 40);
    EXPECT_EQ(second->GetHeight(), 40);
    EXPECT_EQ(second->GetY(), 50);
    // 50 + 40 + 10 = 100, and the 30 rows from there end at the panel's bottom edge, 130.
    EXPECT_EQ(fixed->GetY(), 100);
}

// Like a top strip, the grid takes its rows from the top and passes the rest on to the next layout.
TEST(LayoutTest, AGridPassesTheAreaBelowItOn)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 100);
    auto& grid = panel.AddLayout<ZGridLayout>(1);
    grid.SetLayoutSpace(4);
    grid.Add(*Child(panel, 10, 20));
    auto& rest = panel.AddLayout<ZOverlayLayout>(false);
    ZControl* page = Child(panel, 0, 0);
    rest.Add(*page);
    panel.Relayout();
    // The grid uses 20 rows and its gap of 4, so the page begins at 24.
    EXPECT_EQ(Bounds(*page), (ZRect{0, 24, 99, 99}));

    ZControl empty(nullptr, ZString("empty"));
    auto& none = empty.AddLayout<ZGridLayout>(2);
    // Arrange returns the rectangle left over. With no cells it has to come back unchanged, and
    // the origin away from 0 would expose a reset.
    EXPECT_EQ(none.Arrange(empty, ZRect{5, 6, 50, 60}), (ZRect{5, 6, 50, 60}));
    empty.ComputeMinimumSizes();
    EXPECT_EQ(empty.GetRequiredHeight(), 0);
}

TEST(LayoutTest, AMaximalSizeCapsTheComputedMinimum)
{
    ZControl panel(nullptr, ZString("panel"));
    auto& line = panel.AddLayout<ZLineLayout>(false);
    line.Add(*Child(panel, 200, 30));
    line.Add(*Child(panel, 100, 30));
    // The cap applies to the finished sum: 2 x 200 = 400 is cut to 250, and the height 30 to 20.
    panel.SetMaximumSize(250, 20);
    panel.ComputeMinimumSizes();
    EXPECT_EQ(panel.GetRequiredWidth(), 250);
    EXPECT_EQ(panel.GetRequiredHeight(), 20);
    panel.SetMaximumSize(INT32_MAX, INT32_MAX);  // no cap: the 200 at an equal weight needs 400
    panel.ComputeMinimumSizes();
    EXPECT_EQ(panel.GetRequiredWidth(), 400);
}

// A child placed alone in a row or column keeps its own size along an axis where its weight is 0.
TEST(LayoutTest, ALoneChildWithoutWeightKeepsItsSize)
{
    for (const bool vertical : {false, true})
    {
        ZControl panel(nullptr, ZString("panel"));
        panel.SetBounds(0, 0, 300, 200);
        auto& line = panel.AddLayout<ZLineLayout>(vertical);
        ZControl* child = Child(panel, 50, 20, 0, 0);
        line.Add(*child);
        panel.Relayout();
        // Placement 1: at the left, centred vertically.
        EXPECT_EQ(Bounds(*child), (ZRect{0, 90, 49, 109})) << vertical;
        // The weights stay 0; the placement alone makes the child fill the panel. Without it the
        // 50 x 20 child sits at (200 - 20) / 2 = 90.
        child->GetCell().placement = ZControl::Cell::kFillCell;
        panel.Relayout();
        EXPECT_EQ(Bounds(*child), (ZRect{0, 0, 299, 199})) << vertical;
    }
}

TEST(LayoutTest, AnUnknownSideIsRefused)
{
    ZControl panel(nullptr, ZString("panel"));
    try
    {
        panel.AddLayout<ZSideLayout>(4);
        // Reached only if the layout accepted the value. FAIL leaves the test by returning, so the
        // handler below does not see it.
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        // The whole text is compared, so rewording the message in the layout means changing it
        // here too.
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Invalid side-layout direction.");
    }
}
