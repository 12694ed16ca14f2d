// Scales: the builders' labels, positions and importances, the label layout (levels shown by zoom, overlap, ends,
// vertical flip, hidden labels) and a picture of laid-out axes.
#include "tests/gui/controls/graph/ZScaleLayoutFixture.h"

#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace scaletest
{
struct DivisorCase
{
    // The expected divisors run from coarse to fine, and step is the distance between neighbouring
    // labels. For 500 they are 100, 20 and 4, the same numbers that rank the milliseconds in the
    // time scale test below.
    int32_t period, divisor1, divisor2, step;
};

TEST(ZScaleTest, StepDivisorsFollowTheFixedCasesAndTheFactorReduction)
{
    const DivisorCase cases[] = {{11, 11, 11, 11}, {24, 4, 1, 1}, {100, 20, 5, 1},   {180, 60, 10, 2},
                                 {9, 1, 1, 1},     {36, 6, 1, 1}, {500, 100, 20, 4}, {10, 2, 1, 1},
                                 {12, 2, 1, 1},    {25, 5, 1, 1}, {50, 10, 2, 1},    {60, 20, 5, 1}};
    for (const DivisorCase& c : cases)
    {
        // Reset for each case, so an output that the call leaves unwritten can't pass with the
        // previous case's value.
        int32_t d1 = 0, d2 = 0, step = 0;
        ZScale::GetStepDivisors(c.period, d1, d2, step);
        EXPECT_EQ(d1, c.divisor1) << c.period;
        EXPECT_EQ(d2, c.divisor2) << c.period;
        EXPECT_EQ(step, c.step) << c.period;
    }
}

TEST(ZScaleTest, PercentScaleRanksEveryPercentByDivisibility)
{
    ZScale scale;
    scale.CreatePercentScale(-100, 100, 50);
    const auto& labels = scale.GetLabels();
    ASSERT_EQ(labels.size(), 201u);
    for (int32_t v = -100; v <= 100; ++v)
    {
        const ZScaleLabel& label = labels[size_t(v + 100)];
        // The first match wins, so the coarsest divisor has to be tried first: 50 is also a
        // multiple of 10 and of 2, yet ranks 0. Likewise -40 ranks 1, 4 ranks 2 and 7 ranks 3.
        // Negative values need no special care, as a remainder of zero has no sign.
        const int32_t expected = v % 50 == 0 ? 0 : v % 10 == 0 ? 1 : v % 2 == 0 ? 2 : 3;
        EXPECT_EQ(label.importance, expected) << v;
        EXPECT_DOUBLE_EQ(label.position, (v + 100) / 200.0);
        EXPECT_EQ(TextOf(label), std::to_string(v) + "%");
    }
    scale.CreatePercentScale(0, 100, 20);
    // 101 labels and not 302: a second Create call replaces the earlier labels. The scale now
    // starts at 0, so an index is also its percent value.
    ASSERT_EQ(scale.GetLabels().size(), 101u);
    EXPECT_EQ(scale.GetLabels()[40].importance, 0);
    // 45 is no multiple of 20 but one of 5, which gives the second rank; 47 is a multiple of
    // neither and falls to the third.
    EXPECT_EQ(scale.GetLabels()[45].importance, 1);
    EXPECT_EQ(scale.GetLabels()[47].importance, 2);
}

TEST(ZScaleTest, IntegerScalesIncludeTheLastOrAddAnEmptyEndLabel)
{
    ZScale scale;
    scale.CreateIntegerScale(1, 16, 4);
    ASSERT_EQ(scale.GetLabels().size(), 16u);
    EXPECT_EQ(TextOf(scale.GetLabels().back()), "16");
    EXPECT_DOUBLE_EQ(scale.GetLabels().back().position, 1.0);

    // A step sequencer of 8 steps: labels 1 to 8 at the starts of the steps, then the end of the axis.
    scale.CreateIntegerScaleWithEnd(1, 9, 1);
    const auto& labels = scale.GetLabels();
    ASSERT_EQ(labels.size(), 9u);
    EXPECT_EQ(TextOf(labels[0]), "1");
    EXPECT_EQ(TextOf(labels[7]), "8");
    // The axis runs from 1 to 9, so step 8 starts at (8 - 1) / (9 - 1) = 7/8 and has the last
    // eighth to itself.
    EXPECT_DOUBLE_EQ(labels[7].position, 7.0 / 8.0);
    EXPECT_EQ(TextOf(labels[8]), "");
    EXPECT_DOUBLE_EQ(labels[8].position, 1.0);
    EXPECT_EQ(labels[8].importance, 0);
}

TEST(ZScaleTest, LinearScaleLinesUpWithThePeriodAcrossZero)
{
    auto scale = ZScale::ZScaleLinear(-7.4, 10, 5, "dB");
    const auto& labels = scale->GetLabels();
    // The labels start at the first multiple of the period inside the range, not at the first
    // whole number: -7 and -6 get none, and -5 to 10 makes 16.
    ASSERT_EQ(labels.size(), 16u);
    EXPECT_EQ(TextOf(labels.front()), "-5 dB");
    EXPECT_EQ(TextOf(labels.back()), "10 dB");
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const int32_t v = -5 + int32_t(i);
        EXPECT_EQ(labels[i].importance, v % 5 == 0 ? 0 : 1) << v;
        // Positions are measured from the true start of the range, so the first label isn't at 0:
        // (-5 + 7.4) / 17.4 is about 0.138.
        EXPECT_NEAR(labels[i].position, (v + 7.4) / 17.4, 1e-12);
    }
    // A range without width gives no labels; a position in it would divide by zero.
    EXPECT_TRUE(ZScale::ZScaleLinear(3, 3, 5, "dB")->GetLabels().empty());
    EXPECT_EQ(TextOf(ZScale::ZScaleLinear(0, 4, 1, ZString())->GetLabels()[2]), "2");
}

