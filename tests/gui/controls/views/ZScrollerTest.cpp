// The scroller moving its content by its bars, a narrow content at full width, the wheel with and without a
// modifier, the text viewer's reading box on a 1920 x 1080 work area, and the information window's title.
#include "library/gui/controls/views/ZScroller.h"
#include "library/gui/controls/base/ZCaptionControl.h"
#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/controls/views/ZInformationWindow.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/runtime/layouts/ZLayout.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/gui/controls/ZStyledControlFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Builds on the styled window fixture. OpenScroller hands back a scroller that is already open and
// laid out, so a test can read bar ranges and content positions at once.
class ScrollerTest : public controltest::StyledControlFixture
{
protected:
    // A scroller of 200 x 100 at (10, 10) in both directions whose content needs the size.
    ZScroller& OpenScroller(int32_t contentWidth, int32_t contentHeight, uint8_t directions = 3)
    {
        ZControl& window = MakeStyledWindow(240, 140);
        auto* scroller = new ZScroller(&window, ZString("scroller"), directions, ZControlType::Panel);
        scroller->SetBounds(10, 10, 200, 100);
        // The needed size is set before the window opens, so the Relayout after opening works out
        // the bars' ranges from it.
        scroller->GetContent().SetMinimumSize(contentWidth, contentHeight);
        OpenStyled(window);
        scroller->Relayout();
        return *scroller;
    }
};

TEST_F(ScrollerTest, ANarrowContentFillsTheWidthAndTheVerticalBarMovesATallOneByItsPosition)
{
    ZScroller& scroller = OpenScroller(50, 400);
    ZControl& content = scroller.GetContent();
    ZScrollBar& h = scroller.GetHorizontalBar();
    ZScrollBar& v = scroller.GetVerticalBar();
    EXPECT_FALSE(h.IsEnabled());
    EXPECT_EQ(h.GetPageSize(), 100);
    EXPECT_EQ(content.GetX(), 0);
    // The content has the width the bars leave.
    EXPECT_EQ(content.GetWidth(), 200 - v.GetWidth());
    // The minimum of 400 is a lower bound for the content's height, not an exact size.
    EXPECT_GE(content.GetHeight(), 400);
    EXPECT_TRUE(v.IsEnabled());
    EXPECT_EQ(v.GetMaximum(), 400);
    v.SetPosition(37, true);
    EXPECT_EQ(content.GetY(), -37);
    // The scroller stands at y 10 in the window, so a content moved up by 37 has its origin at 10
    // - 37 = -27.
    EXPECT_EQ(content.GetOriginInWindow().y, 10 - 37);
    // A position past the end is cut to the last one that still fills the page: maximum - page +
    // 1. With a page of 100 and a maximum of 400 that would be 301. The content follows the cut
    // position, not the 1000 asked for.
    v.SetPosition(1000, true);
    EXPECT_EQ(content.GetY(), -v.GetPosition());
    EXPECT_EQ(v.GetPosition(), 400 - v.GetPageSize() + 1);
}

TEST_F(ScrollerTest, TheWheelScrollsAPlainScrollerOnlyWithAModifierAndATextViewerWithout)
{
    ZScroller& scroller = OpenScroller(50, 400);
    ZInputEvent wheel;
    wheel.kind = ZInputKind::Wheel;
    // A negative delta scrolls down, so the position can only grow from 0 if the event is taken.
    wheel.wheelDelta = -120;
    // False reports the event as not handled, and the bar has to stay where it was. The same event
    // with Shift set is handled and moves it.
    EXPECT_FALSE(scroller.OnInputEvent(wheel));
    EXPECT_EQ(scroller.GetVerticalBar().GetPosition(), 0);
    wheel.modifiers = kModifierShift;
    EXPECT_TRUE(scroller.OnInputEvent(wheel));
    EXPECT_GT(scroller.GetVerticalBar().GetPosition(), 0);

    // A local object, destroyed when the test body returns and so before the fixture's teardown.
    ZTextViewer viewer(&scroller, ZString("viewer"), ZCaption(ZString("text"), ZTextFlags::SingleLine), false);
    EXPECT_NE(viewer.GetFlags() & ZScroller::kWheelWithoutModifier, 0);
    EXPECT_EQ(viewer.GetDirections(), ZScroller::kVertical);
    // The caption is passed in with SingleLine, and the viewer has to take that flag off, since a
    // single line could not wrap to the reading box.
    EXPECT_EQ(viewer.GetText().GetCaption().Data().textFlags & ZTextFlags::SingleLine, ZTextFlags::None);
}

