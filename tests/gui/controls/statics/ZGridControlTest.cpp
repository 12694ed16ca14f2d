// The grid with draggable separators: the sizes its layout hands out, the separators' dragging within the
// neighbours' minimums, its cursor, its stored sizes and a "splitter" description.
#include "library/gui/controls/statics/ZGridControl.h"
#include "library/gui/controls/elements/ZStandardElements.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

namespace
{
using Records = std::vector<ZGridControl::SizeRecord>;

Records MakeRecords(std::initializer_list<std::pair<double, int32_t>> sizes)
{
    // The vector gets its full size before the pointers are taken, because each record's effective
    // points at the size inside the same vector. Growing it later, or copying it, would leave
    // these pointers aimed at the old elements; returning it by value keeps the buffer.
    Records records(sizes.size());
    size_t i = 0;
    for (const auto& [size, minimum] : sizes)
    {
        records[i].effective = &records[i].size;
        records[i].size = size;
        records[i].minimumPx = minimum;
        ++i;
    }
    return records;
}

// In the third case the sizes already add up to 100, so nothing is scaled: the first is 60 - 10 =
// 50 short and takes that from the second, leaving 90 - 50 = 40. In the fourth both are scaled to
// 50 and both are below 80, so neither has room to give.
TEST(GridSizesTest, TheSharesFillTheLengthAndRecordsBelowTheirMinimumTakeRoomFromTheOthers)
{
    const struct
    {
        const char* what;
        std::initializer_list<std::pair<double, int32_t>> records;
        int32_t length;
        std::vector<double> sizes;
    } cases[] = {
        {"proportions kept", {{100, 1}, {300, 1}}, 400, {100, 300}},
        {"scaled to the length", {{100, 1}, {300, 1}}, 200, {50, 150}},
        {"a minimum met from the other's room", {{10, 60}, {90, 1}}, 100, {60, 40}},
        {"not enough room: left scaled, never below 1", {{1, 80}, {1, 80}}, 100, {50, 50}},
        {"no length: nothing changes", {{3, 1}, {4, 1}}, 0, {3, 4}},
    };
    for (const auto& c : cases)
    {
        Records records = MakeRecords(c.records);
        ZGridControl::DistributeSizes(c.length, records);
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_DOUBLE_EQ(records[i].Get(), c.sizes[i]) << c.what << ", record " << i;
    }
}

// Holds a grid of two columns and one row that fills a 400 x 120 window from its origin, so a
// position in the window and one in the grid are the same numbers. That is why the tests can pass
// a separator's X both to GetCursorAt and to the mouse helpers.
class GridControlTest : public controltest::StyledControlFixture
{
protected:
    // Two columns in a styled window, the children asking for minimum widths.
    ZGridControl& BuildColumns(int32_t firstMinimum, int32_t secondMinimum, int32_t firstRatio = 100,
                               int32_t secondRatio = 100)
    {
        ZControl& window = MakeStyledWindow(400, 120);
        grid_ = new ZGridControl(&window, ZString("grid"), false);
        grid_->SetCellSizes(2, 1);
        for (int32_t i = 0; i < 2; ++i)
        {
            auto* child = new ZControl(grid_, ZString(i == 0 ? "left" : "right"));
            child->SetMinimumSize(i == 0 ? firstMinimum : secondMinimum, 10);
            child->GetCell().stretchX = i == 0 ? firstRatio : secondRatio;
            grid_->SetChildAt(i, 0, child);
        }
        grid_->SetBounds(0, 0, 400, 120);
        OpenStyled(window);
        // The sizes the tests read come from this layout, run once the bounds are set and the
        // styled window is open.
        grid_->Relayout();
        return *grid_;
    }
    // Needs BuildColumns first, as grid_ is null until then.
    ZControl& Child(int32_t i) const { return *grid_->GetChildAt(i, 0); }
    ZGridControl* grid_ = nullptr;
};

TEST_F(GridControlTest, ColumnsShareTheWidthByTheirChildrensLayoutRatios)
{
    ZGridControl& grid = BuildColumns(1, 1, 100, 300);
    const int32_t gap = grid.GetColumnGap();
    EXPECT_GT(gap, 2 * grid.GetCellGap()) << "the style's separator between the margins";
    // The separator's gap is taken off before the ratios 100 : 300 split the rest into a quarter
    // and three quarters. The integer divisions drop fractions, hence the tolerance of 1: a room
    // of 390 would give 97 and 292, one less than the whole.
    const int32_t room = 400 - gap;
    EXPECT_NEAR(Child(0).GetWidth(), room / 4, 1);
    EXPECT_NEAR(Child(1).GetWidth(), room * 3 / 4, 1);
    EXPECT_EQ(Child(1).GetX(), Child(0).GetWidth() + gap);
    EXPECT_EQ(Child(0).GetHeight(), 120);
    // The preferred size: the minimums and the separator.
    int32_t w = 0, h = 0;
    grid.GetPreferredSize(w, h);
    // A column's minimum is its child's plus 1, here 1 + 1 = 2 for each. The single row follows
    // the same rule, 10 + 1 = 11, and has no separator to add.
    EXPECT_EQ(w, 2 + 2 + gap);
    EXPECT_EQ(h, 11);
}

TEST_F(GridControlTest, ASeparatorDragsUntilTheFarNeighbourReachesItsMinimum)
{
    ZGridControl& grid = BuildColumns(50, 100);
    const int32_t separator = grid.GetColumnSeparatorX(0);
    EXPECT_EQ(grid.GetCursorAt(ZPoint{separator + 1, 60}), ZCursorKind::ResizeHorizontal);
    EXPECT_EQ(grid.GetCursorAt(ZPoint{separator - 20, 60}), ZCursorKind::None);
    // The press lands one pixel inside the separator and the drag keeps that offset, so moving to
    // separator + 61 shifts the separator by 60.
    Press(separator + 1, 60);
    EXPECT_EQ(grid.GetDraggedDivider().x, 0);
    MoveHeld(separator + 61, 60);
    EXPECT_EQ(Child(0).GetWidth(), separator + 60);
    // Far to the right: the right column keeps its minimum (its child's 100 plus 1).
    MoveHeld(395, 60);
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(1).Get(), 101);
    EXPECT_EQ(Child(1).GetWidth(), 101);
    // Far to the left: the left column keeps its own.
    MoveHeld(0, 60);
    // The left child's minimum of 50 plus 1.
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(0).Get(), 51);
    Tick();
    controls_test::SaveScreenshot(Screen(), "grid_separator_dragged");
    Release(0, 60);
    // The pair -1, -1 stands for no drag; during the drag x held the index of the column
    // separator.
    EXPECT_EQ(grid.GetDraggedDivider(), (ZPoint{-1, -1}));
    // Moving without the button changes nothing.
    Mouse(ZNativeEventKind::MouseMove, 300, 60);
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(0).Get(), 51);
}

