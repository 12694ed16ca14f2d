// The value display's bars painted into a bitmap with a style that answers fixed colours and metrics: continuous
// bars, line, row and gradient segments, cuts at the range's ends, colour bands above thresholds, the shaded colour,
// and the text button's click.
#include "library/gui/controls/values/ZValueDisplay.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/controls/ZFixedStyle.h"

#include <gtest/gtest.h>

namespace
{
// The bars opaque (metric 30 = 255) unless a test says otherwise.
class FixedStyle : public controls_test::FixedStyle
{
public:
    FixedStyle() { metrics[30] = 255; }
};

class ValueDisplayTest : public ::testing::Test
{
protected:
    ZValueDisplay& Display(int32_t widthPx, int32_t heightPx)
    {
        display_ = std::make_unique<ZValueDisplay>(nullptr, ZString("level"), false, false, ZFontSlot::Normal, 0, 0);
        display_->SetBounds(0, 0, widthPx, heightPx);
        target_.SetSize(widthPx, heightPx);
        Clear();
        drawer_ = std::make_unique<ZDrawerToZBitmap>(target_);
        drawer_->SetStyle(&style_, display_.get());
        return *display_;
    }
    void Clear() { std::fill(target_.GetPixels(), target_.GetPixels() + target_.GetWidth() * target_.GetHeight(), 0u); }
    uint32_t At(int32_t x, int32_t y) const { return target_.GetPixels()[y * target_.GetWidth() + x]; }
    // The columns (or rows) of a line of pixels that hold colour.
    std::string Row(int32_t y) const
    {
        std::string s;
        for (int32_t x = 0; x < target_.GetWidth(); ++x)
            s += At(x, y) == 0 ? '.' : At(x, y) == 0xFFFF0000u ? 'r' : At(x, y) == 0xFF00FF00u ? 'g' : '?';
        return s;
    }
    std::string Column(int32_t x) const
    {
        std::string s;
        for (int32_t y = 0; y < target_.GetHeight(); ++y)
        {
            const uint32_t p = At(x, y);
            s += p == 0                                                  ? '.'
                 : p == 0xFFFF0000u                                      ? 'r'
                 : p == ShadeSegmentColor(ZColor(0xFFFF0000u)).GetARGB() ? 's'
                                                                         : '?';
        }
        return s;
    }

