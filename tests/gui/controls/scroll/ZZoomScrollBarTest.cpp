// The scroll bar in a window painted by the built-in style (arrows, track pages, the thumb dragged past the
// ends, keys), its description attributes, stored state and reset; the zoom bar's mapping onto the inner bar,
// its zoom steps about the centre and a point, the external zoom, the lock and its buttons.
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/controls/scroll/ZScrollElements.h"
#include "library/gui/runtime/ZControlElementRegistry.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

namespace
{
// At full view the inner page is expected to be this value, and an outer position is expected as
// the same share of it, so a quarter of the way is kInnerMaximum / 4.
constexpr int32_t kInnerMaximum = ZZoomScrollBar::kInnerRange - 1;

// Gives its tests a bar inside an opened window, so that clicks go in by window coordinates and a
// paint can refit the thumb. A test calls OpenBar before it uses the bar.
class ScrollBarWindowTest : public controltest::StyledControlFixture
{
protected:
    // A vertical bar of 16 x 200 at (10, 10) over 0 .. 999 with a page of 100.
    ZScrollBar& OpenBar()
    {
        ZControl& window = MakeStyledWindow(60, 240);
        bar_ = new ZScrollBar(&window, ZString("bar"), false, 0, 999, 0, 100);
        bar_->SetBounds(10, 10, 16, 200);
        OpenStyled(window);
        arrow_ = style_->GetScrollBar(false).arrowSize.y;
        // Fits the thumb once by hand, so that it has a span before a test clicks. The fit needs
        // the bounds for the length of the track and the style for the arrow and the smallest
        // thumb, so it comes after both.
        bar_->UpdateThumb(arrow_, style_->GetScrollBar(false).minLocatorSize.y);
        return *bar_;
    }
    // Created with the window as its parent and not deleted by the fixture; null until OpenBar
    // runs.
    ZScrollBar* bar_ = nullptr;
    int32_t arrow_ = 0;
};

// Click, Press and MoveHeld take window coordinates, so the bar's origin of 10 is added to them,
// while HandleMouse and GetCursorAt take the bar's own.
TEST_F(ScrollBarWindowTest, ArrowsStepTheTrackPagesAndTheThumbStopsAtTheEnds)
{
    ZScrollBar& bar = OpenBar();
    // A sixteenth of the page: 100 / 16 = 6.25, cut to 6.
    EXPECT_EQ(bar.GetArrowStep(), 6);
    // Each paint fits the thumb to the position.
    Click(18, 10 + 195);  // the track after the thumb
    EXPECT_EQ(bar.GetPosition(), 100);
    // The paint in this tick moves the thumb off its old span, so that the next click is judged
    // against where it stands now.
    Tick();
    Click(18, 10 + 195);
    EXPECT_EQ(bar.GetPosition(), 200);
    Tick();
    // At position 200 of 1000 the thumb starts near pixel 40 of the 200, so pixel 2 lies on the
    // track before it and takes back one page.
    Click(18, 10 + 2);  // before it
    EXPECT_EQ(bar.GetPosition(), 100);
    Tick();
    // Arrow zones of 12 pixels (the built-in style draws none): a step back, a step forward.
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    // Pixel 5 is inside the first 12 and pixel 195 inside the last 12, which begin at 188, so the
    // presses give 100 - 6 = 94 and 94 + 6 = 100.
    press.y = 5;
    bar.HandleMouse(press, 12);
    EXPECT_EQ(bar.GetPosition(), 94);
    press.y = 195;
    bar.HandleMouse(press, 12);
    EXPECT_EQ(bar.GetPosition(), 100);

    // The thumb dragged far beyond the track's end stops at the last page, and before its start at the minimum.
    Tick();
    // The span is read after the tick because it decides where the press lands. Its middle is
    // taken, and the added 10 turns it into a window coordinate.
    const ZPoint thumb = bar.GetThumbSpan();
    const int32_t grab = 10 + (thumb.x + thumb.y) / 2;
    Press(18, grab);
    EXPECT_TRUE(bar.IsDraggingLocator());
    EXPECT_EQ(bar.GetCursorAt(ZPoint{8, grab - 10}), ZCursorKind::Move);
    // The range holds 1000 units, so the last position is 1000 - 100 = 900 however far past the
    // bar the pointer goes.
    MoveHeld(18, 400);
    EXPECT_EQ(bar.GetPosition(), 900);
    MoveHeld(18, -300);
    EXPECT_EQ(bar.GetPosition(), 0);
    Release(18, -300);
    EXPECT_FALSE(bar.IsDraggingLocator());
}

TEST_F(ScrollBarWindowTest, KeysMoveByArrowStepsAndPages)
{
    ZScrollBar& bar = OpenBar();
    // Each row starts from the position the row before it left, so their order matters: 0 + 6 = 6,
    // + 6 = 12, + 100 = 112, - 6 = 106, then End goes to 900, a page back to 800 and Home to 0,
    // where Left has no room to move.
    const struct
    {
        int32_t key, position;
    } cases[] = {{kVirtualKeyDown, 6},  {kVirtualKeyRight, 12},   {kVirtualKeyPageDown, 112}, {kVirtualKeyUp, 106},
                 {kVirtualKeyEnd, 900}, {kVirtualKeyPageUp, 800}, {kVirtualKeyHome, 0},       {kVirtualKeyLeft, 0}};
    for (const auto& c : cases)
    {
        ZInputEvent key;
        key.kind = ZInputKind::KeyDown;
        key.virtualKey = c.key;
        EXPECT_TRUE(bar.OnInputEvent(key));
        // The release counts as handled too but must not move the bar again, so the position is
        // checked after both events.
        key.kind = ZInputKind::KeyUp;
        EXPECT_TRUE(bar.OnInputEvent(key));
        EXPECT_EQ(bar.GetPosition(), c.position) << c.key;
    }
    ZInputEvent other;
    other.kind = ZInputKind::KeyDown;
    other.virtualKey = 'A';
    EXPECT_FALSE(bar.OnInputEvent(other));
}

TEST(ScrollBarTest, NothingToScrollDisablesTheBarAndHalfAPageLeavesHalfThePositions)
{
    ZScrollBar bar(nullptr, ZString("bar"), false, 0, 99, 0, 100);
    // A page as long as the range of 100 units leaves 0 as the one position, hence the disabled
    // bar. With a page of 50 the last position is 100 - 50 = 50, which holds back the requested
    // 80.
    bar.SetRange(0, 99, 0, 100, false);
    EXPECT_FALSE(bar.IsEnabled());
    bar.SetRange(0, 99, 80, 50, false);
    EXPECT_TRUE(bar.IsEnabled());
    EXPECT_EQ(bar.GetPosition(), 50);
    bar.SetPosition(-4, false);
    EXPECT_EQ(bar.GetPosition(), 0);
    bar.SetAutoHide(true);
    // The same full page that only disabled the bar above now hides it as well.
    bar.SetRange(0, 99, 0, 100, false);
    EXPECT_FALSE(bar.IsVisible());
}

TEST(ScrollBarTest, ADescriptionSetsOrientationAndRangeAsReadAndTheStateComesBackClamped)
{
    // The elements are registered before LoadChildElements, which has to build the child from the
    // name "scrollbar".
    RegisterScrollElements();
    ZControl parent(nullptr, ZString("parent"));
    ZXMLNode description(ZString("panel"));
    ZXMLNode& element = description.AppendChild(ZString("scrollbar"));
    // Not vertical means horizontal, and the cell then stretches along the bar's length only: 100
    // in x, 0 in y.
    element.SetAttribute(ZXMLKey("vertical"), ZVariant(false));
    element.SetAttribute(ZXMLKey("mmin"), ZVariant(5));
    element.SetAttribute(ZXMLKey("mmax"), ZVariant(50));
    element.SetAttribute(ZXMLKey("pagesize"), ZVariant(0));
    element.SetAttribute(ZXMLKey("position"), ZVariant(70));
    LoadChildElements(parent, description, nullptr);
    ASSERT_EQ(parent.GetChildren().size(), 1u);
    auto* bar = dynamic_cast<ZScrollBar*>(parent.GetChildren()[0]);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsHorizontal());
    EXPECT_EQ(bar->GetCell().stretchX, 100);
    EXPECT_EQ(bar->GetCell().stretchY, 0);
    // As read, without clamping: a page of 0 still steps by 1.
    EXPECT_EQ(bar->GetMinimum(), 5);
    EXPECT_EQ(bar->GetMaximum(), 50);
    EXPECT_EQ(bar->GetPageSize(), 0);
    EXPECT_EQ(bar->GetPosition(), 70);
    EXPECT_EQ(bar->GetArrowStep(), 1);