TEST(ZScaleTest, DecibelScalesPlaceLabelsAtTheAmplitudeOrItsRoot)
{
    auto scale = ZScale::CreateDecibelScale(0);
    const auto& labels = scale->GetLabels();
    // One label for silence and 121 for -120 to 0 dB, so d dB is found at index 121 + d.
    ASSERT_EQ(labels.size(), 122u);
    EXPECT_EQ(TextOf(labels[0]), "silence");
    EXPECT_EQ(labels[0].position, 0.0);
    EXPECT_EQ(TextOf(labels[1]), "-120 dB");
    // This scale uses the root of the amplitude, 10^(d / 40): -120 dB gives 10^-3, where the
    // amplitude itself would be 10^-6.
    EXPECT_NEAR(labels[1].position, 1e-3, 1e-15);
    EXPECT_EQ(TextOf(labels.back()), "0 dB");
    EXPECT_DOUBLE_EQ(labels.back().position, 1.0);
    EXPECT_EQ(labels[121 - 6].importance, 0);  // -6 dB
    EXPECT_EQ(labels[121 - 3].importance, 1);  // -3 dB
    EXPECT_EQ(labels[121 - 1].importance, 2);  // -1 dB

    auto top6 = ZScale::CreateDecibelScale(6);
    EXPECT_EQ(TextOf(top6->GetLabels().back()), "6 dB");
    EXPECT_DOUBLE_EQ(top6->GetLabels().back().position, 1.0);
    // Index 121 is still 0 dB, as the extra labels follow it. With the top at 6 dB it moves down
    // to 10^(-6 / 40), about 0.708.
    EXPECT_NEAR(top6->GetLabels()[121].position, std::pow(10.0, -6.0 / 40.0), 1e-12);

    auto linear = ZScale::CreateDecibelScaleLinear(0);
    const auto& lin = linear->GetLabels();
    ASSERT_EQ(lin.size(), 92u);
    // Here the position is the amplitude itself, 10^(d / 20), so -20 dB lies at 0.1. The labels
    // begin at -90 dB, which makes the index 91 + d.
    EXPECT_NEAR(lin[91 - 20].position, 0.1, 1e-12);  // -20 dB
    EXPECT_EQ(lin[91 - 24].importance, 1);
    EXPECT_EQ(lin[91 - 23].importance, 0);
    EXPECT_EQ(lin[1].importance, 3);  // -90 dB
}

