// The piano's key geometry by its octave table (fitted and scrolling), marking one key or a set, the wheel's
// scroll and zoom, border buttons, octave labels and key colours, each in a window painted by the built-in style.
#include "library/gui/controls/piano/ZPianoControl.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/scroll/ZZoomScrollBar.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
// Drives a real piano control in a styled window and checks the key rectangles, scroll and zoom
// state, events and painted pixels that result. Each test opens its piano through OpenPiano, then
// acts through clicks, wheel turns or setters. A Tick follows before event counts are read, and a
// Repaint before pixels or changed rectangles are. KeyPoint turns the piano's own rectangles into
// window coordinates, so clicks and pixel samples follow the current layout rather than fixed
// positions. Expected numbers rest on an octave of 112 units, scaled by the style, the zoom or the
// stretch of a fixed keyboard.
class PianoTest : public controltest::StyledControlFixture
{
protected:
    // A piano of the type filling a window of the size, laid out and painted.
    ZPianoControl& OpenPiano(int32_t type, int32_t widthPx, int32_t heightPx = 80, int32_t keys = 128)
    {
        ZControl& window = MakeStyledWindow(widthPx, heightPx);
        auto* piano = new ZPianoControl(&window, ZString("piano"), type);
        // The key count and the bounds go in before the window opens, so the first layout and
        // paint already use them.
        piano->SetKeyCount(keys);
        // Placed, not laid out: a scrolling piano asks for all its keys' width.
        piano->SetBounds(0, 0, widthPx, heightPx);
        OpenStyled(window);
        return *piano;
    }
    void ClickButton(ZButton& button)
    {
        // Calls the button directly instead of sending a mouse click through the window; the Tick
        // then lets the piano react before the caller reads its scroll or zoom.
        button.Click(button.GetOriginInWindow());
        Tick();
    }
    void Repaint(ZControl& control)
    {
        control.Invalidate();
        Tick();
    }
    // The key's centre (upper part for black keys, lower part for white ones) in window coordinates.
    ZPoint KeyPoint(const ZPianoControl& piano, int32_t key)
    {
        // A black key has no lower part and carries right = -1 there, which is how the two kinds
        // are told apart. The rectangles must be current, so repaint after changing the key count
        // and before asking for a point.
        const ZRect r = piano.GetLowerRects()[size_t(key)].right >= 0 ? piano.GetLowerRects()[size_t(key)]
                                                                      : piano.GetKeyRects()[size_t(key)];
        const ZPoint origin = piano.GetOriginInWindow();
        return ZPoint{origin.x + (r.left + r.right) / 2, origin.y + (r.top + r.bottom) / 2};
    }
    uint32_t PixelOfKey(const ZPianoControl& piano, int32_t key)
    {
        const ZPoint p = KeyPoint(piano, key);
        return Screen().PixelAt(p.x, p.y);
    }
};

