/*
 * Checks the variables and text templates used to show a value. Expressions are compiled against a
 * context's bindings and read their variables through slots, so writing a slot changes the next
 * evaluation without a new compile. Format takes a template, x and a sample rate, and replaces
 * each braced expression with its result.
 */
#include "library/multiparams/texts/ZValueModeExpression.h"

#include <gtest/gtest.h>

TEST(ZValueModeExpression, OwnVariablesStartAtTheirInitialValues)
{
    ZValueModeExpression context;
    EXPECT_EQ(context.GetBindings().GetVariableCount(), 2);
    EXPECT_EQ(context.GetBindings().GetVariableName(0), ZString("x"));
    EXPECT_EQ(context.GetBindings().GetVariableName(1), ZString("SR"));
    EXPECT_EQ(ZExpression::Compile(ZString("x"), context.GetBindings())->Evaluate(), 0.0);
    // The lower-case "sr" compiles although the variable is named "SR", so lookup ignores case.
    EXPECT_EQ(ZExpression::Compile(ZString("sr"), context.GetBindings())->Evaluate(), 0.0);

    // The returned pointer is the variable's live slot, starting at 2.5. With x at 2 and SR at 1
    // the program gives 2.5 * 2 + 1 = 6.
    double* third = context.AddOwnVariable(ZString("depth"), 2.5);
    EXPECT_EQ(context.GetBindings().GetVariableCount(), 3);
    const auto program = ZExpression::Compile(ZString("depth*x+SR"), context.GetBindings());
    *context.GetXSlot() = 2;
    *context.GetSampleRateSlot() = 1;
    EXPECT_DOUBLE_EQ(program->Evaluate(), 6.0);
    // Slots keep their addresses while more variables are added.
    for (int32_t i = 0; i < 20; ++i)
        context.AddOwnVariable(ZString("v") + ZString::FromInteger(i), i);
    *third = 4;
    // The program compiled before the twenty additions must see the new value: 4 * 2 + 1 = 9.
    EXPECT_DOUBLE_EQ(program->Evaluate(), 9.0);
}

TEST(ZValueModeExpression, TemplateRecompilesOnlyWhenItsTextChanges)
{
    ZValueModeExpression context;
    EXPECT_EQ(context.Format(ZString("{x*SR;0} Hz"), 0.5, 1000), ZString("500 Hz"));
    // The same template with another x must give a new number, so a kept program may be reused but
    // a kept result may not.
    EXPECT_EQ(context.Format(ZString("{x*SR;0} Hz"), 0.25, 1000), ZString("250 Hz"));
    EXPECT_EQ(context.Format(ZString("{x;1} and {x;3}"), 0.375, 0), ZString("0.4 and 0.375"));
    // Errors come back as the formatted text itself, so a caller has no separate failure to test
    // for.
    EXPECT_EQ(context.Format(ZString("a {x"), 0.25, 0), ZString("Missing '}'"));
    EXPECT_EQ(context.Format(ZString("{nothing}"), 0.25, 0).IsEmpty(), false);
}

// The decimals field is clamped to 0 .. 10 while it is still a number: ten digits, a sign alone or a huge
// negative count convert no out-of-range double to an integer.
TEST(ZValueModeExpression, DecimalsFieldOfAnyLengthIsClampedBeforeItBecomesAnInteger)
{
    ZValueModeExpression context;
    // 3333333333 is above 2147483647, the largest int32_t, and must give the same text as ten
    // decimals.
    EXPECT_EQ(context.Format(ZString("{x;3333333333}"), 0.5, 0), context.Format(ZString("{x;10}"), 0.5, 0));
    EXPECT_EQ(context.Format(ZString("{x;99999999999999999999999}"), 0.5, 0),
              context.Format(ZString("{x;10}"), 0.5, 0));
    EXPECT_EQ(context.Format(ZString("{x;-3333333333}"), 0.5, 0), context.Format(ZString("{x;0}"), 0.5, 0));
    EXPECT_EQ(context.Format(ZString("{x;-}"), 0.5, 0), context.Format(ZString("{x;0}"), 0.5, 0));
    EXPECT_EQ(context.Format(ZString("{x;--}"), 0.5, 0), context.Format(ZString("{x;0}"), 0.5, 0));
}
