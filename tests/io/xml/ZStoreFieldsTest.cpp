/*
 * Loads a double attribute from an XML node through the store helper, saves the result into a
 * second node and loads it again, expecting the same number both times.
 */
#include "library/io/xml/ZStoreFields.h"

#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
double LoadDouble(ZXMLNode& node, double absent)
{
    // No case expects this value, so a load that leaves the field untouched shows up as a failure.
    double field = -1.0;
    zstore::Double(ZStoreContext{0, &node}, "Value", field, absent);
    return field;
}
}  // namespace

// Whatever a number field loads, it saves and loads back as itself: a number that is not finite, in any type,
// reads as the default.
TEST(ZStoreFields, DoubleLoadsFiniteNumbersAndTheDefaultForTheRest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The text "1e999" is beyond the range of a double, so it counts as not finite and gives 2.5
    // like the infinities.
    const std::pair<ZVariant, double> cases[] = {{ZVariant(0.75), 0.75},
                                                 {ZVariant(1e308), 1e308},
                                                 {ZVariant(int32_t(-7)), -7.0},
                                                 {ZVariant(ZString("0.5")), 0.5},
                                                 {ZVariant(nan), 2.5},
                                                 {ZVariant(inf), 2.5},
                                                 {ZVariant(-inf), 2.5},
                                                 {ZVariant(std::numeric_limits<float>::quiet_NaN()), 2.5},
                                                 {ZVariant(ZString("nan")), 2.5},
                                                 {ZVariant(ZString("1e999")), 2.5}};
    for (const auto& [stored, loaded] : cases)
    {
        ZXMLNode node;
        node.SetAttribute("Value", stored);
        const double field = LoadDouble(node, 2.5);
        EXPECT_EQ(field, loaded) << stored.ToString().ToUTF8String();
        // Saving uses the same default as loading, so the round trip holds whether or not a value
        // equal to the default is written.
        double saved = field;
        ZXMLNode again;
        zstore::Double(ZStoreContext{ZStoreContext::kSaving, &again}, "Value", saved, 2.5);
        EXPECT_EQ(LoadDouble(again, 2.5), field) << stored.ToString().ToUTF8String();
    }
    // A node without the attribute gives the default as well.
    ZXMLNode empty;
    EXPECT_EQ(LoadDouble(empty, 2.5), 2.5);
}