TEST_F(PianoTest, ScrollingKeysFollowTheOctaveTableWithOnePixelGapsBetweenTheWhiteKeys)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kBorderButtons, 400);
    const ZRect area = piano.GetKeyArea();
    // Stops the test here if there are too few rectangles, because the checks below index them
    // directly.
    ASSERT_GE(piano.GetKeyRects().size(), 128u);
    // Octave 0 from the key area's left: upper parts, then lower parts of the white keys.
    const int32_t upper[12][2] = {{0, 9},   {10, 19}, {20, 27}, {28, 37}, {38, 45},  {47, 55},
                                  {56, 65}, {66, 73}, {74, 83}, {84, 91}, {92, 101}, {102, 109}};
    // Both edges are inclusive: key 0 covers columns 0 to 9 and key 1 starts at 10. Subtracting
    // area.left removes the space taken by the left border button.
    for (int32_t note = 0; note < 12; ++note)
    {
        SCOPED_TRACE(note);
        EXPECT_EQ(piano.GetKeyRects()[size_t(note)].left - area.left, upper[note][0]);
        EXPECT_EQ(piano.GetKeyRects()[size_t(note)].right - area.left, upper[note][1]);
    }
    const int32_t lower[7][3] = {{0, 0, 14},  {2, 16, 30}, {4, 32, 45},  {5, 47, 61},
                                 {7, 63, 77}, {9, 79, 93}, {11, 95, 109}};
    // The white keys' lower parts leave one column free between them: key 0 ends at 14 and key 2
    // starts at 16. They are wider than the upper parts because no black key cuts into them.
    for (const auto& [note, left, right] : lower)
    {
        SCOPED_TRACE(note);
        EXPECT_EQ(piano.GetLowerRects()[size_t(note)].left - area.left, left);
        EXPECT_EQ(piano.GetLowerRects()[size_t(note)].right - area.left, right);
        EXPECT_EQ(piano.GetLowerRects()[size_t(note)].top, piano.GetKeyRects()[size_t(note)].bottom + 1);
    }
    // KeyPoint depends on this marker for black keys.
    EXPECT_EQ(piano.GetLowerRects()[1].right, -1);
    // The next octave starts 112 pixels on; the label band lies below the keys.
    EXPECT_EQ(piano.GetKeyRects()[12].left - area.left, 112);
    EXPECT_EQ(piano.GetLowerRects()[0].bottom, area.bottom - 14);
    controls_test::SaveScreenshot(Screen(), "piano_border_buttons");
}

TEST_F(PianoTest, AFixedKeyboardStretchesItsUnitsOverTheWidthAndNeverScrolls)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kFixed, 1100);
    EXPECT_EQ(piano.GetKeyArea().right - piano.GetKeyArea().left + 1, 1100);
    // 1194 is the unscaled width of 128 keys, 112 * 128 / 12 in whole numbers. The stretch is
    // about 0.921, so key 60 at unit 560 lands on pixel 516 and an octave takes about 103.2
    // pixels.
    const double stretch = 1100.0 / 1194;
    const int32_t c4 = 5 * 12;
    EXPECT_EQ(piano.GetKeyRects()[size_t(c4)].left, int32_t(std::lround(112 * 5 * stretch)));
    EXPECT_NEAR(piano.GetKeyRects()[size_t(c4 + 12)].left - piano.GetKeyRects()[size_t(c4)].left, 103.2, 1.0);
    int32_t width = 0, height = 0;
    piano.GetPreferredSize(width, height);
    // A fixed keyboard takes whatever width it is given, so it asks for just 1 pixel, unlike a
    // scrolling one, which asks for all its keys.
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 56);
    // Kept as a copy, so it still holds the old position after a direct scroll, a request for the
    // last key and the wheel have each tried to move the view.
    const ZRect before = piano.GetKeyRects()[50];
    piano.ScrollTo(300);
    piano.EnsureKeyVisible(127);
    Wheel(500, 20, -240);
    Repaint(piano);
    EXPECT_EQ(piano.GetScrollPosition(), 0);
    EXPECT_EQ(piano.GetKeyRects()[50].left, before.left);
    controls_test::SaveScreenshot(Screen(), "piano_fixed_1100");
}

TEST_F(PianoTest, SingleMarkModePostsTheChangeOnlyWhenTheMarkedKeyMoves)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kFixed, 600);
    controls_test::EventCounter changes(piano.GetChangeEvent()), clicks(piano.GetClickedEvent());
    int32_t shared = 0;
    // The piano works on the caller's variable from here on: a click writes the key's number into
    // shared, which starts at key 0.
    piano.SetMarkedValue(&shared, false);
    const ZPoint d = KeyPoint(piano, 2);
    Click(d.x, d.y);
    Tick();
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(clicks.last.words[0], 0u);
    // Clicking the key that is already marked still counts as a click, but the value stays 2, so
    // no change is posted.
    Click(d.x, d.y);
    Tick();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(clicks.count, 2);
    // A black key is marked through its upper part.
    const ZPoint sharp = KeyPoint(piano, 13);
    Click(sharp.x, sharp.y);
    Tick();
    EXPECT_EQ(shared, 13);
    EXPECT_EQ(changes.count, 2);
}