    ZXMLNode state(ZString("state"));
    bar->SetRange(0, 200, 30, 20, false);
    EXPECT_TRUE(bar->StoreWindowState(state));
    EXPECT_EQ(state.GetAttributeText(ZXMLKey("pos"), ZString()), ZString("30"));
    // Starts with a range in which 30 cannot exist. The stored position survives only if the load
    // takes the range and the page before it clamps the position.
    ZScrollBar other(nullptr, ZString("other"), false, 0, 10, 0, 10);
    other.LoadWindowState(state);
    EXPECT_EQ(other.GetMaximum(), 200);
    EXPECT_EQ(other.GetPageSize(), 20);
    EXPECT_EQ(other.GetPosition(), 30);
    EXPECT_TRUE(other.IsEnabled());
    // The page is cut to the 201 units of 0 .. 200, which leaves 201 - 201 = 0 as the one
    // position, so 500 becomes 0 and the bar is disabled.
    state.SetAttribute(ZXMLKey("pos"), ZVariant(500));
    state.SetAttribute(ZXMLKey("pagesize"), ZVariant(1000));
    other.LoadWindowState(state);
    EXPECT_EQ(other.GetPageSize(), 201);
    EXPECT_EQ(other.GetPosition(), 0);
    EXPECT_FALSE(other.IsEnabled());

