#pragma once
// A parameter over a number lent to it against a twin owning its number built as a heap block would be: the same
// kind, range, default, texts, parsing, resting ramp and set value, and the lent number inside its holder.

#include "library/params/parameters/ZParameter.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace lentvaluetest
{
inline void ExpectAnswersAsOwned(ZValueParameter& lent, ZValueParameter& owned, const void* holder, size_t holderBytes)
{
    const auto* begin = static_cast<const char*>(holder);
    const auto* number = reinterpret_cast<const char*>(&lent.GetValue());
    EXPECT_TRUE(number >= begin && number < begin + holderBytes);
    EXPECT_EQ(typeid(lent), typeid(owned));
    EXPECT_EQ(typeid(lent.GetValue()), typeid(owned.GetValue()));
    EXPECT_EQ(lent.GetValue().GetMinimum(), owned.GetValue().GetMinimum());
    EXPECT_EQ(lent.GetValue().GetMaximum(), owned.GetValue().GetMaximum());
    EXPECT_EQ(lent.GetValue().GetDefault(), owned.GetValue().GetDefault());
    EXPECT_EQ(lent.GetCurrentValue(), owned.GetCurrentValue());
    EXPECT_EQ(lent.GetEffectiveValue(), owned.GetEffectiveValue());
    EXPECT_EQ(lent.GetDefaultNormalized(), owned.GetDefaultNormalized());
    EXPECT_EQ(lent.GetValueText(), owned.GetValueText());
    for (const double x : {0.0, 0.37, 0.5, 1.0})
    {
        EXPECT_EQ(lent.NormalizedToText(x), owned.NormalizedToText(x)) << x;
        const ZString text = owned.NormalizedToText(x);
        EXPECT_EQ(lent.TextToNormalized(text), owned.TextToNormalized(text)) << x;
    }
    double lentStart = -1.0, lentStep = -1.0, ownedStart = -1.0, ownedStep = -1.0;
    EXPECT_EQ(lent.GetInterpolationRamp(64, lentStart, lentStep, 1.0),
              owned.GetInterpolationRamp(64, ownedStart, ownedStep, 1.0));
    EXPECT_EQ(lentStart, ownedStart);
    EXPECT_EQ(lentStep, ownedStep);
    lent.SetNormalized(0.625);
    owned.SetNormalized(0.625);
    EXPECT_EQ(lent.GetCurrentValue(), owned.GetCurrentValue());
    EXPECT_EQ(lent.GetValueText(), owned.GetValueText());
}
}  // namespace lentvaluetest