    FixedStyle style_;
    ZBitmap target_;
    std::unique_ptr<ZValueDisplay> display_;
    std::unique_ptr<ZDrawerToZBitmap> drawer_;
};

TEST_F(ValueDisplayTest, AContinuousBarFillsItsPartOfTheRangeAndIsCutAtTheRangesEnds)
{
    ZValueDisplay& display = Display(11, 3);
    display.SetSegmentPitch(1);
    struct Case
    {
        double from, to;
        const char* row;
    } cases[] = {
        {0.0, 0.5, "rrrrrr....."},   {-0.5, 0.3, "rrrr......."},
        {0.7, 3.0, ".......rrrr"},   {0.4, 0.4, "..........."},  // from equal to to: nothing
        {1.5, 2.0, "..........."},  // wholly above the range
        {-2.0, -1.0, "..........."},
    };
    for (const Case& c : cases)
    {
        Clear();
        display.PaintBar(*drawer_, c.from, c.to, ZColor(0xFFFF0000u));
        EXPECT_EQ(Row(1), c.row) << c.from << " " << c.to;
    }
}

TEST_F(ValueDisplayTest, AContinuousBarWithoutABarAlphaMetricIsDrawnAt200Of255)
{
    ZValueDisplay& display = Display(11, 1);
    display.SetSegmentPitch(1);
    style_.metrics.erase(30);
    std::fill(target_.GetPixels(), target_.GetPixels() + 11, 0xFF000000u);
    display.PaintBar(*drawer_, 0.0, 1.0, ZColor(0xFFFF0000u));
    EXPECT_NEAR(int32_t((At(5, 0) >> 16) & 0xFF), 200, 2);
}

TEST_F(ValueDisplayTest, PitchTwoDrawsOnePixelLinesEveryTwoPixels)
{
    ZValueDisplay& display = Display(11, 2);
    display.SetSegmentPitch(2);
    display.PaintBar(*drawer_, 0.0, 0.6, ZColor(0xFFFF0000u));
    EXPECT_EQ(Row(0), "r.r.r.r....");
}

TEST_F(ValueDisplayTest, AVerticalBarOfPitchFourDrawsShadedPlainShadedRowsAndAGap)
{
    ZValueDisplay& display = Display(2, 17);
    display.SetSegmentPitch(4);
    display.PaintBar(*drawer_, 0.0, 0.5, ZColor(0xFFFF0000u));
    // The bar grows upwards from the bottom row: tops at 8, 12 and 16.
    EXPECT_EQ(Column(0), "......srs.srs.srs");
}

TEST_F(ValueDisplayTest, AVerticalBarOfPitchFiveDrawsFourPixelGradientSegmentsWithOnePixelGaps)
{
    ZValueDisplay& display = Display(2, 21);
    display.SetSegmentPitch(5);
    display.PaintBar(*drawer_, 0.0, 1.0, ZColor(0xFFFF0000u));
    // Segments end at the bottom row and every fifth row above it.
    for (const int32_t gap : {1, 6, 11, 16})
        EXPECT_EQ(At(0, gap), 0u) << gap;
    for (int32_t segment = 2; segment < 21; segment += 5)
    {
        // From the colour at the top to the shaded colour at the bottom.
        EXPECT_EQ(At(0, segment), 0xFFFF0000u) << segment;
        EXPECT_EQ(At(0, segment + 3), ShadeSegmentColor(ZColor(0xFFFF0000u)).GetARGB()) << segment;
    }
}

TEST_F(ValueDisplayTest, ATwoBandBarChangesColourAboveItsThreshold)
{
    ZValueDisplay& display = Display(11, 1);
    display.SetSegmentPitch(1);
    style_.metrics[31] = 0;
    style_.colors[1] = ZColor(0x00FF0000u);  // the background bar invisible
    ZValueDisplayBar bar;
    double level = 0.7;
    bar.endValue.Link(&level);
    display.AddPainter(bar);
    style_.colors[1] = ZColor(0xFFFF0000u);
    display.PaintContent(*drawer_);
    // The bands meet on the threshold's pixel, which the upper band paints.
    EXPECT_EQ(Row(0).substr(0, 8), "rrrrrggg");
    level = 0.4;
    Clear();
    display.PaintContent(*drawer_);
    EXPECT_EQ(Row(0).substr(0, 5), "rrrrr");
    // The background bar: colour 1 at an eighth of its alpha, where no band lies.
    EXPECT_NE(At(8, 0), 0u);
    EXPECT_NE(At(8, 0), 0xFFFF0000u);
    // An override takes the place of the band's colour.
    bar.override1 = ZColor(0xFF00FF00u);
    Clear();
    display.PaintContent(*drawer_);
    EXPECT_EQ(Row(0).substr(0, 5), "ggggg");
}

TEST(ValueDisplayShadeTest, LightColoursDarkenDarkOnesLightenAndBlackTurns32)
{
    struct Case
    {
        uint32_t color, shaded;
    } cases[] = {
        {0xFFFF0000u, 0xFFDF0000u},  // 255 * 223 / 255
        {0xFF400000u, 0xFF600000u},  // 64 * 96 / 64
        {0x80804020u, 0x80603018u},  // 128: (128 - 32) / 128
        {0xFF000000u, 0xFF202020u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadeSegmentColor(ZColor(c.color)).GetARGB(), c.shaded) << std::hex << c.color;
}

TEST(ValueDisplayTextTest, AClickOnTheTextButtonIsTheDisplaysClick)
{
    struct Counter : ZWatchList
    {
        int32_t clicks = 0;
        void OnClick(ZEvent24::PayloadType*) { ++clicks; }
    } counter;
    ZValueDisplay beside(nullptr, ZString("meter"), true, true, ZFontSlot::Small, 40, 12);
    ZValueDisplay below(nullptr, ZString("meter"), true, false, ZFontSlot::Small, 40, 12);
    ZValueDisplay bare(nullptr, ZString("meter"), false, false, ZFontSlot::Small, 40, 12);
    EXPECT_EQ(bare.GetTextButton(), nullptr);
    ASSERT_NE(beside.GetTextButton(), nullptr);
    EXPECT_EQ(beside.GetTextButton()->GetName(), ZString("text"));
    EXPECT_EQ(beside.GetTextButton()->GetMinimumWidth(), 40);
    EXPECT_EQ(below.GetTextButton()->GetMinimumHeight(), 12);
    int32_t w = 0, h = 0;
    bare.GetPreferredSize(w, h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
    beside.GetClickEvent().Connect(&counter, &Counter::OnClick);
    beside.GetTextButton()->SetModalValue(ZButton::kModalOk);  // clicks run at once then
    beside.GetTextButton()->Click(ZPoint{0, 0});
    EXPECT_EQ(counter.clicks, 1);
}
}  // namespace