    int32_t changes = 0;
    // Counts through a pointer to the test's own variable, which has to be set before Connect so
    // that the first event has somewhere to write.
    struct Counter : ZWatchList
    {
        int32_t* count;
        void On(ZEvent24::PayloadType*) { ++*count; }
    } counter;
    counter.count = &changes;
    other.GetChangeEvent().Connect(&counter, &Counter::On);
    // The reset leads to a page of 100, not back to the 10 given to the constructor, and fires a
    // single change.
    other.Reset(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(other.GetPageSize(), 100);
    EXPECT_FALSE(other.IsEnabled());
}

TEST(ZoomScrollBarTest, TheWholeRangeMapsOntoTheInnerBarAndOneZoomInShrinksThePageAboutItsCentre)
{
    ZControl parent(nullptr, ZString("parent"));
    auto* zoom = new ZZoomScrollBar(&parent, ZString("zoom"), true, 0, 1, ZZoomScrollBar::kAllButtons, 0.1);
    ZScrollBar& inner = *zoom->GetScrollBar();
    EXPECT_EQ(inner.GetName(), ZString("ScrollBar"));
    EXPECT_TRUE(inner.IsHorizontal());
    // The page stays one unit short of kInnerRange, which leaves the inner bar enabled even with
    // the whole range in view, while the buttons that would widen the view are off.
    EXPECT_EQ(inner.GetPageSize(), kInnerMaximum);
    EXPECT_EQ(inner.GetPosition(), 0);
    EXPECT_TRUE(inner.IsEnabled());
    EXPECT_FALSE(zoom->GetZoomOutButton()->IsEnabled());
    EXPECT_FALSE(zoom->GetZoomDefaultButton()->IsEnabled());
    EXPECT_TRUE(zoom->GetZoomInButton()->IsEnabled());
    EXPECT_EQ(zoom->GetZoomInButton()->GetName(), ZString("ZoomIn"));
    EXPECT_FALSE(zoom->GetZoomInButton()->IsTabStop());

    // One step multiplies the page by 0.8 and holds the centre: 0.5 - 0.8 / 2 = 0.1. The step out
    // divides by 0.8 and returns to 0.5 - 1.0 / 2 = 0. These fractions have no exact binary form,
    // hence the tolerance.
    zoom->ZoomIn(true, false);
    EXPECT_NEAR(zoom->GetPageSize(), 0.8, 1e-12);
    EXPECT_NEAR(zoom->GetPosition(), 0.1, 1e-12);
    EXPECT_TRUE(zoom->GetZoomOutButton()->IsEnabled());
    zoom->ZoomOut(true, false);
    EXPECT_NEAR(zoom->GetPageSize(), 1.0, 1e-12);
    EXPECT_NEAR(zoom->GetPosition(), 0.0, 1e-12);

    // About a point: the point keeps its place in the page.
    zoom->ZoomInAt(0.25, true, false);
    // The point sits a quarter into the page before and after: 0.25 - 0.25 * 0.8 = 0.05. The step
    // out gives 0.25 - 0.25 * 1.0 = 0.
    EXPECT_NEAR(zoom->GetPosition(), 0.05, 1e-12);
    EXPECT_NEAR(zoom->GetPageSize(), 0.8, 1e-12);
    zoom->ZoomOutAt(0.25, true, false);
    EXPECT_NEAR(zoom->GetPosition(), 0.0, 1e-12);
    EXPECT_NEAR(zoom->GetPageSize(), 1.0, 1e-12);
}

TEST(ZoomScrollBarTest, AnOffsetRangeMapsPositionsAndTheInnerThumbMovesTheView)
{
    ZControl parent(nullptr, ZString("parent"));
    auto* zoom = new ZZoomScrollBar(&parent, ZString("zoom"), false, 10, 20, 0, 0.1);
    // Only the distance from the minimum is mapped, so the inner bar starts at 0 though the outer
    // one starts at 10.
    EXPECT_EQ(zoom->GetScrollBar()->GetPosition(), 0);
    zoom->SetRange(10, 20, 15, 5, false);
    // (15 - 10) / (20 - 10) is half the range, so the inner bar stands at half its maximum, in
    // whole units.
    EXPECT_EQ(zoom->GetScrollBar()->GetPosition(), 536870911);
    // The mapping also runs the other way: a move of the inner bar is carried to the outer
    // position, with the minimum of 10 added again.
    zoom->GetScrollBar()->SetPosition(0, true);
    EXPECT_DOUBLE_EQ(zoom->GetPosition(), 10.0);
    // Three arrow steps forward, each of page / 16 inner units.
    zoom->ScrollBySteps(-3, true);
    // Negative steps go forward, as negative wheel turns do. With the outer page of 5 a step is 5
    // / 16 = 0.3125, so three reach 10.9375; the tolerance covers the cut to whole inner units.
    EXPECT_EQ(zoom->GetScrollBar()->GetPosition(), 3 * zoom->GetScrollBar()->GetArrowStep());
    EXPECT_NEAR(zoom->GetPosition(), 10 + 3 * 5.0 / 16, 1e-6);

    // A smallest page larger than the range wins, and leaves the inner bar nothing to scroll.
    zoom->SetRange(0, 1, 0, 0.5, false);
    ZZoomScrollBar wide(nullptr, ZString("wide"), true, 0, 1, 0, 2.0);
    EXPECT_DOUBLE_EQ(wide.GetPageSize(), 2.0);
    EXPECT_FALSE(wide.GetScrollBar()->IsEnabled());
}

TEST(ZoomScrollBarTest, TheLockDisablesTheButtonsAndStopsAllButForcedSteps)
{
    ZZoomScrollBar zoom(nullptr, ZString("zoom"), true, 0, 1, ZZoomScrollBar::kAllButtons, 0.1);
    zoom.ZoomIn(false, false);
    // The lock is read from the caller's byte, which must live as long as it is linked. It is
    // declared after the bar and so dies first, but the LinkLock with null below has dropped it by
    // then.
    uint8_t locked = 1;
    zoom.LinkLock(&locked, false);
    EXPECT_TRUE(zoom.IsLocked());
    EXPECT_TRUE(zoom.GetLockButton()->IsOn());
    EXPECT_FALSE(zoom.GetZoomInButton()->IsEnabled());
    EXPECT_FALSE(zoom.GetZoomOutButton()->IsEnabled());
    EXPECT_FALSE(zoom.GetZoomDefaultButton()->IsEnabled());
    // Neither unforced call gets past the lock, so the page stays 0.8. The forced step after them
    // does: 0.8 * 0.8 = 0.64.
    zoom.ZoomIn(false, false);
    zoom.ZoomDefault(false);
    EXPECT_NEAR(zoom.GetPageSize(), 0.8, 1e-12);
    zoom.ZoomIn(false, true);
    EXPECT_NEAR(zoom.GetPageSize(), 0.64, 1e-12);
    zoom.LinkLock(nullptr, false);  // back to its own byte, unlocked
    EXPECT_FALSE(zoom.IsLocked());
    // Unlocking enables this button only because the page of 0.64 is still short of the full
    // range; at full view it would stay off.
    EXPECT_TRUE(zoom.GetZoomDefaultButton()->IsEnabled());
}

TEST(ZoomScrollBarTest, ExternalZoomAsksTheListenersAndKeepsTheCentreOfTheirPage)
{
    ZZoomScrollBar zoom(nullptr, ZString("zoom"), true, 0, 10, 0, 0.1);
    // The view runs from 2 to 6 about the centre 4, so the listener's page of 2 has to start at 4
    // - 2 / 2 = 3.
    zoom.SetRange(0, 10, 2, 4, false);
    zoom.SetExternalZoom(true);
    // Answers a request by writing the page itself. With external zoom the bar changes no page of
    // its own accord and only places the one it is given.
    struct Listener : ZWatchList
    {
        ZZoomScrollBar* zoom = nullptr;
        int32_t calls = 0;
        void On(ZEvent24::PayloadType* payload)
        {
            ++calls;
            EXPECT_EQ(payload->sender, zoom);
            zoom->GetPageSizeValue().Set(2);
        }
    } listener;
    listener.zoom = &zoom;
    zoom.GetZoomInRequested().Connect(&listener, &Listener::On);
    zoom.ZoomIn(false, false);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_DOUBLE_EQ(zoom.GetPageSize(), 2.0);
    EXPECT_DOUBLE_EQ(zoom.GetPosition(), 3.0);  // the centre stays at 4
    zoom.ZoomInAt(9, false, false);  // only asks
    EXPECT_EQ(listener.calls, 2);
    EXPECT_DOUBLE_EQ(zoom.GetPosition(), 3.0);
}

TEST(ZoomScrollBarTest, TheElementBuildsTheBarAndItsButtonsAndTheStateAndHelpAreWritten)
{
    RegisterScrollElements();
    ZControl parent(nullptr, ZString("parent"));
    ZXMLNode description(ZString("panel"));
    ZXMLNode& element = description.AppendChild(ZString("zoomer"));
    element.SetAttribute(ZXMLKey("vertical"), ZVariant(false));
    element.SetAttribute(ZXMLKey("mmax"), ZVariant(4.0));
    element.SetAttribute(ZXMLKey("pagesize"), ZVariant(2.0));
    element.SetAttribute(ZXMLKey("position"), ZVariant(1.0));
    LoadChildElements(parent, description, nullptr);
    ASSERT_EQ(parent.GetChildren().size(), 1u);
    auto* zoom = dynamic_cast<ZZoomScrollBar*>(parent.GetChildren()[0]);
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(zoom->GetScrollBar(), nullptr);
    EXPECT_TRUE(zoom->GetScrollBar()->IsHorizontal());
    // No attribute asked for buttons, yet the element makes the lock button.
    EXPECT_NE(zoom->GetLockButton(), nullptr);
    EXPECT_DOUBLE_EQ(zoom->GetPageSize(), 2.0);
    EXPECT_EQ(zoom->GetScrollBar()->GetPosition(), kInnerMaximum / 4);

    ZXMLNode state(ZString("state"));
    zoom->StoreWindowState(state);
    // Its own range ends at 1, so the stored page of 2 fits only once the stored maximum of 4 is
    // in place.
    ZZoomScrollBar other(nullptr, ZString("other"), true, 0, 1, 0, 0.1);
    other.LoadWindowState(state);
    EXPECT_DOUBLE_EQ(other.GetMaximum(), 4.0);
    EXPECT_DOUBLE_EQ(other.GetPosition(), 1.0);
    EXPECT_DOUBLE_EQ(other.GetPageSize(), 2.0);

    ZXMLNode help(ZString("help"));
    zoom->StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()), ZString("Zoomer"));
    EXPECT_EQ(help.GetChildCount(), 4);
}

