/*
 * Checks the value object behind the shape control: its range of 0 to 15, the text that names the
 * blend of two neighbouring shapes, rounding to the grid step, and how binding to an outside
 * variable or loading a description alters it.
 */
#include "library/params/generator/ZSignalGeneratorShapeValue.h"

#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
TEST(ZSignalGeneratorShapeValue, RangeStepsAndText)
{
    ZSignalGeneratorShapeValue value;
    EXPECT_EQ(value.Get(), 5.0);
    EXPECT_EQ(value.GetDefault(), 5.0);
    EXPECT_EQ(value.GetMinimum(), 0.0);
    EXPECT_EQ(value.GetMaximum(), 15.0);
    EXPECT_EQ(value.GetStep(), 0.01);
    EXPECT_EQ(value.GetCoarseStep(), 0.1);
    EXPECT_EQ(testsupport::ToStd(value.GetKey().ToString()), "value");
    EXPECT_EQ(testsupport::ToStd(value.FormatValue()), "Sine");
    EXPECT_EQ(testsupport::ToStd(value.FormatPosition(0.5)), "50% More harmonics, 50% Disharmonics");
    // The fraction is the weight of the upper neighbour: 1.3 gives 30% of shape 2 and 70% of shape
    // 1.
    value.Set(1.3);
    EXPECT_EQ(testsupport::ToStd(value.FormatValue()), "70% Triangle, 30% Sine power 8");
}

TEST(ZSignalGeneratorShapeValue, QuantisesByItsStep)
{
    ZSignalGeneratorShapeValue value;
    // 5.127 / 0.01 = 512.7, which rounds to 513 steps, so 5.13.
    value.Set(5.127);
    value.Clamp();
    EXPECT_NEAR(value.Get(), 5.13, 1e-12);
    value.SetGridStep(0.0);  // ignored: no infinite reciprocal
    EXPECT_EQ(value.GetGridStep(), 0.01);
    value.SetGridStep(0.5);
    value.Set(20.0);
    value.Clamp();
    EXPECT_EQ(value.Get(), 15.0);
}

TEST(ZSignalGeneratorShapeValue, ABoundValueIsHeldInRange)
{
    // Binding clamps at once and writes back into the atomic; the held 15 also becomes the
    // default, in place of 5.
    std::atomic<double> position{22.0};
    ZSignalGeneratorShapeValue value{ZValueBinding<double>(position)};
    EXPECT_EQ(position.load(), 15.0);
    EXPECT_EQ(value.GetDefault(), 15.0);
}

TEST(ZSignalGeneratorShapeValue, TheDescriptionSetsTheStep)
{
    ZSignalGeneratorShapeValue value;
    ZXMLNode node(ZString("control"));
    node.SetAttribute(ZXMLKey("step"), ZVariant(0.25));
    value.LoadDescription(node);
    EXPECT_EQ(value.GetGridStep(), 0.25);
}
}  // namespace
