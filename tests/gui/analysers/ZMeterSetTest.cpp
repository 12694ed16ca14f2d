// Meter scales: each kind built once on demand, with its range and read-out formatter.
#include "tests/gui/controls/graph/ZScaleLayoutFixture.h"

#include "library/gui/analysers/ZMeterSet.h"

#include <gtest/gtest.h>

namespace scaletest
{
// Checks that a meter set builds a scale the first time its kind is laid out and keeps it
// afterwards, and that each kind tested maps to the right range and read-out formatter. The set's
// current kind selects what LayoutScale works on, while GetBuiltScale looks a kind up without
// building it, so the tests can tell a scale not yet built from one that is kept.
TEST_F(ZScaleLayoutTest, MeterSetBuildsEachKindOnceAndFormatsItsValues)
{
    ZMeterSet set;
    ZScaleLayout layout;
    const ZRect axis{0, 0, 40, 200};
    // Neither value has a scale to lay out: LayoutScale returns false and adds no labels.
    for (int32_t kind : {0, 10})
    {
        set.kind = ZMeterScaleKind(kind);
        EXPECT_FALSE(set.LayoutScale(drawer_, axis, ZScaleOrientation::Vertical, layout, {}, 0.0, 1.0, 0));
        EXPECT_TRUE(layout.labels.empty());
    }
    set.kind = ZMeterScaleKind::Decibels80;
    // Selecting a kind builds nothing; the scale appears with the LayoutScale call that follows.
    EXPECT_EQ(set.GetBuiltScale(ZMeterScaleKind::Decibels80), nullptr);
    EXPECT_TRUE(set.LayoutScale(drawer_, axis, ZScaleOrientation::Vertical, layout, {}, 0.0, 1.0, 0));
    const ZScale* built = set.GetBuiltScale(ZMeterScaleKind::Decibels80);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(TextOf(built->GetLabels().front()), "-80 dB");
    EXPECT_EQ(TextOf(built->GetLabels().back()), "0 dB");
    layout.labels.clear();
    set.kind = ZMeterScaleKind::Percent;
    set.LayoutScale(drawer_, axis, ZScaleOrientation::Vertical, layout, {}, 0.0, 1.0, 0);
    set.kind = ZMeterScaleKind::Decibels80;
    set.LayoutScale(drawer_, axis, ZScaleOrientation::Vertical, layout, {}, 0.0, 1.0, 0);
    // Coming back from another kind must give the same object, so a pointer taken earlier still
    // matches.
    EXPECT_EQ(set.GetBuiltScale(ZMeterScaleKind::Decibels80), built);
    EXPECT_NE(set.GetBuiltScale(ZMeterScaleKind::Percent), nullptr);
    // A kind that was never laid out stays unbuilt.
    EXPECT_EQ(set.GetBuiltScale(ZMeterScaleKind::Loudness81), nullptr);
}

TEST(ZMeterScaleTest, KindsGiveTheirRangesAndFormatters)
{
    struct RangeCase
    {
        ZMeterScaleKind kind;
        ZValueFormatter formatter;
        double min, max;
    };
    // A null formatter means the kind has no read-out. The out-of-range value 12 falls back to the
    // same 0 to 1 range as None.
    const RangeCase cases[] = {
        {ZMeterScaleKind::None, nullptr, 0, 1},
        {ZMeterScaleKind::Percent, FormatValuePercent, 0, 1},
        {ZMeterScaleKind::BipolarPercent, FormatValuePercent, -1, 1},
        {ZMeterScaleKind::AmplitudeDecibels, FormatValueSquaredDecibels, 0, 1},
        {ZMeterScaleKind::Decibels48, FormatValueDecibels, -48, 48},
        {ZMeterScaleKind::Decibels80, FormatValueDecibels, -80, 0},
        {ZMeterScaleKind::Decibels40, FormatValueDecibels, -40, 0},
        {ZMeterScaleKind::Loudness27, FormatValueLoudness, -18, 9},
        {ZMeterScaleKind::Loudness54, FormatValueLoudness, -36, 18},
        {ZMeterScaleKind::Loudness81, FormatValueLoudness, -54, 27},
        {ZMeterScaleKind(12), nullptr, 0, 1},
    };
    for (const RangeCase& c : cases)
    {
        const ZMeterScaleRange& range = GetMeterScaleRange(c.kind);
        EXPECT_EQ(range.formatter, c.formatter) << int(c.kind);
        EXPECT_EQ(range.min, c.min) << int(c.kind);
        EXPECT_EQ(range.max, c.max) << int(c.kind);
    }
    struct TextCase
    {
        ZValueFormatter formatter;
        double value;
        const char* text;
    };
    // The squared form takes 40 * log10 of the value: 0.5 gives -12.04, shown as -12.0, and 0
    // reads as silence instead of minus infinity. Here values under 10 show two decimals and
    // larger ones show one. Positive decibels carry a plus sign, but zero decibels and positive
    // loudness do not.
    const TextCase texts[] = {
        {FormatValueSquaredDecibels, 0.5, "-12.0 dB"},
        {FormatValueSquaredDecibels, 0.9, "-1.83 dB"},
        {FormatValueSquaredDecibels, 0.0, "silence"},
        {FormatValueDecibels, 3.0, "+3.00 dB"},
        {FormatValueDecibels, -0.5, "-0.50 dB"},
        {FormatValueDecibels, 0.0, "0.00 dB"},
        {FormatValuePercent, 0.5, "50.0%"},
        {FormatValuePercent, 0.005, "0.50%"},
        {FormatValueLoudness, -3.0, "-3.00 LU"},
        {FormatValueLoudness, 1.25, "1.25 LU"},
    };
    for (const TextCase& t : texts)
        EXPECT_EQ(U8(t.formatter(t.value)), t.text) << t.value;
}

}  // namespace scaletest
