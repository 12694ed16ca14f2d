/*
 * Checks the parameters that carry a unit or a curve: times, frequencies, gain, ratio, width,
 * panorama and percentages. Each test wraps a starting number in a binding, gives it a range, and
 * follows it through position, value and text, often in both directions so that the curve and its
 * inverse must agree. Captions such as "Off" replace the number at an end of the range. The popup
 * test swaps in a process-wide factory and has to take it out again before it ends.
 */
#include "library/params/values/ZBoundUnits.h"

#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using testsupport::Utf8;

namespace
{
// The starting number also becomes the default, which decides later whether a store writes the
// value.
ZValueBinding<double> Start(double v) { return ZValueBinding<double>(v); }

// Counts which kind of editor a value asks for and keeps the range passed with the latest note
// request. It creates no view, so the counters, not the returned null, tell the requests apart.
struct RecordingFactory : ZPopupEditorFactory
{
    ZParameterView* CreateTempoSyncEditor(ZParameterView*, ZBoundValue&) override
    {
        ++syncEditors;
        return nullptr;
    }
    ZParameterView* CreateNoteFrequencyEditor(ZParameterView*, ZBoundValue&, double minimum, double maximum) override
    {
        ++noteEditors;
        lastMinimum = minimum;
        lastMaximum = maximum;
        return nullptr;
    }
    ZParameterView* CreatePianoEditor(ZParameterView*, ZBoundValue&) override
    {
        ++pianoEditors;
        return nullptr;
    }
    int syncEditors = 0, noteEditors = 0, pianoEditors = 0;
    double lastMinimum = 0, lastMaximum = 0;
};
}

TEST(ZBoundUnits, TimeIsQuarticAndTypedInMilliseconds)
{
    ZBoundTime time(Start(0), 0, 10);
    // The curve is maximum * position^4 here: 10 * 0.5^4 = 0.625, and the inverse takes the fourth
    // root.
    EXPECT_DOUBLE_EQ(time.PositionToValue(0.5), 0.625);
    EXPECT_DOUBLE_EQ(time.ValueToPosition(0.625), 0.5);
    // Text is in milliseconds while the value is in seconds, so 250 is kept as 0.25.
    EXPECT_TRUE(time.ParseValue("250"));
    EXPECT_DOUBLE_EQ(time.Get(), 0.25);
    EXPECT_EQ(Utf8(time.FormatValue()), "250 ms");
    EXPECT_TRUE(time.SetFromDuration(2));
    EXPECT_EQ(time.Get(), 2);
}

TEST(ZBoundUnits, WheelPositionStepMovesTheKnobNotTheValue)
{
    ZBoundTime time(Start(0), 0, 10);
    ASSERT_TRUE(time.StepFine(1));
    const double nearBottom = time.Get();
    // One fine step adds 0.00025 to the position. From the bottom that is 10 * 0.00025^4, about
    // 4e-14 s; near 0.9 the same step is worth about 0.007 s. A step on the value itself would
    // make both moves equal.
    EXPECT_NEAR(time.GetPosition(), 0.00025, 1e-12);
    time.SetPosition(0.9);
    const double before = time.Get();
    time.StepFine(1);
    EXPECT_GT(time.Get() - before, 1000 * nearBottom);
}

TEST(ZBoundUnits, LogarithmicFrequency)
{
    ZBoundLogFrequency frequency(Start(1000), 20, 20000);
    // Halfway on a logarithmic scale is the geometric mean of the ends, sqrt(20 * 20000), about
    // 632.46 Hz, and not the arithmetic 10010 Hz.
    EXPECT_NEAR(frequency.PositionToValue(0.5), std::sqrt(20.0 * 20000.0), 1e-9);
    EXPECT_NEAR(frequency.ValueToPosition(632.4555320336759), 0.5, 1e-12);
    // A duration sets the frequency whose period it is: 1 / 0.01 s = 100 Hz. Zero has no such
    // frequency and is refused.
    EXPECT_TRUE(frequency.SetFromDuration(0.01));
    EXPECT_NEAR(frequency.Get(), 100, 1e-9);
    EXPECT_FALSE(frequency.SetFromDuration(0));
    EXPECT_TRUE(frequency.ParseValue("1.5 kHz"));
    EXPECT_DOUBLE_EQ(frequency.Get(), 1500);
    EXPECT_EQ(Utf8(frequency.FormatValue()), "1500 Hz");
    // The block is converted in place: positions go in and frequencies come out of the same array.
    double block[3] = {0, 0.5, 1};
    frequency.PositionsToValues(block, 3);
    EXPECT_NEAR(block[0], 20, 1e-9);
    EXPECT_NEAR(block[2], 20000, 1e-6);
}

TEST(ZBoundUnits, FrequencyStepsFollowTheRange)
{
    ZBoundFrequencyLinear wide(Start(1000), 20, 20000);
    EXPECT_EQ(wide.GetStep(), 1);
    EXPECT_EQ(wide.GetCoarseStep(), 100);
    // A range of 50 Hz takes 1% and 10% of itself as steps, 0.5 and 5, where the wide range above
    // has 1 and 100.
    ZBoundFrequency narrow(Start(10), 0, 50);
    EXPECT_DOUBLE_EQ(narrow.GetStep(), 0.5);
    EXPECT_DOUBLE_EQ(narrow.GetCoarseStep(), 5);
}