TEST_F(ScrollerTest, TheTextViewerTakesAReadingBoxInTheWorkAreasProportions)
{
    // The rectangle's right and bottom are inclusive, so 1919 and 1079 give 1920 x 1080, and half
    // of it is 960 x 540.
    system_->SetWorkArea(ZRect{0, 0, 1919, 1079});
    ZControl& window = MakeStyledWindow(400, 300);
    OpenStyled(window);
    auto* viewer =
        new ZTextViewer(&window, ZString("viewer"), ZCaption(ZString("A short line of text"), ZTextFlags::None), false);
    viewer->SizeToText();
    int32_t f = 0, t = 0;
    viewer->GetText().GetPreferredSize(f, t);
    ASSERT_GT(f, 0);
    // The box keeps the area of the unwrapped text, f * t, in the proportions 960 : 540, so its
    // width is sqrt(f * t * 960 / 540). A line of 120 x 15 has an area of 1800, which gives
    // sqrt(3200) = 56.6, cut to 56. Starting with 960.0 keeps the product in floating point.
    const int32_t expected = std::min(960, int32_t(std::trunc(std::sqrt(960.0 * t * f / 540))));
    EXPECT_EQ(viewer->GetMinimumWidth(), expected);
    EXPECT_LT(viewer->GetMinimumWidth(), f);  // narrower than its line: it wraps
    // The height is what the text needs once wrapped at the chosen width, not the other side of
    // the computed box.
    EXPECT_EQ(viewer->GetMinimumHeight(), viewer->GetText().GetPlasticSize(false, expected));

    // A very long text gets at most half the work area each way.
    std::string words;
    // 3000 words of 14 characters make 42000 characters without a line break, enough to reach the
    // limits.
    for (int i = 0; i < 3000; ++i)
        words += "reverberation ";
    auto* longer = new ZTextViewer(&window, ZString("long"), ZCaption(ZString(words.c_str()), ZTextFlags::None), false);
    longer->SizeToText();
    EXPECT_LE(longer->GetMinimumWidth(), 960);
    EXPECT_LE(longer->GetMinimumHeight(), 540);
}

TEST_F(ScrollerTest, ATextViewerSizedToAWidthShowsItsTextWholeUpToTheWidthAndScrollsBeyondHalfTheWorkArea)
{
    // A work area of 1600 x 1000, so a viewer may grow to a height of 500.
    system_->SetWorkArea(ZRect{0, 0, 1599, 999});
    std::string line, page, book;
    // One line holds 40 * 5 = 200 characters, wider than the 800 pixels allowed below. The page
    // has 3 such lines, the book 200.
    for (int i = 0; i < 40; ++i)
        line += "late ";
    for (int i = 0; i < 3; ++i)
        page += line + "\n";
    for (int i = 0; i < 200; ++i)
        book += line + "\n";
    struct Case
    {
        const char* name;
        std::string text;
        // What is expected: wraps when the text is narrower than its longest line needs, scrolls
        // when the viewer needs its vertical bar.
        bool wraps, scrolls;
    };
    const Case cases[] = {
        {"a word", "Decay", false, false},
        {"a line", "Decay time of the late reverberation, about 0.17 to 5 seconds.", false, false},
        {"lines longer than the width", page, true, false},
        {"more lines than half the screen holds", book, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZControl& window = MakeStyledWindow(10, 10);
        auto* viewer =
            new ZTextViewer(&window, ZString("viewer"), ZCaption(ZString(c.text.c_str()), ZTextFlags::None), false);
        window.AddLayout<ZOverlayLayout>(false).Add(*viewer);
        OpenStyled(window);
        viewer->SizeToWidth(800, 150);
        // Sized as a box is when it opens: to what it needs.
        window.SetBounds(0, 0, 1, 1);
        // The window was set to 1 x 1 so that its final size comes from what the overlay layout's
        // viewer needs, not from an earlier size.
        window.Relayout();
        Tick();
        ZCaptionControl& text = viewer->GetText();
        int32_t natural = 0, naturalHeight = 0;
        // With both flags set the caption reports its own unwrapped size. The width is the
        // yardstick for wrapping, and the flags are cleared again before the remaining checks.
        text.SetMeasureFlags(ZCaptionControl::kMeasureWidth | ZCaptionControl::kMeasureHeight);
        text.GetPreferredSize(natural, naturalHeight);
        text.SetMeasureFlags(0);
        // As wide as its longest line (not narrower than 150), at most 800 pixels: it wraps there.
        EXPECT_EQ(text.GetWidth() >= std::max(natural, 150), !c.wraps) << text.GetWidth() << " for " << natural;
        EXPECT_LE(text.GetWidth(), 800 + 20);
        if (c.wraps)
        {
            EXPECT_GE(text.GetWidth(), 800);
        }
        // Every line shows without a bar, or the viewer is half the work area tall and its bar reaches the end.
        EXPECT_EQ(viewer->GetVerticalBar().IsVisible(), c.scrolls);
        // The caption is at least as tall as its text needs at the width it really got, so no line
        // is cut off.
        EXPECT_GE(text.GetHeight(), text.GetPlasticSize(false, text.GetWidth()));
        if (c.scrolls)
        {
            EXPECT_EQ(viewer->GetHeight(), 500);
            // 200 lines that wrap into two rows or more make at least 400 rows, which pass 4000
            // pixels at little more than 10 pixels a row.
            EXPECT_GT(viewer->GetContent().GetHeight(), 4000);
            EXPECT_TRUE(viewer->GetVerticalBar().IsEnabled());
        }
        else
        {
            EXPECT_LE(viewer->GetContent().GetHeight(), viewer->GetHeight());
        }
    }
}

TEST_F(ScrollerTest, AnInformationWindowWithoutATitleReadsInformation)
{
    ZControl& window = MakeStyledWindow(100, 100);
    OpenStyled(window);
    ZInformationWindow info(&window, ZString("help"), ZCaption(ZString("Some help"), ZTextFlags::None), ZString(),
                            false, 2, 0);
    EXPECT_EQ(info.GetTitle(), ZString("Information"));
    EXPECT_NE(info.FindChild(ZString("Close")), nullptr);
    EXPECT_EQ(info.GetViewer().GetName(), ZString("viewer"));
    ZInformationWindow titled(&window, ZString("help"), ZCaption(ZString("Some help"), ZTextFlags::None),
                              ZString("Decay"), true, 0, 1);
    // A title that is given is used as it stands, and this window holds Ok and Cancel where the
    // first one held Close.
    EXPECT_EQ(titled.GetTitle(), ZString("Decay"));
    EXPECT_NE(titled.FindChild(ZString("Ok")), nullptr);
    EXPECT_NE(titled.FindChild(ZString("Cancel")), nullptr);
}
}  // namespace