// Adds nothing to the fixture; it gives the button test a suite name of its own.
class ZoomButtonsTest : public controltest::StyledControlFixture
{
};

TEST_F(ZoomButtonsTest, ThePlusMinusAndDefaultButtonsZoomAndTheLockButtonLocks)
{
    ZControl& window = MakeStyledWindow(300, 40);
    auto* zoom = new ZZoomScrollBar(&window, ZString("zoom"), true, 0, 1, ZZoomScrollBar::kAllButtons, 0.1);
    for (ZButton* button :
         {zoom->GetZoomInButton(), zoom->GetZoomOutButton(), zoom->GetZoomDefaultButton(), zoom->GetLockButton()})
        button->SetMinimumSize(16, 16);  // the size their icons will give them
    zoom->SetBounds(10, 10, 280, 16);
    OpenStyled(window);
    // Aims at the middle of the button in window coordinates. The width is asserted first because
    // a button without a size could not be hit; a failure there leaves only the lambda, not the
    // test.
    const auto click = [this](ZButton& button)
    {
        const ZPoint o = button.GetOriginInWindow();
        ASSERT_GT(button.GetWidth(), 0);
        Click(o.x + button.GetWidth() / 2, o.y + button.GetHeight() / 2);
        Tick();
    };
    EXPECT_LT(zoom->GetScrollBar()->GetWidth() + 4 * 16, 281);
    click(*zoom->GetZoomInButton());
    EXPECT_NEAR(zoom->GetPageSize(), 0.8, 1e-12);
    click(*zoom->GetZoomInButton());
    // One step in and one out cancel: 0.8 * 0.8 = 0.64, then 0.64 / 0.8 = 0.8.
    click(*zoom->GetZoomOutButton());
    EXPECT_NEAR(zoom->GetPageSize(), 0.8, 1e-12);
    click(*zoom->GetLockButton());
    EXPECT_TRUE(zoom->IsLocked());
    EXPECT_FALSE(zoom->GetZoomDefaultButton()->IsEnabled());
    // The lock button has to keep taking clicks while the other three are disabled, or the lock
    // could not be opened with the mouse.
    click(*zoom->GetLockButton());
    EXPECT_FALSE(zoom->IsLocked());
    click(*zoom->GetZoomDefaultButton());
    EXPECT_DOUBLE_EQ(zoom->GetPageSize(), 1.0);
}
}  // namespace