TEST(ZScaleTest, FrequencyScaleTakesTheTableEntriesInRange)
{
    auto scale = ZScale::CreateFrequencyScale(20, 20000);
    const auto& labels = scale->GetLabels();
    ASSERT_EQ(labels.size(), 57u);
    EXPECT_EQ(TextOf(labels.front()), "20");
    EXPECT_DOUBLE_EQ(labels.front().position, 0.0);
    EXPECT_EQ(TextOf(labels.back()), "20k");
    EXPECT_NEAR(labels.back().position, 1.0, 1e-12);
    struct Expected
    {
        const char* text;
        int importance;
    };
    auto importanceOf = [&](const char* text)
    {
        for (const ZScaleLabel& label : labels)
            if (TextOf(label) == text)
                return int(label.importance);
        // No expected rank is -1, so a frequency missing from the scale fails the comparison
        // instead of passing for a rank.
        return -1;
    };
    const Expected table[] = {{"50", 0},   {"30", 1},  {"25", 2},  {"1k", 0},  {"1.5k", 2}, {"3k", 1},
                              {"9.5k", 2}, {"10k", 0}, {"12k", 2}, {"18k", 2}, {"20k", 0},  {"700", 1}};
    for (const Expected& e : table)
        EXPECT_EQ(importanceOf(e.text), e.importance) << e.text;
    // 1 kHz sits a third of the way up three decades.
    for (const ZScaleLabel& label : labels)
        if (TextOf(label) == "1k")
        {
            // The axis is logarithmic: 1000 / 20 = 50 against 20000 / 20 = 1000, which puts 1 kHz
            // at about 0.566. The base of the logarithm cancels out.
            EXPECT_NEAR(label.position, std::log(50.0) / std::log(1000.0), 1e-12);
        }
    EXPECT_EQ(TextOf(ZScale::CreateFrequencyScale(25, 20000)->GetLabels().front()), "25");
}

TEST(ZScaleTest, TimeScaleRanksMillisecondsAndSwitchesToSecondsForLongAxes)
{
    ZScale scale;
    scale.CreateTimeScale(0, 2, 0.5, ZScale::kNoTimeLimit);
    const auto& labels = scale.GetLabels();
    // A period of 0.5 s is 500 ms, which is split into steps of 4 ms: 2000 / 4 + 1 = 501 labels.
    // Index 250 is thus 1000 ms.
    ASSERT_EQ(labels.size(), 501u);
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const int32_t ms = int32_t(i) * 4;
        const int32_t expected = ms % 500 == 0 ? 0 : ms % 100 == 0 ? 1 : ms % 20 == 0 ? 2 : 3;
        ASSERT_EQ(labels[i].importance, expected) << ms;
    }
    EXPECT_EQ(TextOf(labels[0]), "0 s");
    EXPECT_EQ(TextOf(labels[1]), "4ms");
    EXPECT_EQ(TextOf(labels[250]), "1 s");
    EXPECT_DOUBLE_EQ(labels[250].position, 0.5);

    scale.CreateTimeScale(0, 20, 0.5, ZScale::kNoTimeLimit);
    bool sawComma = false;
    // On the long axis half a second is written in seconds, with a decimal comma and no unit. The
    // label is searched for by its text, so the test doesn't depend on the step chosen for this
    // length.
    for (const ZScaleLabel& label : scale.GetLabels())
        sawComma = sawComma || TextOf(label) == "0,5";
    EXPECT_TRUE(sawComma);

    // A limit ends the labels before the end of the axis.
    scale.CreateTimeScale(0, 2, 0.5, 1.0);
    EXPECT_EQ(scale.GetLabels().size(), 251u);
    EXPECT_DOUBLE_EQ(scale.GetLabels().back().position, 1.0);

    // Fractional milliseconds: one label per period, all of them ranked first.
    scale.CreateTimeScale(0, 0.0015, 0.0005, ZScale::kNoTimeLimit);
    EXPECT_GE(scale.GetLabels().size(), 3u);
    scale.CreateTimeScale(0, 1.00025, 0.2500625, ZScale::kNoTimeLimit);
    // 1.00025 / 0.2500625 = 4 periods, hence 5 labels. The third lies at 500.125 ms and its
    // caption shows whole milliseconds only.
    ASSERT_EQ(scale.GetLabels().size(), 5u);
    EXPECT_EQ(TextOf(scale.GetLabels()[2]), "500ms");
    EXPECT_EQ(scale.GetLabels()[3].importance, 0);
    scale.CreateTimeScale(2, 1, 0.5, ZScale::kNoTimeLimit);
    // An end before the start leaves no labels, and the five from the call before are gone as
    // well.
    EXPECT_TRUE(scale.GetLabels().empty());
}