TEST(ZBoundUnits, GainIsTheSquareRootOfTheLinearGain)
{
    ZBoundGain gain(Start(1), 0, 2);
    EXPECT_EQ(Utf8(gain.FormatValue()), "0.00 dB");
    EXPECT_TRUE(gain.ParseValue("-6"));
    // -6 dB is a linear gain of about 0.5012, and the stored value is its square root, about
    // 0.7079. Code that needs the linear gain has to square the value.
    EXPECT_NEAR(gain.Get(), std::sqrt(std::pow(10.0, -6.0 / 20)), 1e-12);
    EXPECT_NEAR(gain.Get(), 0.7079, 1e-4);
}

TEST(ZBoundUnits, RatioTexts)
{
    ZBoundRatio ratio(Start(4), 0, 20);
    EXPECT_EQ(Utf8(ratio.FormatValue()), "4.00 : 1");
    // Below one the text is not the reciprocal: 0.5 reads "1 : 1.50", not "1 : 2.00". Parsing has
    // to undo the same rule, which the round trips below check for both forms.
    ratio.Set(0.5);
    EXPECT_EQ(Utf8(ratio.FormatValue()), "1 : 1.50");
    ratio.Set(20);
    EXPECT_EQ(Utf8(ratio.FormatValue()), "Infinity");
    EXPECT_NEAR(ratio.ParsePosition("1 : 1.50"), ratio.ValueToPosition(0.5), 1e-12);
    EXPECT_NEAR(ratio.ParsePosition("4.00 : 1"), ratio.ValueToPosition(4), 1e-12);
    EXPECT_TRUE(ratio.ParseValue("1 : 1.50"));
    EXPECT_NEAR(ratio.Get(), 0.5, 1e-12);
}

TEST(ZBoundUnits, CaptionsAtTheEnds)
{
    ZStereoWidthValue width(Start(0), 0, 2);
    EXPECT_EQ(Utf8(width.FormatValue()), "Mono");
    EXPECT_EQ(width.GetOriginFraction(), 0);
    width.Set(1);
    EXPECT_EQ(Utf8(width.FormatValue()), "100.0%");

    ZBoundTimeOff timeOff(Start(0), 0, 1);
    EXPECT_EQ(Utf8(timeOff.FormatValue()), "Off");
    // A position this close to the minimum counts as being on it, so a tiny rounding error does
    // not replace the caption with a number.
    EXPECT_EQ(Utf8(timeOff.FormatPosition(1e-11)), "Off");
    // This curve is quadratic: 0.5^2 of 1 s is 250 ms, where the quartic ZBoundTime would give
    // 62.5 ms.
    EXPECT_EQ(Utf8(timeOff.FormatPosition(0.5)), "250 ms");
    // The caption is display only: the number is stored and loaded as usual.
    ZXMLNode node("s");
    timeOff.Set(0.0);
    timeOff.SetKey("t");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    // The value has to differ from the default 0, or the save would write nothing and the load
    // would prove nothing.
    timeOff.Set(0.5);
    timeOff.LoadStore(save);
    ZBoundTimeOff loaded(Start(0), 0, 1);
    loaded.SetKey("t");
    ZStoreContext load{0, &node};
    loaded.LoadStore(load);
    EXPECT_EQ(loaded.Get(), 0.5);

    ZBoundMaxText maxText(Start(0), -60, 0);
    maxText.SetCaptionText("Off");
    maxText.Set(0);
    EXPECT_EQ(Utf8(maxText.FormatValue()), "Off");
    // The caption at the maximum has the same tolerance as the one at the minimum.
    EXPECT_EQ(Utf8(maxText.FormatPosition(1 - 1e-11)), "Off");

    ZBoundLogFrequencyMaxText lowPass(Start(20000), 20, 20000);
    EXPECT_EQ(Utf8(lowPass.FormatPosition(1)), "Off");
    EXPECT_EQ(Utf8(lowPass.FormatPosition(0)), "20.00 Hz");
}

TEST(ZBoundUnits, SignedValueAndPanorama)
{
    // A value within rounding error of zero is shown as a bare 0, without sign or decimals.
    ZBoundSignedDouble pitch(Start(1e-11), -12, 12);
    EXPECT_EQ(Utf8(pitch.FormatValue()), "0");
    pitch.Set(1.5);
    EXPECT_EQ(Utf8(pitch.FormatValue()), "+1.50");
    EXPECT_EQ(pitch.GetOriginPosition(), 0.5);

    ZBoundPanorama pan(Start(-0.25), -1, 1);
    EXPECT_EQ(Utf8(pan.FormatValue()), "25% left");
    // A number typed without a side counts as right: 50 becomes +0.5, while left is negative.
    EXPECT_TRUE(pan.ParseValue("50"));
    EXPECT_EQ(pan.Get(), 0.5);
}

