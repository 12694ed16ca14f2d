// The list's scroll bar: clamping, making a span visible, arrow steps, the wheel and the thumb.
#include "library/gui/controls/scroll/ZScrollBar.h"

#include <gtest/gtest.h>

TEST(ScrollBarTest, EnsureVisibleMovesAsLittleAsItCan)
{
    const struct
    {
        int32_t position, first, end, expected;
    } cases[] = {
        {10, 5, 8, 5},  // above the page: to its start
        {0, 5, 8, 0},  // inside: nothing
        {0, 30, 35, 25},  // below: the span ends the page
        {0, 30, 50, 30},  // longer than the page: its start
    };
    for (const auto& c : cases)
    {
        ZScrollBar bar(nullptr, ZString("bar"), false, 0, 100, c.position, 10);
        bar.EnsureVisible(c.first, c.end, false);
        EXPECT_EQ(bar.GetPosition(), c.expected) << c.first << " " << c.end;
    }
}

TEST(ScrollBarTest, ArrowStepsAndTheWheelFollowThePage)
{
    const struct
    {
        int32_t page, step;
    } steps[] = {{10, 1}, {64, 4}, {1, 1}};
    for (const auto& s : steps)
        EXPECT_EQ(ZScrollBar(nullptr, ZString("bar"), false, 0, 1000, 0, s.page).GetArrowStep(), s.step);

    ZScrollBar bar(nullptr, ZString("bar"), false, 0, 1000, 100, 64);
    bar.Wheel(60);  // less than a notch counts one
    EXPECT_EQ(bar.GetPosition(), 96);
    bar.Wheel(180);  // 1.5 notches of 4
    EXPECT_EQ(bar.GetPosition(), 90);
    bar.Wheel(-120);
    EXPECT_EQ(bar.GetPosition(), 94);
}

TEST(ScrollBarTest, RangesClampThePageAndThePositionAndDisableABarWithNothingToScroll)
{
    ZScrollBar bar(nullptr, ZString("bar"), false, 0, 100, 0, 10);
    bar.SetRange(0, 99, 500, 20, false);
    EXPECT_EQ(bar.GetPosition(), 80);
    EXPECT_TRUE(bar.IsEnabled());
    bar.SetRange(0, 9, 5, 50, false);  // the page is the whole range
    EXPECT_EQ(bar.GetPageSize(), 10);
    EXPECT_EQ(bar.GetPosition(), 0);
    EXPECT_FALSE(bar.IsEnabled());
    bar.SetRange(0, -1, 3, 10, false);  // an empty range
    EXPECT_EQ(bar.GetPosition(), 0);
    EXPECT_FALSE(bar.ScrollToEnd(false));
}

TEST(ScrollBarTest, TheThumbSpansThePageAndKeepsItsSmallestLength)
{
    ZScrollBar bar(nullptr, ZString("bar"), false, 0, 99, 0, 10);
    bar.SetBounds(0, 0, 10, 100);
    // A track of 99 pixels for 100 units: a page of 10 covers pixels 0 to 9.9.
    EXPECT_EQ(bar.UpdateThumb(0, 0).x, 0);
    EXPECT_EQ(bar.UpdateThumb(0, 0).y, 10);
    bar.SetPosition(90, false);
    EXPECT_EQ(bar.UpdateThumb(0, 20).x, 80);  // widened about its centre, pushed back from the end
    EXPECT_EQ(bar.UpdateThumb(0, 20).y, 99);
    // A drag of the thumb by 25 pixels moves the position by 25 units.
    bar.SetPosition(0, false);
    bar.UpdateThumb(0, 0);
    ZInputEvent press;
    press.kind = ZInputKind::MouseDown;
    press.button = ZMouseButton::Left;
    press.y = 5;
    bar.HandleMouse(press, 0);
    ZInputEvent move = press;
    move.kind = ZInputKind::MouseMove;
    move.y = 30;
    bar.HandleMouse(move, 0);
    EXPECT_EQ(bar.GetPosition(), 25);
    ZInputEvent release = move;
    release.kind = ZInputKind::MouseUp;
    bar.HandleMouse(release, 0);
    EXPECT_FALSE(bar.IsDraggingLocator());
}