TEST(ZScaleTest, BarScaleLabelsFourBarsOfFourBeats)
{
    auto scale = ZScale::CreateBarScale();
    const auto& labels = scale->GetLabels();
    ASSERT_EQ(labels.size(), 17u);
    const char* texts[] = {"1",   "1.2", "1.3", "1.4", "2",   "2.2", "2.3", "2.4", "3",
                           "3.2", "3.3", "3.4", "4",   "4.2", "4.3", "4.4", ""};
    for (size_t i = 0; i < 17; ++i)
    {
        EXPECT_EQ(TextOf(labels[i]), texts[i]);
        EXPECT_DOUBLE_EQ(labels[i].position, i / 16.0);
        // The closing label at index 16 ranks with the bar starts. For the others the bar is i / 4
        // + 1 and the beat i % 4 + 1: index 6 is "2.3".
        EXPECT_EQ(labels[i].importance, i % 4 == 0 || i == 16 ? 0 : 1);
    }
}

TEST_F(ZScaleLayoutTest, WholeAxisShowsTheFirstLevelAndTicksTheNext)
{
    auto scale = ZScale::CreateFrequencyScale(20, 20000);
    ZScaleLayout layout;
    const ZRect axis{10, 200, 409, 215};
    EXPECT_TRUE(scale->LayoutLabels(drawer_, axis, ZScaleOrientation::Horizontal, layout, {}, 0.0, 1.0, 0));
    const auto texts = Texts(layout);
    ASSERT_GE(texts.size(), 4u);
    // The two ends come first in the output, whatever their place on the axis; the labels between
    // them start at index 2.
    EXPECT_EQ(texts[0], "20");
    EXPECT_EQ(texts[1], "20k");
    for (const ZScaleLabel& label : layout.labels)
        EXPECT_EQ(label.importance, 0) << TextOf(label);
    EXPECT_TRUE(Contains(texts, "1k"));
    EXPECT_TRUE(Contains(texts, "100"));
    ExpectNoOverlap(layout, true, 4);
    // The ticks are the 3-4-6-7-8-9 frequencies (plus level-0 labels that did not fit).
    int32_t rank1 = 0;
    for (const ZScaleTick& tick : layout.ticks)
    {
        EXPECT_GE(tick.pixel, 10.0);
        EXPECT_LE(tick.pixel, 409.0);
        // Finds the label behind a tick by exact equality of positions, so the layout has to hand
        // the position on without recomputing or rounding it.
        for (const ZScaleLabel& label : scale->GetLabels())
            if (label.position == tick.position && label.importance == 1)
                ++rank1;
    }
    EXPECT_EQ(rank1, 6 * 3 - 0);  // 30..90, 300..900, 3k..9k
    // Boxes span the axis across; the first starts at its pixel and the last ends at it.
    EXPECT_EQ(layout.labels[0].rectangle.left, 10);
    EXPECT_EQ(layout.labels[0].rectangle.top, 200);
    EXPECT_EQ(layout.labels[0].rectangle.bottom, 215);
    EXPECT_EQ(layout.labels[1].rectangle.right, 409);
}