TEST(ZBoundUnits, ShapesConvertBlocks)
{
    ZBoundPercentQuadratic quadratic(Start(0), 0, 1);
    double q[2] = {0.5, 1};
    quadratic.PositionsToValues(q, 2);
    EXPECT_DOUBLE_EQ(q[0], 0.25);
    // Maximum * position^4 gives 16 * 0.5^4 = 1, this time through the float version of the block
    // conversion.
    ZBoundFrequencyQuartic quartic(Start(0), 0, 16);
    float f[2] = {0.5f, 1};
    quartic.PositionsToValues(f, 2);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[1], 16.0f);
}

TEST(ZBoundUnits, PopupEditorsAreCreatedThroughTheFactory)
{
    RecordingFactory factory;
    SetPopupEditorFactory(&factory);
    ZBoundTime time(Start(0), 0, 1);
    time.CreatePopupEditor(nullptr);
    ZBoundLogFrequency audible(Start(100), 20, 20000);
    audible.CreatePopupEditor(nullptr);
    // This range starts where the audible one ends and gets no note editor: the count stays at 1
    // and the last maximum at 20000, not 40000.
    ZBoundFrequencyLinear ultrasonic(Start(30000), 20000, 40000);
    ultrasonic.CreatePopupEditor(nullptr);
    ZBoundPercent percent(Start(0), 0, 1);
    EXPECT_EQ(percent.CreatePopupEditor(nullptr), nullptr);
    // The factory is a local object, so it is unregistered before it goes out of scope; a later
    // popup request would otherwise reach a dead object. The checks before this line are
    // non-fatal, so a failed one cannot skip it.
    SetPopupEditorFactory(nullptr);
    EXPECT_EQ(factory.syncEditors, 1);
    EXPECT_EQ(factory.noteEditors, 1);
    EXPECT_EQ(factory.lastMaximum, 20000);
}

TEST(ZBoundUnits, AFloatRatioIsShownAndTypedAsAPercentage)
{
    ZBoundFloatPercent percent(ZValueBinding<float>(0.0f), -1.0f, 2.0f);
    // The typed number is a percentage and the value a fraction, so 50 becomes 0.5 and 0,5 becomes
    // 0.005. Small percentages are shown with a second decimal.
    EXPECT_TRUE(percent.ParseValue(ZString("50")));
    EXPECT_EQ(percent.Get(), 0.5f);
    EXPECT_EQ(Utf8(percent.FormatValue()), "50.0%");
    EXPECT_TRUE(percent.ParseValue(ZString("0,5")));  // a comma is a decimal point
    EXPECT_EQ(percent.Get(), 0.005f);
    EXPECT_EQ(Utf8(percent.FormatValue()), "0.50%");
    // The value it already has: no change.
    ZBoundFloatPercent again(ZValueBinding<float>(0.25f), 0.0f, 1.0f);
    EXPECT_FALSE(again.ParseValue(ZString("25")));
    // Clamped before the answer: 100% already, 150% clamps back to it.
    EXPECT_TRUE(again.ParseValue(ZString("100")));
    EXPECT_FALSE(again.ParseValue(ZString("150")));
    EXPECT_EQ(again.Get(), 1.0f);
    // Positions name the value they stand for.
    EXPECT_EQ(Utf8(again.FormatPosition(0.5)), "50.0%");
    EXPECT_EQ(Utf8(again.FormatPosition(0.005)), "0.50%");
}

// Every clamp snaps to the nearest multiple of the step (halves up), then limits to the range, and marks the
// value set even when it did not move; a step that does not divide the range reaches the maximum only
// through the limit.
TEST(ZBoundUnits, AStepDoubleHoldsItsValueOnTheGrid)
{
    struct Case
    {
        double step, value, expected;
    };
    // Worked through: 0.125 / 0.01 = 12.5 goes up to 13 steps; 1.0 / 0.3 = 3.33 goes to 3 steps,
    // 0.9, although 1.0 is in range; 1.2 is 4 whole steps and is then limited to 1.0. Limiting
    // before snapping would turn 1.2 into 0.9.
    const Case cases[] = {
        {0.01, 0.123, 0.12}, {0.01, 0.125, 0.13}, {0.01, -0.005, 0.0}, {0.3, 0.95, 0.9},
        {0.3, 1.0, 0.9},     {0.3, 1.2, 1.0},     {0.01, 7.0, 1.0},
    };
    for (const Case& c : cases)
    {
        ZBoundStepDouble value(ZValueBinding<double>(0.0), 0.0, 1.0);
        value.SetGridStep(c.step);
        value.Set(c.value);
        value.Clamp();
        // A multiple of 0.01 or 0.3 is seldom exact in binary, hence the tolerance.
        EXPECT_NEAR(value.Get(), c.expected, 1e-12) << c.step << " " << c.value;
    }
    ZBoundStepDouble value(ZValueBinding<double>(), 0.0, 1.0);
    // Fatal, because a binding that started out set would make the check after the clamp
    // meaningless.
    ASSERT_FALSE(value.IsSet());
    value.Clamp();
    EXPECT_TRUE(value.IsSet());
    EXPECT_EQ(value.Get(), 0.0);
}
