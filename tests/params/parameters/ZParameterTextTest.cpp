// Host normalised value <-> value <-> text for every value shape, with the exact texts.
#include "library/params/parameters/ZStandardParameters.h"

#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testsupport::Utf8;

namespace
{
// The position in this array is the list index, and the count is passed separately, so a test can
// use just the first entry.
const char* const kModes[] = {"Hall", "Room", "Plate"};

// Holds one parameter for each mapping. The tests build a new set for each row, so no row sees
// values left by another.
struct Shapes
{
    Shapes() { identity.GetValue().SetFormat("{0.2}"); }
    ZValueParameter identity{-10, 10, 0};
    // The value is the fourth power of the normalised number times the range: 0.5^4 * 10 = 0.625
    // seconds, shown as 625 ms.
    ZTimeParameter quartic{std::make_unique<ZBoundTime>(ZValueBinding<double>(0.0), 0, 10)};
    // This one uses the square, so 0.5 gives 0.25 seconds, and exactly 0 is shown as a word
    // instead of a time.
    ZTimeOffParameter squareOff{std::make_unique<ZBoundTimeOff>(ZValueBinding<double>(0.0), 0, 1)};
    // Equal steps multiply the frequency by equal factors: 20 * 1000^0.5 is about 632.46 Hz at the
    // midpoint.
    ZFrequencyParameter frequency{std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(1000.0), 20, 20000)};
    // The value is linear, but the text shows the level of its square: 2 is an amplitude of 4,
    // about 12 dB.
    ZGainParameter gain{std::make_unique<ZBoundGain>(ZValueBinding<double>(1.0), 0, 2)};
    ZDecibelParameter decibels{ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -60, 12)};
    ZListParameter list{kModes, 3, 0};
    ZSwitchParameter toggle;
};

// One table shape serves both directions: the first test goes from the normalised number to value
// and text, the second from text back to the number.
struct Row
{
    const char* shape;
    double normalised;
    double value;
    const char* text;
};

ZParameter& ParameterOf(Shapes& s, const std::string& shape)
{
    if (shape == "identity")
        return s.identity;
    if (shape == "quartic")
        return s.quartic;
    if (shape == "square-off")
        return s.squareOff;
    if (shape == "log-frequency")
        return s.frequency;
    if (shape == "gain")
        return s.gain;
    if (shape == "decibel")
        return s.decibels;
    if (shape == "list")
        return s.list;
    // The switch is the fallback for any name not matched above, so shape names in the rows must
    // be spelled exactly.
    return s.toggle;
}

double ValueOf(ZParameter& parameter)
{
    if (auto* value = dynamic_cast<ZValueParameter*>(&parameter))
        return value->GetCurrentValue();
    if (auto* list = dynamic_cast<ZListParameter*>(&parameter))
        return list->GetIndex();
    // The static_cast is unchecked and relies on the two casts before it having ruled out value
    // and list parameters. A new kind of shape needs its own branch above.
    return static_cast<ZSwitchParameter&>(parameter).GetState() ? 1 : 0;
}
}