TEST_F(ZScaleLayoutTest, ZoomShowsMoreLevelsAndTicksOnlyInView)
{
    auto scale = ZScale::CreateDecibelScale(0);
    ZScaleLayout layout;
    const ZRect axis{0, 0, 40, 299};
    scale->LayoutLabels(drawer_, axis, ZScaleOrientation::Vertical, layout, {}, 0.0, 1.0, ZScale::kKeepFont);
    for (const ZScaleLabel& label : layout.labels)
        EXPECT_EQ(label.importance, 0);

    // A span of 0.3 shows levels 0 and 1 (every 3 dB in the upper part).
    layout.labels.clear();
    // The view from 0.7 to 1.0 reaches down to about -6.2 dB, since 10^(-6 / 40) is about 0.708.
    // So -3 dB, at about 0.841, is well inside it.
    EXPECT_TRUE(scale->LayoutLabels(drawer_, axis, ZScaleOrientation::Vertical, layout, {}, 0.7, 1.0, 0));
    bool sawLevel1 = false;
    for (const ZScaleLabel& label : layout.labels)
    {
        EXPECT_LE(label.importance, 1);
        sawLevel1 = sawLevel1 || label.importance == 1;
    }
    EXPECT_TRUE(sawLevel1);
    EXPECT_TRUE(Contains(Texts(layout), "-3 dB"));
    // Only the labels were cleared before this layout, so these bounds also demand that no tick
    // below 0.7 is left from the whole axis.
    for (const ZScaleTick& tick : layout.ticks)
    {
        EXPECT_GE(tick.position, 0.7 - 1e-12);
        // Strictly below 1.0: the 0 dB end is placed as a label and must not come back as a tick.
        EXPECT_LT(tick.position, 1.0);
    }
    ExpectNoOverlap(layout, false, 4);
    // Vertical: the top of the view is at the top of the axis, and pixels are flipped.
    for (const ZScaleLabel& label : layout.labels)
    {
        if (TextOf(label) != "0 dB")
            continue;
        // Position 1.0 is the end of the view, and on a vertical axis that is the first pixel, not
        // 299.
        EXPECT_DOUBLE_EQ(label.pixel, 0.0);
        EXPECT_EQ(label.rectangle.top, 0);
        EXPECT_EQ(label.rectangle.left, 0);
        EXPECT_EQ(label.rectangle.right, 40);
    }
    // A narrow view of an empty stretch returns false.
    layout.labels.clear();
    // The view lies between silence at 0 and -120 dB at 0.001, so no label falls into it.
    EXPECT_FALSE(scale->LayoutLabels(drawer_, axis, ZScaleOrientation::Vertical, layout, {}, 0.0001, 0.0005, 0));
}

TEST_F(ZScaleLayoutTest, EndsArePlacedWhateverTheirOverlapAndSingleLabelsAlone)
{
    ZScale scale;
    scale.CreateIntegerScale(0, 1, 1);
    ZScaleLayout layout;
    const ZRect narrow{0, 0, 5, 10};
    scale.LayoutLabels(drawer_, narrow, ZScaleOrientation::Horizontal, layout, {}, 0.0, 1.0, 0);
    // Six pixels are too tight for a normal fit, but the ends skip the overlap test. This is the
    // pair that ExpectNoOverlap leaves out.
    ASSERT_EQ(layout.labels.size(), 2u);
    EXPECT_EQ(TextOf(layout.labels[0]), "0");
    EXPECT_EQ(TextOf(layout.labels[1]), "1");

    layout.labels.clear();
    EXPECT_FALSE(ZScale().LayoutLabels(drawer_, narrow, ZScaleOrientation::Horizontal, layout, {}, 0.0, 1.0, 0));
    EXPECT_TRUE(layout.labels.empty());
}

