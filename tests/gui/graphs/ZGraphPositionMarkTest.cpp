// The position mark alone in an editing graph: a press anywhere in the plot takes the line there (or, without
// JumpToPress, only a press on the line or its name), a drag moves it within its range and tells every step, and the
// graph's Alt presses stay the graph's.
#include "library/gui/graphs/ZGraphPositionMark.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/graphs/ZGraphPictures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class GraphPositionMarkTest : public graphstest::PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        ZControl& window = StyledWindow(360, 220);
        window.AddLayout<ZOverlayLayout>(true);
        graph_ = new ZGraphEditorControl(&window, controls_test::Text("graph"));
        window.GetLayouts().back()->Add(*graph_);
        mark_.Value = &value_;
        mark_.Minimum = 2.0;
        mark_.Maximum = 4.0;
        graph_->AddItem(mark_, false);
        OpenStyled(window);
        graph_->Layout();
        mark_.GetChangeEvent().Connect(&listener_, &Listener::OnChange);
    }
    void TearDown() override
    {
        mark_.GetChangeEvent().Disconnect(&listener_);
        graph_->RemoveItem(mark_);
        PictureFixture::TearDown();
    }
    // The graph's column of a value in the mark's range.
    int32_t Column(double value) const
    {
        return int32_t(std::lround(graph_->NormalToPixelX((value - mark_.Minimum) / (mark_.Maximum - mark_.Minimum))));
    }
    bool Mouse(ZInputKind kind, int32_t x, ZMouseButton button, uint32_t modifiers = 0)
    {
        const ZRect plot = graph_->GetPlotRect();
        return graph_->OnInputEvent(ZInputEvent{kind, x, (plot.top + plot.bottom) / 2, button, modifiers});
    }

    struct Listener : ZWatchList
    {
        int32_t changes = 0;
        void OnChange(ZEvent24::PayloadType*) { ++changes; }
    } listener_;
    double value_ = 3.0;
    ZGraphPositionMark mark_;
    ZGraphEditorControl* graph_ = nullptr;
};

TEST_F(GraphPositionMarkTest, APressInThePlotTakesTheLineThereAndADragMovesItWithinTheRange)
{
    ASSERT_TRUE(Mouse(ZInputKind::MouseDown, Column(2.5), ZMouseButton::Left));
    EXPECT_NEAR(value_, 2.5, 0.02);
    EXPECT_TRUE(mark_.IsDragging());
    ASSERT_TRUE(Mouse(ZInputKind::MouseMove, Column(3.5), ZMouseButton::None, kModifierLeft));
    EXPECT_NEAR(value_, 3.5, 0.02);
    Mouse(ZInputKind::MouseUp, Column(3.5), ZMouseButton::Left);
    EXPECT_FALSE(mark_.IsDragging());
    EXPECT_EQ(listener_.changes, 2);
    // Past the plot's edges the value stays at the range's ends.
    Mouse(ZInputKind::MouseDown, Column(3.5), ZMouseButton::Left);
    Mouse(ZInputKind::MouseMove, graph_->GetPlotRect().right + 60, ZMouseButton::None, kModifierLeft);
    EXPECT_DOUBLE_EQ(value_, 4.0);
    Mouse(ZInputKind::MouseMove, graph_->GetPlotRect().left - 60, ZMouseButton::None, kModifierLeft);
    EXPECT_DOUBLE_EQ(value_, 2.0);
    Mouse(ZInputKind::MouseUp, 0, ZMouseButton::Left);
    // Alt belongs to the graph's zoom rectangle.
    value_ = 3.0;
    EXPECT_FALSE(mark_.OnMouseEvent(
        *graph_, ZInputEvent{ZInputKind::MouseDown, Column(2.5), 40, ZMouseButton::Left, kModifierAlt}));
    EXPECT_DOUBLE_EQ(value_, 3.0);
}

TEST_F(GraphPositionMarkTest, WithoutJumpToPressOnlyTheLineIsGrabbedAndKeepsItsDistanceToThePointer)
{
    mark_.JumpToPress = false;
    EXPECT_FALSE(Mouse(ZInputKind::MouseDown, Column(2.5), ZMouseButton::Left)) << "away from the line";
    EXPECT_DOUBLE_EQ(value_, 3.0);
    // Grabbed 3 pixels right of the line, it moves by what the pointer moves.
    const int32_t grab = Column(3.0) + 3;
    ASSERT_TRUE(Mouse(ZInputKind::MouseDown, grab, ZMouseButton::Left));
    EXPECT_DOUBLE_EQ(value_, 3.0) << "a grab moves nothing";
    Mouse(ZInputKind::MouseMove, Column(3.5) + 3, ZMouseButton::None, kModifierLeft);
    Mouse(ZInputKind::MouseUp, Column(3.5) + 3, ZMouseButton::Left);
    EXPECT_NEAR(value_, 3.5, 0.02);
    EXPECT_EQ(listener_.changes, 1);
}
}  // namespace