namespace
{
// Counts how often the scroller asks for its content's height.
class CountingScroller final : public ZScroller
{
public:
    using ZScroller::ZScroller;
    // Mutable because the counted method is const.
    mutable int32_t asked = 0;

protected:
    // Counts and then passes the question on, so the layout comes out as with a plain scroller.
    int32_t GetContentHeightFor(int32_t widthPx) const override
    {
        ++asked;
        return ZScroller::GetContentHeightFor(widthPx);
    }
};

TEST_F(ScrollerTest, AMovedBarPlacesTheContentWithoutMeasuringItAgain)
{
    ZControl& window = MakeStyledWindow(240, 140);
    auto* scroller = new CountingScroller(&window, ZString("scroller"), ZScroller::kVertical, ZControlType::Panel);
    scroller->SetBounds(10, 10, 200, 100);
    scroller->GetContent().SetMinimumSize(50, 4000);
    OpenStyled(window);
    scroller->Relayout();
    const int32_t asked = scroller->asked;
    // Without this check the equality below would also hold if the counted method were not called
    // at all.
    ASSERT_GT(asked, 0);
    for (int32_t position = 0; position < 1000; position += 100)
        scroller->GetVerticalBar().SetPosition(position, true);
    // The loop's last position is 900, well inside the range of a content 4000 tall.
    EXPECT_EQ(scroller->GetContent().GetY(), -900);
    EXPECT_EQ(scroller->asked, asked);
    // A new layout measures again.
    scroller->Relayout();
    EXPECT_GT(scroller->asked, asked);
}

TEST_F(ScrollerTest, AMegabyteOfTextWrapsInAViewerThatScrollsToItsEnd)
{
    ZControl& window = MakeStyledWindow(400, 300);
    std::string words;
    words.reserve(1 << 20);
    // Both endings are 14 characters long, so size / 14 is the number of words so far. The words
    // with index 49, 99 and so on end a line: 50 words or 700 characters a line, about 1498 lines
    // in a megabyte.
    while (words.size() < (1u << 20))
        words += (words.size() / 14) % 50 == 49 ? "reverberation\n" : "reverberation ";
    auto* viewer =
        new ZTextViewer(&window, ZString("viewer"), ZCaption(ZString(words.c_str()), ZTextFlags::None), true);
    viewer->SetBounds(0, 0, 400, 300);
    OpenStyled(window);
    viewer->SizeToText();
    window.Relayout();
    Tick();
    ZScrollBar& bar = viewer->GetVerticalBar();
    ASSERT_TRUE(bar.IsEnabled());
    // Tens of thousands of lines in one content control, the window as large as it was.
    EXPECT_GT(viewer->GetContent().GetHeight(), 100000);
    EXPECT_EQ(window.GetWidth(), 400);
    // Five wheel steps of 120 downwards over the viewer's middle, without a modifier, which a text
    // viewer accepts.
    Wheel(200, 150, -120 * 5);
    EXPECT_GT(bar.GetPosition(), 0);
    // The maximum lies past the last position the bar allows, so the content is compared with the
    // position the bar took, not with the maximum.
    bar.SetPosition(bar.GetMaximum(), true);
    Tick();
    EXPECT_EQ(viewer->GetContent().GetY(), -bar.GetPosition());
    controls_test::SaveScreenshot(Screen(), "viewer_megabyte_end");
}
}  // namespace
