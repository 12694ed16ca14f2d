// What every control answers unless its class says otherwise: no preferred size, no plastic size, drops passed
// up to the parent, a mouse resize taken as asked within the window's limits, the resizing border; and the wait
// cursor the windows manager forces over every window.
#include "library/core/ZException.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

using namespace gui_test;

namespace control_defaults_test
{
// A container that takes every drop over itself and its children.
class DropTarget : public ZTestBox
{
public:
    using ZTestBox::ZTestBox;
    bool OnDragOver(ZControl*, const ZString&, ZPoint) override { return true; }
    bool AcceptDrop(ZControl*, const ZString& text, ZPoint point) override
    {
        dropped = text;
        at = point;
        return true;
    }
    ZString dropped;
    ZPoint at{-1, -1};
};

// Keeps itself square while resized.
class SquareWindow : public ZControl
{
public:
    using ZControl::ZControl;
    ZPoint ConstrainWindowSize(ZPoint size) override { return ZPoint{size.y, size.y}; }
};

TEST(ControlDefaultsTest, APlainControlAsksForNoSizeAndRefusesToBePlastic)
{
    ZControl control(nullptr, ZString("plain"));
    int32_t width = 7, height = 9;
    control.GetPreferredSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    try
    {
        control.GetPlasticSize(true, 100);
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "Service \"compute plastic control size\" is not implemented.");
    }
    EXPECT_EQ(control.ConstrainWindowSize(ZPoint{123, 45}), (ZPoint{123, 45}));
    EXPECT_EQ(control.GetResizingBorderSize(), 24);
    // The drop defaults climb to the top and end there refused.
    ZControl child(&control, ZString("child"));
    EXPECT_FALSE(child.OnDragOver(nullptr, ZString("text"), ZPoint{1, 1}));
    EXPECT_FALSE(child.AcceptDrop(nullptr, ZString("text"), ZPoint{1, 1}));
}

TEST(ControlDefaultsTest, AWindowWithoutResizingBorderCannotBeResizedFromItsEdges)
{
    ZControl window(nullptr, ZString("window"));
    window.SetWindowControl(true);
    window.SetResizable(true, true);
    window.SetBounds(0, 0, 200, 100);
    EXPECT_EQ(window.HitTestResizeBorder(199, 99), ZResizeBorders::Right | ZResizeBorders::Bottom);
    EXPECT_EQ(window.HitTestResizeBorder(199, 50), ZResizeBorders::Right);
    window.SetResizeBorderWidth(0);  // as popup menus have it
    EXPECT_EQ(window.GetResizingBorderSize(), 0);
    EXPECT_EQ(window.HitTestResizeBorder(199, 99), ZResizeBorders::None);
    EXPECT_EQ(window.HitTestResizeBorder(0, 50), ZResizeBorders::None);
}

TEST(ControlDefaultsTest, AMouseResizeEndsAtTheAskedSizeUnlessTheWindowConstrainsIt)
{
    ZControl window(nullptr, ZString("window"));
    window.SetWindowControl(true);
    window.SetResizable(true, true);
    window.SetMinimumSize(50, 40);
    window.SetMaximumSize(400, 300);
    window.SetBounds(100, 100, 200, 100);
    window.BeginWindowMove(ZPoint{199, 99}, ZResizeBorders::Right | ZResizeBorders::Bottom);
    window.MoveBy(ZPoint{250, 150});
    EXPECT_EQ(window.GetDraggedRect(), (ZRect{100, 100, 350, 250}));
    window.MoveBy(ZPoint{900, 10});  // clamped to the window's limits
    EXPECT_EQ(window.GetDraggedRect(), (ZRect{100, 100, 499, 139}));

    // From the left, a constrained size keeps the right edge in place.
    SquareWindow square(nullptr, ZString("square"));
    square.SetWindowControl(true);
    square.SetResizable(true, true);
    square.SetMaximumSize(400, 300);
    square.SetBounds(100, 100, 200, 100);
    square.BeginWindowMove(ZPoint{0, 99}, ZResizeBorders::Left | ZResizeBorders::Bottom);
    square.MoveBy(ZPoint{-50, 150});
    EXPECT_EQ(square.GetDraggedRect(), (ZRect{149, 100, 299, 250}));
}