TEST_F(GridControlTest, WhenBothMinimumsCannotBeMetTheColumnsStayScaledBelowThemAndADragChangesNothing)
{
    ZGridControl& grid = BuildColumns(250, 250);
    // Each column asks for 251, together 502, which is more than the 400 available even before the
    // gap is taken off. With equal ratios the scaled result is half the room for each.
    const double share = (400 - grid.GetColumnGap()) / 2.0;
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(0).Get(), share);
    const int32_t separator = grid.GetColumnSeparatorX(0);
    Press(separator + 1, 60);
    // The near column keeps its minimum, the far one gets the rest; the layout scales both back.
    MoveHeld(10, 60);
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(0).Get(), share);
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(1).Get(), share);
    Release(10, 60);
}

TEST_F(GridControlTest, AStoredStateRestoresTheSharesItHoldsAndLeavesTheOthers)
{
    ZGridControl& grid = BuildColumns(1, 1, 100, 300);
    ZXMLNode state(ZString("state"));
    EXPECT_TRUE(grid.StoreWindowState(state));
    EXPECT_NE(state.FindAttribute(ZXMLKey("row0")), nullptr);
    EXPECT_NE(state.FindAttribute(ZXMLKey("columns1")), nullptr);
    ZXMLNode partial(ZString("state"));
    // The shares are the reverse of the 100 and 300 the grid was built with, so a load that did
    // nothing would show up in the widths below.
    partial.SetAttribute(ZXMLKey("columns0"), ZVariant(300.0));
    partial.SetAttribute(ZXMLKey("columns1"), ZVariant(100.0));
    const double row = grid.GetRowSize(0).Get();
    grid.LoadWindowState(partial);
    EXPECT_DOUBLE_EQ(grid.GetRowSize(0).Get(), row) << "no row0: the row keeps its size";
    // The child widths follow the loaded shares only after a new layout.
    grid.Relayout();
    EXPECT_NEAR(Child(0).GetWidth(), (400 - grid.GetColumnGap()) * 3 / 4, 1) << "shares scaled to the room";
    // Damaged values leave the sizes.
    partial.SetAttribute(ZXMLKey("columns0"), ZVariant(ZString("nan")));
    partial.SetAttribute(ZXMLKey("columns1"), ZVariant(-5.0));
    // Read after the layout, these are the sizes scaled to the room, which add up to less than 400
    // because of the gap, and no longer the loaded 300 and 100.
    const double first = grid.GetColumnSize(0).Get(), second = grid.GetColumnSize(1).Get();
    grid.LoadWindowState(partial);
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(0).Get(), first);
    EXPECT_DOUBLE_EQ(grid.GetColumnSize(1).Get(), second);
}