TEST_F(PianoTest, MarkFlagsFlipOnEachClickAndPostTheChangeBothTimes)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kFixed, 600);
    // With flags in place a click toggles the key's own entry instead of moving a single mark. The
    // returned array is the one the piano writes to, so the test reads the results through it.
    uint8_t* flags = piano.CreateMarkFlags();
    controls_test::EventCounter changes(piano.GetChangeEvent());
    const ZPoint e = KeyPoint(piano, 16);
    Click(e.x, e.y);
    Tick();
    EXPECT_EQ(flags[16], 1);
    EXPECT_EQ(changes.count, 1);
    Repaint(piano);
    controls_test::SaveScreenshot(Screen(), "piano_marked_e");
    Click(e.x, e.y);
    Tick();
    EXPECT_EQ(flags[16], 0);
    EXPECT_EQ(changes.count, 2);
    // A click beside every key posts no change.
    piano.SetKeyCount(12);
    // Twelve keys are one octave of 112 units over 600 pixels. The last key ends at unit 109,
    // before pixel 590, so this click meets no key.
    Repaint(piano);
    Click(590, 10);
    Tick();
    EXPECT_EQ(changes.count, 2);
}

TEST_F(PianoTest, TheWheelScrollsTwentyPixelsANotchAndWithCtrlZoomsBetweenOneAndSixteen)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kZoomBarWithButtons, 500, 100);
    ZZoomScrollBar& bar = *piano.GetZoomBar();
    EXPECT_EQ(bar.GetName(), ZString("Zoomer"));
    // The button is dereferenced at the end of the test, so a missing one must stop it here.
    ASSERT_NE(bar.GetZoomInButton(), nullptr);
    EXPECT_EQ(bar.GetZoomDefaultButton(), nullptr);
    const int32_t width = piano.GetKeyArea().right - piano.GetKeyArea().left + 1;
    EXPECT_EQ(width, 500);
    EXPECT_EQ(bar.GetMaximum(), 112 * 128 / 12);
    EXPECT_DOUBLE_EQ(bar.GetPageSize(), 500);
    Wheel(250, 20, 120);
    EXPECT_EQ(piano.GetScrollPosition(), 20);
    // A notch is 120, so 360 is three notches: 20 + 3 * 20 = 80.
    Wheel(250, 20, 360);
    EXPECT_EQ(piano.GetScrollPosition(), 80);
    // A third of a notch still scrolls the full 20 pixels: 80 - 20 = 60.
    Wheel(250, 20, -40);
    EXPECT_EQ(piano.GetScrollPosition(), 60);
    // Twenty notches are more than the range needs, so the level has to stop at 16 here and at 1
    // on the way back.
    for (int32_t i = 0; i < 20; ++i)
        Wheel(250, 20, 120, kModifierCtrl);
    EXPECT_EQ(piano.GetZoomLevel(), 16);
    // The page is the visible part in unzoomed pixels, 500 / 16 = 31.25, while the bar's maximum
    // stays in the same unit.
    EXPECT_NEAR(bar.GetPageSize(), 500.0 / 16, 1e-9);
    Repaint(piano);
    controls_test::SaveScreenshot(Screen(), "piano_zoom_16");
    // The keys are sixteen times as wide, scrolled by the bar's position.
    EXPECT_EQ(piano.GetKeyRects()[12].left - piano.GetKeyRects()[0].left, 16 * 112);
    for (int32_t i = 0; i < 20; ++i)
        Wheel(250, 20, -120, kModifierCtrl);
    EXPECT_EQ(piano.GetZoomLevel(), 1);
    EXPECT_NEAR(bar.GetPageSize(), 500, 1e-9);
    // The bar's own buttons zoom too.
    ClickButton(*bar.GetZoomInButton());
    EXPECT_EQ(piano.GetZoomLevel(), 2);
}

