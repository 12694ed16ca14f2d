/*
 * Checks a whole-number parameter whose lowest value can show a special text instead of a number,
 * and which takes random values only once that is allowed.
 */
#include "library/multiparams/multiparameter/ZCountParameter.h"

#include "library/core/ZRandomState.h"

#include <gtest/gtest.h>

TEST(ZCountParameter, SpecialTextAtTheMinimum)
{
    // The range is 0 to 16, so one step is 1/16 normalized and 8 maps to 8/16 = 0.5. Parsing
    // ignores case and outer spaces.
    ZCountParameter count(0, 16, 0, ZString("Off"));
    EXPECT_EQ(count.GetValueText(), ZString("Off"));
    EXPECT_EQ(count.NormalizedToText(0), ZString("Off"));
    EXPECT_EQ(count.NormalizedToText(1.0 / 16), ZString("1"));
    EXPECT_EQ(count.NormalizedToText(1), ZString("16"));
    count.GetValue().Set(1);
    EXPECT_EQ(count.GetValueText(), ZString("1"));
    EXPECT_TRUE(count.GetValue().ParseValue(ZString(" off ")));
    EXPECT_EQ(count.GetCurrentValue(), 0);
    EXPECT_EQ(count.TextToNormalized(ZString("OFF")), 0.0);
    EXPECT_DOUBLE_EQ(count.TextToNormalized(ZString("8")), 0.5);
}

TEST(ZCountParameter, RandomizeOnlyWhenAllowed)
{
    ZCountParameter count(1, 1000, 1, ZString("Off"));
    // A known state makes even a single unwanted draw visible below.
    ZRandomState::Set(12345);
    count.Randomize();
    EXPECT_EQ(count.GetCurrentValue(), 1);
    EXPECT_EQ(ZRandomState::Get(), 12345u);  // nothing drawn
    count.SetRandomizable(true);
    for (int32_t i = 0; i < 50; ++i)
    {
        count.Randomize();
        EXPECT_GE(count.GetCurrentValue(), 1);
        EXPECT_LE(count.GetCurrentValue(), 1000);
    }
}