class WaitCursorTest : public ZGuiFixture
{
protected:
    void SetUp() override
    {
        ZGuiFixture::SetUp();
        window_ = &MakeWindow(200, 100);
        window_->SetResizable(true, true);
        text_ = new ZCursorBox(window_, "text", ZCursorKind::Text);
        text_->SetBounds(40, 20, 60, 60);
        id_ = Open(*window_);
        // The system gives the window the focus: it is the foreground window.
        system_->InjectFocus(id_, true);
        system_->ProcessPendingMessages();
    }
    ZCursorKind ShownAt(int32_t x, int32_t y)
    {
        system_->InjectMouse(id_, ZNativeEventKind::MouseMove, x, y);
        system_->ProcessPendingMessages();
        return system_->GetShownCursor();
    }
    ZControl* window_ = nullptr;
    ZCursorBox* text_ = nullptr;
    uint64_t id_ = 0;
};

TEST_F(WaitCursorTest, TheWaitCursorCoversEveryControlAndTheForegroundWindowShowsItAtOnce)
{
    EXPECT_EQ(ShownAt(50, 30), ZCursorKind::Text);
    EXPECT_EQ(root_->GetForcedCursor(), ZCursorKind::None);
    root_->BeginWaitCursor();
    EXPECT_EQ(root_->GetForcedCursor(), ZCursorKind::Wait);
    // Shown without a mouse move: the window is the foreground one.
    EXPECT_EQ(system_->GetShownCursor(), ZCursorKind::Wait);
    EXPECT_EQ(ShownAt(60, 40), ZCursorKind::Wait);
    EXPECT_EQ(ShownAt(199, 99), ZCursorKind::Wait);  // over the resizing corner too
    root_->EndWaitCursor();
    EXPECT_EQ(root_->GetForcedCursor(), ZCursorKind::None);
    EXPECT_EQ(ShownAt(60, 40), ZCursorKind::Text);
}

TEST_F(WaitCursorTest, WithoutAForegroundWindowOnlyTheNextMoveShowsTheWaitCursor)
{
    EXPECT_EQ(ShownAt(50, 30), ZCursorKind::Text);
    system_->InjectFocus(id_, false);
    system_->ProcessPendingMessages();
    const int32_t sets = system_->GetCursorSetCount();
    root_->BeginWaitCursor();
    EXPECT_EQ(system_->GetCursorSetCount(), sets);
    EXPECT_EQ(ShownAt(51, 30), ZCursorKind::Wait);
    root_->EndWaitCursor();
}

TEST_F(WaitCursorTest, ADragShowsWhetherTheDropIsTakenEvenUnderTheWaitCursor)
{
    auto* target = new DropTarget(window_, "target", ZColor(0xFF204060u));
    target->SetBounds(120, 0, 80, 100);
    auto* inside = new ZTestBox(target, "inside", ZColor(0xFF406080u));
    inside->SetBounds(10, 10, 20, 20);
    window_->Relayout();
    root_->BeginWaitCursor();
    text_->StartDragDrop(ZString("payload"));
    EXPECT_EQ(ShownAt(50, 30), ZCursorKind::Hand);  // refused: nothing above the text box takes it
    EXPECT_EQ(ShownAt(135, 15), ZCursorKind::Pin);  // over a child of the container that takes it
    system_->InjectMouse(id_, ZNativeEventKind::ButtonUp, 135, 15, ZMouseButton::Left);
    system_->ProcessPendingMessages();
    EXPECT_EQ(target->dropped, ZString("payload"));
    EXPECT_EQ(target->at, (ZPoint{15, 15}));
    // The drag is over: the wait cursor again.
    EXPECT_EQ(ShownAt(50, 30), ZCursorKind::Wait);
    root_->EndWaitCursor();
}
}  // namespace control_defaults_test