TEST(ZParameterText, NormalisedValueAndTextForEveryShape)
{
    const Row rows[] = {
        {"identity", 0.0, -10, "-10.00"},
        {"identity", 0.25, -5, "-5.00"},
        {"identity", 0.5, 0, "0.00"},
        {"identity", 1.0, 10, "10.00"},
        {"quartic", 0.0, 0, "0 ms"},
        {"quartic", 0.5, 0.625, "625 ms"},
        {"quartic", 1.0, 10, "10000 ms"},
        {"square-off", 0.0, 0, "Off"},
        {"square-off", 0.5, 0.25, "250 ms"},
        {"square-off", 1.0, 1, "1000 ms"},
        {"log-frequency", 0.0, 20, "20.00 Hz"},
        {"log-frequency", 0.5, 632.45553203367592, "632.5 Hz"},
        {"log-frequency", 1.0, 20000, "20.0 kHz"},
        {"gain", 0.0, 0, "silence"},
        {"gain", 0.5, 1, "0.00 dB"},
        {"gain", 1.0, 2, "12.0 dB"},
        {"decibel", 0.0, -60, "-60.00 dB"},
        {"decibel", 0.5, -24, "-24.00 dB"},
        {"decibel", 1.0, 12, "+12.00 dB"},
        {"list", 0.0, 0, "Hall"},
        {"list", 0.5, 1, "Room"},
        {"list", 1.0, 2, "Plate"},
        {"switch", 0.0, 0, "Off"},
        {"switch", 0.49, 0, "Off"},
        {"switch", 0.5, 1, "On"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.shape) + " at " + std::to_string(row.normalised));
        Shapes shapes;
        ZParameter& parameter = ParameterOf(shapes, row.shape);
        // Checked before anything is set, since this conversion works from its argument and not
        // from the parameter's current value.
        EXPECT_EQ(Utf8(parameter.NormalizedToText(row.normalised)), row.text);
        // Moves to the far end first, so that the next call is a real change. The identity
        // parameter, for one, starts at 0, which is already its value for 0.5.
        parameter.SetNormalized(row.normalised == 0 ? 1.0 : 0.0);
        parameter.SetNormalized(row.normalised);
        EXPECT_NEAR(ValueOf(parameter), row.value, 1e-9);
        EXPECT_EQ(Utf8(parameter.GetValueText()), row.text);
        // Back from the value to the host's number (a switch reads 1 for anything at or above 0.5).
        const double expectedBack = std::string(row.shape) == "switch" ? row.value : row.normalised;
        EXPECT_NEAR(parameter.GetNormalized(), expectedBack, 1e-12);
    }
}

TEST(ZParameterText, TypedTextBecomesTheNormalisedValue)
{
    // A bare number is read in the unit the shape displays, so "625" means milliseconds, while a
    // typed unit such as kHz is honoured. Words match whatever their case, and the switch row "
    // OFF " shows that surrounding spaces are ignored.
    const Row rows[] = {
        {"identity", 0.75, 5, "5"},
        {"quartic", 0.5, 0.625, "625"},
        {"square-off", 0.5, 0.25, "250 ms"},
        {"log-frequency", 0.5, 632.45553203367592, "632.45553203367592"},
        {"log-frequency", 1.0, 20000, "20 kHz"},
        {"gain", 0.5, 1, "0"},
        {"decibel", 0.5, -24, "-24.00 dB"},
        {"list", 1.0, 2, "plate"},
        {"switch", 0.0, 0, "Off"},
        {"switch", 0.0, 0, "off"},
        {"switch", 0.0, 0, " OFF "},
        {"switch", 0.0, 0, "0"},
        {"switch", 1.0, 1, "On"},
        {"switch", 1.0, 1, "1"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.shape) + " from \"" + row.text + "\"");
        Shapes shapes;
        ZParameter& parameter = ParameterOf(shapes, row.shape);
        // The tolerance is tighter than the displayed text, which is why the frequency row spells
        // out all its digits: the rounded 632.5 would miss 0.5 by about 0.00001.
        EXPECT_NEAR(parameter.TextToNormalized(row.text), row.normalised, 1e-9);
    }
    Shapes shapes;
    // Traced: -6 dB is an amplitude of about 0.501, its square root about 0.708, and half of that,
    // for the range 0 to 2, about 0.354.
    EXPECT_NEAR(shapes.gain.TextToNormalized("-6"), std::sqrt(std::pow(10.0, -6.0 / 20)) / 2, 1e-12);
}