TEST_F(PianoTest, BorderButtonsScrollByTheirStepAndTheMarkedKeyIsBroughtIntoTheMiddle)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kBorderButtons, 400);
    ZRepeaterButton& right = *piano.GetRightButton();
    EXPECT_EQ(right.GetName(), ZString());
    const ZRect area = piano.GetKeyArea();
    EXPECT_GT(area.left, 0);
    EXPECT_LT(area.right, 399);
    ClickButton(right);
    EXPECT_EQ(piano.GetScrollPosition(), 55);
    ClickButton(*piano.GetLeftButton());
    // The first click returns from 55 to 0; the second shows that scrolling stops there instead of
    // going negative.
    ClickButton(*piano.GetLeftButton());
    EXPECT_EQ(piano.GetScrollPosition(), 0);
    // Scrolls stop at the last key.
    piano.ScrollTo(100000);
    // The last position is the width of all keys, 1194, less the visible width; the + 1 is there
    // because area.right is inclusive.
    EXPECT_EQ(piano.GetScrollPosition(), 112 * 128 / 12 - (area.right - area.left + 1));
    // Middle C is centred.
    piano.ScrollTo(0);
    int32_t middle = 60;
    // Seen from position 0, key 60 starts at pixel 560, outside the 400 pixel window, so marking
    // it has to scroll. Half the visible width is subtracted to put its left edge in the middle.
    piano.SetMarkedValue(&middle, true);
    const int32_t width = area.right - area.left + 1;
    EXPECT_EQ(piano.GetScrollPosition(), (112 * 60 / 12) - width / 2);
    Repaint(piano);
    controls_test::SaveScreenshot(Screen(), "piano_middle_c");
    const ZRect c = piano.GetKeyRects()[60];
    EXPECT_NEAR((c.left - area.left), width / 2, 2);
}

TEST_F(PianoTest, OctavesAreLabelledFromTheOffsetOrByTheirNames)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kFixed, 600);
    EXPECT_EQ(piano.GetOctaveLabel(0), ZString("C-1"));
    // By default the number is the octave index less one, so index 10 gives C9.
    EXPECT_EQ(piano.GetOctaveLabel(10), ZString("C9"));
    piano.SetOctaveOffset(2);
    EXPECT_EQ(piano.GetOctaveLabel(0), ZString("C2"));
    piano.SetOctaveNames({ZString("Low"), ZString("High")});
    EXPECT_EQ(piano.GetOctaveLabel(1), ZString("High"));
    // Only two names are given, so index 2 falls back to the number: 2 plus the offset 2 is C4.
    EXPECT_EQ(piano.GetOctaveLabel(2), ZString("C4"));
    ZXMLNode help(ZString("help"));
    piano.StoreHelp(help);
    EXPECT_EQ(help.GetAttributeText(ZXMLKey("controlname"), ZString()), ZString("Piano"));
    EXPECT_EQ(help.GetChildCount(), 2);
}

