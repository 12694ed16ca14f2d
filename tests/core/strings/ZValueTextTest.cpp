/*
 * Pins the exact text of the value formatters, and the parsing of frequency text, with tables of
 * inputs and expected results. Most tables go through one helper that calls a formatter by
 * function pointer and compares the result as a std::string. Many rows sit right beside a
 * threshold where the number of decimals, the unit or the wording changes, so moving a threshold
 * breaks a row. The tests share no changing state and can run in any order.
 */
#include "library/core/strings/ZValueText.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using testsupport::ToStd;

struct DoubleCase
{
    double value;
    const char* expected;
};

// A wrong row does not stop the loop. Name and value are streamed because the rows all fail at the
// same source line and could not be told apart otherwise.
void ExpectTexts(ZString (*format)(double), std::initializer_list<DoubleCase> cases, const char* name)
{
    for (const DoubleCase& c : cases)
        EXPECT_EQ(ToStd(format(c.value)), c.expected) << name << "(" << c.value << ")";
}

// Ordered comparisons with NaN are false, so a limit test such as value < 1e-10 does not catch it;
// the NaN rows check that a fixed text still comes out.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ZValueTextTest, Milliseconds)
{
    // Input is in seconds, and the decimals follow the size in milliseconds: 0.01 gives 10 without
    // decimals, 0.0099 gives 9.9, 0.0005 gives 0.50 and 0.00005 gives 0.050.
    ExpectTexts(FormatMilliseconds,
                {{0.0, "0 ms"},
                 {5e-11, "0 ms"},
                 {0.25, "250 ms"},
                 {0.0025, "2.5 ms"},
                 {0.00005, "0.050 ms"},
                 {0.01, "10 ms"},
                 {0.0099, "9.9 ms"},
                 {-0.02, "-20 ms"},
                 {0.0005, "0.50 ms"},
                 {kNaN, "0 ms"}},
                "FormatMilliseconds");
}