TEST(ZParameterText, OtherClassesShowTheirUnits)
{
    ZPercentParameter percent;
    EXPECT_EQ(Utf8(percent.NormalizedToText(0.5)), "50.0%");
    EXPECT_DOUBLE_EQ(percent.TextToNormalized("25"), 0.25);

    ZPanParameter pan(std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0.0), -1, 1));
    EXPECT_EQ(Utf8(pan.NormalizedToText(0.5)), "center");
    EXPECT_EQ(Utf8(pan.NormalizedToText(1)), "100% right");

    // This scale runs downwards: the shown value falls from 20.00 to 0.05 as the normalised number
    // rises.
    ZRootScaledParameter quality;
    EXPECT_EQ(Utf8(quality.NormalizedToText(0)), "20.00");
    EXPECT_EQ(Utf8(quality.NormalizedToText(1)), "0.05");
    EXPECT_NEAR(quality.TextToNormalized("0.05"), 1.0, 1e-12);

    // Positive values carry a plus sign, as -12 + 0.75 * 24 = 6 shows, while zero is written
    // without sign or decimals.
    ZSignedValueParameter pitch(std::make_unique<ZBoundSignedDouble>(ZValueBinding<double>(0.0), -12, 12));
    EXPECT_EQ(Utf8(pitch.NormalizedToText(0.5)), "0");
    EXPECT_EQ(Utf8(pitch.NormalizedToText(0.75)), "+6.00");

    // Here the value itself is the base-10 logarithm, and its limits are logarithms too; only the
    // text is in hertz. A negative frequency has no logarithm, so "-5" ends at the lower limit.
    ZLogFrequencyParameter logHz(
        std::make_unique<ZBoundDouble>(ZValueBinding<double>(3.0), std::log10(20.0), std::log10(20000.0)));
    EXPECT_EQ(Utf8(logHz.NormalizedToText(1)), "20.0 kHz");
    EXPECT_NEAR(logHz.TextToNormalized("20 Hz"), 0, 1e-12);
    EXPECT_EQ(logHz.TextToNormalized("-5"), 0);

    ZTimeOffParameter peak;
    // A tiny value above zero already counts as the off position, so rounding in a host cannot
    // turn the word into "0 ms".
    EXPECT_EQ(Utf8(peak.NormalizedToText(1e-10)), "Peak");
    EXPECT_EQ(Utf8(peak.NormalizedToText(0.1)), "10 ms");

    ZFrequencyMaxTextParameter lowPass(
        std::make_unique<ZBoundLogFrequencyMaxText>(ZValueBinding<double>(20000.0), 20, 20000));
    // The top end has the same tolerance: just below 1 still gives the word rather than 20.0 kHz.
    EXPECT_EQ(Utf8(lowPass.NormalizedToText(1 - 1e-10)), "Off");
    EXPECT_EQ(Utf8(lowPass.NormalizedToText(0)), "20.00 Hz");

    ZRatioParameter ratio(std::make_unique<ZBoundRatio>(ZValueBinding<double>(4.0), 0, 20));
    EXPECT_EQ(Utf8(ratio.GetValueText()), "4.00 : 1");
}

TEST(ZParameterText, SingleItemListAndEmptyRangeNeverDivideByZero)
{
    // One item leaves count - 1 = 0 as the divisor, so the normalised value has to be 0 by rule,
    // and any number set selects index 0.
    ZListParameter single(kModes, 1, 0);
    EXPECT_EQ(single.GetNormalized(), 0);
    EXPECT_EQ(single.GetDefaultNormalized(), 0);
    single.SetNormalized(0.9);
    EXPECT_EQ(single.GetIndex(), 0);

    // With equal limits, (value - min) / (max - min) would be 0 / 0. The resulting NaN equals
    // nothing, so these checks would fail on it.
    ZValueParameter flat(3, 3, 3);
    EXPECT_EQ(flat.GetNormalized(), 0);
    EXPECT_EQ(flat.GetEffectiveNormalized(), 0);
    EXPECT_EQ(flat.GetDefaultNormalized(), 0);
    ZFrequencyParameter flatHz(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(100.0), 100, 100));
    EXPECT_EQ(flatHz.GetNormalized(), 0);
    EXPECT_EQ(flatHz.GetEffectiveNormalized(), 0);
    ZIntegerParameter flatInt(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(2), 2, 2));
    EXPECT_EQ(flatInt.GetNormalized(), 0);
    EXPECT_EQ(flatInt.GetDefaultNormalized(), 0);
}

TEST(ZParameterText, IntegerAndPowerOfTwoRounding)
{
    ZIntegerParameter integer(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(0), 0, 4));
    EXPECT_TRUE(integer.SetNormalized(0.625));  // 2.5 -> 2 (ties to even)
    EXPECT_EQ(integer.GetCurrentValue(), 2);
    // 0.5 * 4 is 2, the value already held, so the call reports no change.
    EXPECT_FALSE(integer.SetNormalized(0.5));
    // Counts the values 0 to 4, both ends included, not the four gaps between them.
    EXPECT_EQ(integer.GetStepCount(), 5);
}
