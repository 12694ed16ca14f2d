#include "library/gui/runtime/layouts/ZLayout.h"
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"

#include <gtest/gtest.h>

namespace
{
ZControl* Child(ZControl& parent, int32_t minW, int32_t minH, int32_t stretchX = 100, int32_t stretchY = 100)
{
    auto* child = new ZControl(&parent, ZString("child"));
    child->SetMinimumSize(minW, minH);
    child->GetCell().stretchX = stretchX;
    child->GetCell().stretchY = stretchY;
    return child;
}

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
    ZControl* fixed = Child(panel, 10, 50, 100, 0);
    for (ZControl* c : {a, b, fixed})
        line.Add(*c);
    panel.Relayout();
    // F = 50 + 3 x 4, free = 300 - 58 = 242.
    EXPECT_EQ(Bounds(*a), (ZRect{0, 0, 39, 120}));
    EXPECT_EQ(Bounds(*b), (ZRect{0, 125, 39, 245}));
    EXPECT_EQ(Bounds(*fixed), (ZRect{0, 250, 39, 299}));
}

TEST(LayoutTest, TheLastStretchingChildGetsWhatRemains)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 20);
    auto& line = panel.AddLayout<ZLineLayout>(false);
    ZControl* a = Child(panel, 0, 0, 1);
    ZControl* b = Child(panel, 0, 0, 2);
    line.Add(*a);
    line.Add(*b);
    panel.Relayout();
    EXPECT_EQ(a->GetWidth(), 33);
    EXPECT_EQ(b->GetWidth(), 67);
    EXPECT_EQ(b->GetX(), 33);
}

TEST(LayoutTest, AnOccupiedBorderShrinksTheRectangleForTheNextLayout)
{
    ZControl panel(nullptr, ZString("panel"));
    panel.SetBounds(0, 0, 100, 100);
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
    EXPECT_EQ(panel.GetRequiredWidth(), 50);
    EXPECT_EQ(panel.GetRequiredHeight(), 40);
    panel.SetBounds(0, 0, 80, 60);
    panel.Relayout();
    EXPECT_EQ(Bounds(*pages[1]), (ZRect{0, 0, 79, 59}));
    // Without visible pages the rectangle passes on: a later layout gets it whole.
    overlay.ShowOnly(nullptr);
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
    ZControl* header = Child(panel, 60, 20, 100, 0);
    ZControl* side = Child(panel, 30, 10, 0, 100);
    top.Add(*header);
    left.Add(*side);
    // Minimum: the top strip keeps its gap only when something follows; the left strip's own gap is dropped.
    panel.Relayout();
    EXPECT_EQ(panel.GetRequiredHeight(), 20 + 4 + 10);
    EXPECT_EQ(panel.GetRequiredWidth(), 60);
    panel.SetBounds(0, 0, 200, 100);
    panel.Relayout();
    EXPECT_EQ(Bounds(*header), (ZRect{0, 0, 199, 19}));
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
    panel.Relayout();
    // A line keeps its spacing beside it. Stretching children share alike, so each needs the largest one's
    // length: the column is 15 + 3 + 15 high, the row 43 + 2 + 43 wide.
    EXPECT_EQ(group->GetRequiredWidth(), 3 + 40);
    EXPECT_EQ(group->GetRequiredHeight(), 15 + 3 + 15);
    EXPECT_EQ(panel.GetRequiredWidth(), 43 + 2 + 43);
    EXPECT_EQ(panel.GetRequiredHeight(), 2 + 50);
    // A fixed-size child keeps the size it was placed at (the larger of minimum and current).
    other->GetCell().stretchX = 0;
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

TEST(LayoutTest, GridCellsSpansAndTheFreeRoomInTheLastColumnAndRow)
{
    ZControl panel(nullptr, ZString("panel"));
    auto& grid = panel.AddLayout<ZGridLayout>(3);
    grid.SetLayoutSpace(2);
    const struct
    {
        int32_t column, row, columnSpan, rowSpan, minW, minH;
    } cells[] = {{0, 0, 1, 1, 20, 10}, {1, 0, 1, 1, 30, 10}, {2, 0, 1, 2, 10, 30}, {0, 1, 2, 1, 70, 12}};
    std::vector<ZControl*> children;
    for (const auto& c : cells)
    {
        ZControl* child = Child(panel, c.minW, c.minH);
        child->GetCell().column = c.column;
        child->GetCell().row = c.row;
        child->GetCell().columnSpan = c.columnSpan;
        child->GetCell().rowSpan = c.rowSpan;
        grid.Add(*child);
        children.push_back(child);
    }
    panel.Relayout();
    // Columns 20, 48 (30 widened by the span of 70 = 20 + 2 + 48), 10; rows 10, 18 (the span of 30 = 10 + 2 + 18).
    EXPECT_EQ(panel.GetRequiredWidth(), 20 + 2 + 48 + 2 + 10);
    EXPECT_EQ(panel.GetRequiredHeight(), 10 + 2 + 18);
    EXPECT_EQ(Bounds(*children[1]), (ZRect{22, 0, 69, 9}));
    EXPECT_EQ(Bounds(*children[2]), (ZRect{72, 0, 81, 29}));
    EXPECT_EQ(Bounds(*children[3]), (ZRect{0, 12, 69, 29}));
    panel.SetBounds(0, 0, 100, 40);
    panel.Relayout();
    EXPECT_EQ(Bounds(*children[2]), (ZRect{72, 0, 99, 39}));
}

TEST(LayoutTest, AnUnknownSideIsRefused)
{
    ZControl panel(nullptr, ZString("panel"));
    try
    {
        panel.AddLayout<ZSideLayout>(4);
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Invalid side-layout direction.");
    }
}