TEST_F(ZScaleLayoutTest, HiddenLabelsFitUnlessTheyShareThePixelWithinTheGap)
{
    ZScale scale;
    scale.CreatePercentScale(0, 100, 20);
    ZScaleLayout layout;
    ZScaleLayoutOptions hidden;
    hidden.showLabels = false;
    // 500 pixels for 100 percent: every level-0 label fits.
    scale.LayoutLabels(drawer_, ZRect{0, 0, 500, 10}, ZScaleOrientation::Horizontal, layout, hidden, 0.0, 1.0, 0);
    // The multiples of 20 from 0 to 100, which stand 100 pixels apart.
    EXPECT_EQ(layout.labels.size(), 6u);
    for (const ZScaleLabel& label : layout.labels)
        EXPECT_EQ(label.extent, 0);
    // Zoomed to 9 %: every level shows, 91 labels on 101 pixels. Without a gap they all fit; a 4-pixel gap keeps
    // one in four or five.
    scale.CreateIntegerScale(0, 1000, 10);
    layout.labels.clear();
    hidden.gap = 0;
    scale.LayoutLabels(drawer_, ZRect{0, 0, 100, 10}, ZScaleOrientation::Horizontal, layout, hidden, 0.0, 0.09, 0);
    // The view covers 0 to 90, yet there are 92 labels: the end at 1000 is placed although it lies
    // outside the view.
    EXPECT_EQ(layout.labels.size(), 2u + 90u);  // both ends, and 1 to 90
    layout.labels.clear();
    hidden.gap = 4;
    scale.LayoutLabels(drawer_, ZRect{0, 0, 100, 10}, ZScaleOrientation::Horizontal, layout, hidden, 0.0, 0.09, 0);
    EXPECT_GT(layout.labels.size(), 15u);
    // With starts at least 4 pixels apart, 101 pixels hold at most 26 labels; the end outside the
    // view makes 27. The neighbours are only about 1.1 pixels apart, so most of them have to go.
    EXPECT_LT(layout.labels.size(), 30u);
    ExpectNoOverlap(layout, true, 4);
}

// A frequency axis along the bottom and a decibel axis up the left, laid out and painted as a graph editor does.
TEST_F(ZScaleLayoutTest, PictureOfAFrequencyAndADecibelAxis)
{
    // Used both to fill the bitmap and to find the ink afterwards; the two must agree, or the
    // whole background would count as ink.
    constexpr uint32_t kBackground = 0xFF181C22u;
    target_.Fill(ZColor(kBackground));
    const ZRect plot{44, 8, 391, 275};
    auto paintAxis = [&](ZScale& scale, const ZRect& axis, ZScaleOrientation orientation)
    {
        ZScaleLayout layout;
        scale.LayoutLabels(drawer_, axis, orientation, layout, {}, 0.0, 1.0, 0);
        const bool horizontal = orientation == ZScaleOrientation::Horizontal;
        auto grid = [&](double pixel, ZColor color)
        {
            const int32_t p = int32_t(pixel);
            // Left equals right, or top equals bottom: a ZRect includes both its edges, so this is
            // a line one pixel thick.
            drawer_.FillRectangle(horizontal ? ZRect{p, plot.top, p, plot.bottom} : ZRect{plot.left, p, plot.right, p},
                                  color, ZBlendMode::AlphaBlend);
        };
        // Ticks are drawn before labels, so a label's brighter line stays on top where both fall
        // on the same pixel.
        for (const ZScaleTick& tick : layout.ticks)
            grid(tick.pixel, ZColor(0xFF262B33u));
        for (const ZScaleLabel& label : layout.labels)
        {
            grid(label.pixel, ZColor(0xFF3A4250u));
            label.caption.Paint(drawer_, label.rectangle);
        }
        return layout.labels.size();
    };
    auto frequency = ZScale::CreateFrequencyScale(20, 20000);
    auto decibels = ZScale::ZScaleLinear(-60, 0, 6, "dB");
    EXPECT_GE(paintAxis(*frequency, ZRect{plot.left, plot.bottom + 4, plot.right, plot.bottom + 20},
                        ZScaleOrientation::Horizontal),
              6u);
    EXPECT_GE(paintAxis(*decibels, ZRect{0, plot.top, plot.left - 4, plot.bottom}, ZScaleOrientation::Vertical), 5u);
    // Measured after both axes are painted, so the bounds cover the captions and the grid lines
    // together.
    const ZRect ink = texttest::InkBounds(target_, kBackground);
    EXPECT_LE(ink.bottom, 299);
    EXPECT_GE(ink.right, 380);
    // The picture is written only when the environment names a folder; the checks above run either
    // way.
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture picture{target_.GetWidth(), target_.GetHeight(), texttest::BitmapWords(target_)};
        testsupport::WritePng(std::string(folder) + "/scale_axes.png", testsupport::ScalePicture(picture, 2));
    }
}
}  // namespace scaletest
