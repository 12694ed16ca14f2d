// Failing comparisons of variants print type and value (tests/support/ZIoPrinters.h is force-included).
#include "library/io/xml/ZVariant.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ZVariantPrintTo, PrintsTheTypeAndTheValue)
{
    const uint8_t bytes[] = {1, 2, 3};
    ZVariant binary;
    // Stored without compression, so the printed size is the number of bytes given.
    binary.SetBinary(bytes, 3, false);
    struct Case
    {
        ZVariant value;
        const char* printed;
    };
    // A bool is held as an int8, hence "int8 1". Floats print with nine significant digits and
    // doubles with seventeen, enough to tell neighbouring values apart in a failure message.
    const Case cases[] = {
        {ZVariant(int64_t(-5000000000)), "int64 -5000000000"},
        {ZVariant(int32_t(7)), "int32 7"},
        {ZVariant(int16_t(-3)), "int16 -3"},
        {ZVariant(true), "int8 1"},
        {ZVariant(0.1f), "float 0.100000001"},
        {ZVariant(0.1), "double 0.10000000000000001"},
        {ZVariant("Hall"), "text \"Hall\""},
        {binary, "binary 3 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(::testing::PrintToString(c.value), c.printed);
}
