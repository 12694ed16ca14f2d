// The unit hosts are told, from the texts a parameter shows over its range.
#include "library/adapters/ZHostParameterShape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<ZString> Texts(const std::vector<const char*>& texts)
{
    std::vector<ZString> out;
    for (const char* text : texts)
        out.push_back(ZString::FromCString(text));
    return out;
}
}  // namespace

TEST(ZHostParameterShape, TheUnitIsTheOneTheNumberedTextsShare)
{
    struct Case
    {
        std::vector<const char*> texts;
        const char* unit;
    };
    const Case cases[] = {
        {{"-inf", "-12.0 dB", "0.00 dB", "+6.0 dB"}, "dB"},
        {{"Off", "25.0%", "100.0%"}, "%"},  // "Off" at an end has no number
        {{"20 Hz", "500 Hz", "2.0 kHz", "20.0 kHz"}, "Hz"},  // a unit and its multiple: the plain unit
        {{"350 ms", "1.20 s"}, "s"},
        {{"3.3 ms", "8.1 ms"}, "ms"},
        {{"+0.0 semitones", "+12.0 semitones", "-12.0 semitones"}, "semitones"},
        {{"12", "40"}, ""},  // plain numbers
        {{"0.71", "2.0 dB"}, ""},  // disagreeing texts
        {{"1 Hz", "2 dB"}, ""},
        {{"Direct", "Diffuser"}, ""},
        {{"4:1", "8:1"}, ""},  // no letter after the number
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZHostParameterShape::UnitOfTexts(Texts(c.texts)).ToUTF8String(), c.unit)
            << (c.texts.empty() ? "" : c.texts[0]);
}

TEST(ZHostParameterShape, StepsAreNamesWhenNoTextIsANumber)
{
    EXPECT_TRUE(ZHostParameterShape::AreNames(Texts({"Direct", "Diffuser", "Hall", "Room"})));
    EXPECT_FALSE(ZHostParameterShape::AreNames(Texts({"1", "2", "3"})));
    EXPECT_FALSE(ZHostParameterShape::AreNames(Texts({"Off", "-6 dB", "0 dB"})));
}