TEST_F(GridControlTest, ASplitterWithoutColumnsAndRowsIsOneCellThatConsumesTheLeftButton)
{
    // Comes before LoadChildElements, which builds the controls from the element names "panel" and
    // "splitter".
    InstallStandardElements();
    ZControl& window = MakeStyledWindow(200, 100);
    ZXMLNode description(ZString("panel"));
    ZXMLNode& splitter = description.AppendChild(ZString("splitter"));
    splitter.AppendChild(ZString("panel"));
    splitter.AppendChild(ZString("panel"));
    ZXMLNode& two = description.AppendChild(ZString("splitter"));
    two.SetAttribute(ZXMLKey("columns"), ZVariant(int32_t(2)));
    two.SetAttribute(ZXMLKey("background"), ZVariant(int32_t(1)));
    // One panel for each of the two columns; its "layoutratiox" becomes the column's size, checked
    // as 300 below before any layout has run.
    for (int32_t ratio : {100, 300})
        two.AppendChild(ZString("panel")).SetAttribute(ZXMLKey("layoutratiox"), ZVariant(ratio));
    LoadChildElements(window, description, nullptr);
    auto* one = dynamic_cast<ZGridControl*>(window.GetChildren()[0]);
    auto* pair = dynamic_cast<ZGridControl*>(window.GetChildren()[1]);
    // A failed cast ends the test here, before the pointers are used. The two grids are expected
    // in the order of their elements in the description.
    ASSERT_NE(one, nullptr);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(one->GetColumnCount(), 1);
    EXPECT_EQ(one->GetRowCount(), 1);
    EXPECT_EQ(one->GetChildAt(0, 0), one->GetChildren()[0]);
    EXPECT_EQ(one->GetChildren().size(), 2u) << "the child beyond the cells stays a child";
    EXPECT_TRUE(one->IsPointerPassive()) << "nothing to drag: the parent takes the pointer";
    EXPECT_FALSE(pair->IsPointerPassive()) << "its separator takes the pointer";
    EXPECT_EQ(pair->GetControlType(), ZControlType::Control);
    EXPECT_DOUBLE_EQ(pair->GetColumnSize(1).Get(), 300);
    OpenStyled(window);
    one->SetBounds(0, 0, 200, 100);
    one->Relayout();
    EXPECT_EQ(one->GetCursorAt(ZPoint{100, 50}), ZCursorKind::None);
    // The events go straight to the control, so its being passive to the pointer plays no part.
    // Each one must be reported as handled although there is no separator to drag.
    for (const ZInputKind kind : {ZInputKind::MouseDown, ZInputKind::MouseMove, ZInputKind::MouseUp})
    {
        ZInputEvent event;
        event.kind = kind;
        event.x = 100;
        event.y = 50;
        event.button = kind == ZInputKind::MouseMove ? ZMouseButton::None : ZMouseButton::Left;
        // The move names no button of its own, so the left modifier is what marks it as made with
        // the button held.
        event.modifiers = kModifierLeft;
        EXPECT_TRUE(one->OnInputEvent(event));
    }
    // Consuming the press must not have started a drag.
    EXPECT_EQ(one->GetDraggedDivider(), (ZPoint{-1, -1}));
}
}  // namespace