TEST_F(PianoTest, TheCKeyIsGreyFromThirteenKeysAndMarksTakeTheirColours)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kFixed, 300, 80, 12);
    // Clears the mark, so that key 0 is sampled in its own colour.
    piano.SetMarkedKey(-1);
    Repaint(piano);
    // Reads the green byte alone, which is enough to tell a light key from a grey one.
    const auto grey = [](uint32_t p) { return int32_t((p >> 8) & 255u); };
    EXPECT_GT(grey(PixelOfKey(piano, 0)), 200);
    piano.SetKeyCount(13);
    Repaint(piano);
    EXPECT_LT(grey(PixelOfKey(piano, 0)), 200);
    EXPECT_GT(grey(PixelOfKey(piano, 2)), 200);
    // Explicit colours: marked red, highlighted blue, both green; a black key shows them darker.
    piano.SetKeyCount(24);
    piano.SetColors({0, 0xFFFF0000u}, {0, 0xFF0000FFu}, {0, 0xFF00FF00u});
    uint8_t* marks = piano.CreateMarkFlags();
    uint8_t* lights = piano.CreateHighlightFlags();
    // Key 2 is only marked, key 5 only highlighted and key 4 both, so every colour has a white key
    // to show it; key 1 is the marked black key.
    marks[2] = marks[4] = marks[1] = 1;
    lights[4] = lights[5] = 1;
    Repaint(piano);
    controls_test::SaveScreenshot(Screen(), "piano_marks_and_highlights");
    const auto channels = [](uint32_t p) {
        return std::array<int32_t, 3>{int32_t((p >> 16) & 255u), int32_t((p >> 8) & 255u), int32_t(p & 255u)};
    };
    const auto d = channels(PixelOfKey(piano, 2)), e = channels(PixelOfKey(piano, 4)),
               f = channels(PixelOfKey(piano, 5));
    const auto sharp = channels(PixelOfKey(piano, 1));
    EXPECT_GT(d[0], 100);
    EXPECT_LT(d[1] + d[2], 60);
    EXPECT_GT(e[1], 100);
    EXPECT_LT(e[0] + e[2], 60);
    EXPECT_GT(f[2], 100);
    EXPECT_LT(f[0] + f[1], 60);
    EXPECT_GT(sharp[0], 60);
    EXPECT_LT(sharp[0], d[0]);
}

TEST_F(PianoTest, TheHoverKeyFollowsThePointerAndIsBrightened)
{
    ZPianoControl& piano = OpenPiano(ZPianoControl::kFixed, 300, 80, 24);
    // Sampled before the pointer moves, as the reference for the brightening.
    const uint32_t before = PixelOfKey(piano, 1);
    const ZPoint sharp = KeyPoint(piano, 1);
    Mouse(ZNativeEventKind::MouseMove, sharp.x, sharp.y);
    EXPECT_EQ(piano.GetHoverKey(), 1);
    Repaint(piano);
    EXPECT_GT(PixelOfKey(piano, 1) & 255u, before & 255u);
    // The bottom right corner of the window lies on no key, so the hover must clear to -1.
    Mouse(ZNativeEventKind::MouseMove, 299, 79);
    EXPECT_EQ(piano.GetHoverKey(), -1);
}
}  // namespace

namespace
{
TEST_F(PianoTest, AtTwiceTheSizeKeysAndBorderStepsScaleWithTheStyle)
{
    // The style has to be replaced before OpenPiano, which builds and paints the window with it.
    style_ = stylesheet::MakeBuiltInStyle(2.0);
    ZPianoControl& piano = OpenPiano(ZPianoControl::kBorderButtons, 600, 160);
    int32_t width = 0, height = 0;
    piano.GetPreferredSize(width, height);
    EXPECT_EQ(width, 128 * 224 / 12);
    EXPECT_EQ(height, 112);
    const ZRect area = piano.GetKeyArea();
    EXPECT_EQ(piano.GetKeyRects()[12].left - area.left, 224);
    // The inclusive right edge is scaled as a coordinate, 9 * 2 = 18, not as a doubled width,
    // which would end at 19.
    EXPECT_EQ(piano.GetKeyRects()[0].right - area.left, 18);
    EXPECT_EQ(piano.GetLowerRects()[0].bottom, area.bottom - 28);
    ClickButton(*piano.GetRightButton());
    // The button's step doubles too, from 55 to 110.
    EXPECT_EQ(piano.GetScrollPosition(), 110);
    Repaint(piano);
    controls_test::SaveScreenshot(Screen(), "piano_scale_2");
}
}  // namespace