TEST(ZValueTextTest, SecondsFromMs)
{
    // Whole seconds ignore msForm: 1000 gives 1 s both ways. For 1005 the rest of 5 has to be
    // padded to 005 before trailing zeros are dropped, otherwise it would read 1,5 like 1500.
    const struct
    {
        std::int32_t ms;
        bool msForm;
        const char* expected;
    } cases[] = {
        {0, false, "0 s"},      {0, true, "0 s"},         {1000, false, "1 s"},   {1000, true, "1 s"},
        {5000, false, "5 s"},   {1500, false, "1,5"},     {1500, true, "1500ms"}, {1250, false, "1,25"},
        {1005, false, "1,005"}, {1010, false, "1,01"},    {500, false, "0,5"},    {-1500, false, "-1,5"},
        {-2000, false, "-2 s"}, {-1500, true, "-1500ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToStd(FormatSecondsFromMs(c.ms, c.msForm)), c.expected) << c.ms << " " << c.msForm;
}

TEST(ZValueTextTest, Percent)
{
    ExpectTexts(FormatPercent, {{0.5, "50.0%"}, {0.005, "0.50%"}, {0.01, "1.0%"}, {0.0099, "0.99%"}, {-0.5, "-50.0%"}},
                "FormatPercent");
    ExpectTexts(FormatPercentSigned, {{0.25, "+25.0%"}, {0.0, "0.00%"}, {-0.25, "-25.0%"}, {0.005, "+0.50%"}},
                "FormatPercentSigned");
}

TEST(ZValueTextTest, Decibels)
{
    // The number is 20 * log10(gain), so 0.5 gives -6.02. From 10 dB in either direction one
    // decimal is left: 3.0 gives 9.54 but 3.1623 gives 10.0.
    ExpectTexts(FormatDecibels,
                {{1.0, "0.00 dB"},
                 {0.5, "-6.02 dB"},
                 {0.01, "-40.0 dB"},
                 {1e-10, "-200.0 dB"},
                 {9.9e-11, "silence"},
                 {3.1623, "10.0 dB"},
                 {3.0, "9.54 dB"},
                 {0.0, "silence"},
                 {-1.0, "silence"},
                 {kNaN, "silence"}},
                "FormatDecibels");
    ExpectTexts(FormatDecibelValue, {{1.0, "0.00"}, {0.5, "-6.02"}, {0.0, "-inf"}, {kNaN, "-inf"}},
                "FormatDecibelValue");
}

TEST(ZValueTextTest, Frequency)
{
    // Decimals and unit are chosen from the unrounded value: 999.99 keeps one decimal and becomes
    // 1000.0 Hz, and 9999.9 stays in Hz as 10000, although 10000.0 itself gives 10.0 kHz. Exact
    // halves go to the even digit, 1234.5 to 1234 and 1000.5 to 1000.
    ExpectTexts(FormatFrequency,
                {{0.0, "0 Hz"},
                 {9.9e-6, "0 Hz"},
                 {12345.0, "12.3 kHz"},
                 {1234.5, "1234 Hz"},
                 {440.0, "440.0 Hz"},
                 {12.5, "12.50 Hz"},
                 {0.5, "0.5000 Hz"},
                 {9999.9, "10000 Hz"},
                 {1000.5, "1000 Hz"},
                 {10000.0, "10.0 kHz"},
                 {999.99, "1000.0 Hz"},
                 {-440.0, "-440.0 Hz"},
                 {1.0, "1.000 Hz"},
                 {kNaN, "0 Hz"}},
                "FormatFrequency");
}

// The decimal logarithms of 20 Hz to 20 kHz, as the editor's log-frequency controls run.
TEST(ZValueTextTest, LogFrequency)
{
    ExpectTexts(FormatLogFrequency,
                {{3.0, "1000 Hz"},
                 {1.3010299956639813, "20.00 Hz"},
                 {4.301029995663981, "20.0 kHz"},
                 {2.0, "100.0 Hz"},
                 {-6.0, "0 Hz"}},
                "FormatLogFrequency");
}

TEST(ZValueTextTest, ParseFrequency)
{
    const struct
    {
        const char* text;
        double hertz;
    } cases[] = {{"1.5 kHz", 1500.0}, {"440", 440.0}, {"2,5KHZ", 2500.0}, {"100 Hz", 100.0}, {"", 0.0}, {"abc", 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseFrequency(ZString::FromCString(c.text)), c.hertz) << c.text;
}

TEST(ZValueTextTest, NoteNames)
{
    // The octave is the floor of note / 12, minus 1. Note -1 floors to -1 with rest 11, hence B-2;
    // truncating division would give the wrong octave. The smallest int32 floors to -178956971
    // with rest 4, hence E-178956972.
    const struct
    {
        std::int32_t note;
        const char* expected;
    } cases[] = {{60, "C4"},  {61, "C#4"},  {0, "C-1"},
                 {127, "G9"}, {69, "A4"},   {11, "B-1"},
                 {-1, "B-2"}, {-12, "C-2"}, {-2147483647 - 1, "E-178956972"}};
    for (const auto& c : cases)
        EXPECT_EQ(ToStd(FormatNoteName(c.note)), c.expected) << c.note;
}

TEST(ZValueTextTest, FrequencyAsNote)
{
    // The nearest note to 69 + 12 * log2(f / 440): 27.5 lies four octaves below A4, so 69 - 48 =
    // 21, A0. 4.0 comes to about -12.4, so note -12, C-2.
    ExpectTexts(FormatFrequencyAsNote,
                {{440.0, "A4"},
                 {261.63, "C4"},
                 {27.5, "A0"},
                 {8.1758, "C-1"},
                 {4.0, "C-2"},
                 {0.0, ""},
                 {-440.0, ""},
                 {1e-300, ""},
                 {kNaN, ""}},
                "FormatFrequencyAsNote");
}

TEST(ZValueTextTest, Cents)
{
    // Half-way between A4 and A#4 (note 69.5): rounds to the even note 70, 50 cents below it.
    const double halfAbove = 440.0 * std::pow(2.0, 0.5 / 12.0);
    // Half-way between G#4 and A4 (note 68.5): rounds to the even note 68, 50 cents above it.
    const double halfBelow = 440.0 * std::pow(2.0, -0.5 / 12.0);
    ExpectTexts(FormatCents, {{445.0, "+20 cents"}, {440.0, "0 cents"}, {435.0, "-20 cents"}, {0.0, ""}, {-5.0, ""}},
                "FormatCents");
    // A rounding error in pow or the logarithm can push the note to either side of the half, so
    // 69.5 may be read as 69 plus 50 cents or as 70 minus 50. Both texts are accepted.
    const std::string above = ToStd(FormatCents(halfAbove));
    const std::string below = ToStd(FormatCents(halfBelow));
    EXPECT_TRUE(above == "-50 cents" || above == "+50 cents") << above;
    EXPECT_TRUE(below == "-50 cents" || below == "+50 cents") << below;
    ExpectTexts(FormatFrequencyAsNoteCents,
                {{445.0, "A4 (+20 cents)"}, {440.0, "A4 (0 cents)"}, {261.63, "C4 (0 cents)"}, {0.0, ""}},
                "FormatFrequencyAsNoteCents");
}

TEST(ZValueTextTest, Pan)
{
    // The side comes from the sign of the unrounded value, so 0.004 reads 0% right and not center,
    // while 1e-11 is close enough to zero to count as center.
    ExpectTexts(FormatPan,
                {{0.0, "center"},
                 {1e-11, "center"},
                 {-1e-11, "center"},
                 {0.5, "50% right"},
                 {-0.25, "25% left"},
                 {0.004, "0% right"},
                 {1.0, "100% right"},
                 {-1.0, "100% left"},
                 {kNaN, "center"}},
                "FormatPan");
}

TEST(ZValueTextTest, Phase)
{
    // 1.0 is a full turn: 0.25 * 360 gives 90 degrees.
    ExpectTexts(
        FormatValueWithPercent,
        {{0.0, "0\u00b0 (0%)"}, {0.25, "90\u00b0 (25.0%)"}, {1.0, "360\u00b0 (100.0%)"}, {-0.5, "-180\u00b0 (-50.0%)"}},
        "FormatValueWithPercent");
}
}
