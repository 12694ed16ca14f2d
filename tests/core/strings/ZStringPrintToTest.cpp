// Failing comparisons of text print the text (tests/support/ZPrinters.h is force-included).
#include "library/core/strings/ZString.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ZStringPrintTo, PrintsQuotedUTF8WithEscapes)
{
    struct Case
    {
        ZString text;
        const char* printed;
    };
    const Case cases[] = {
        {ZString(), "\"\""},
        {"Hall", "\"Hall\""},
        {ZString(u"Caf\u00e9 \u266b"), "\"Caf\xC3\xA9 \xE2\x99\xAB\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {ZString("a\nb\tc\r\x01", 7), "\"a\\nb\\tc\\r\\x01\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(::testing::PrintToString(c.text), c.printed);
}

TEST(ZStringPrintTo, ShortAndTinyStringsAndContainersPrintTheirText)
{
    EXPECT_EQ(::testing::PrintToString(ZShortString("Room size")), "\"Room size\"");
    EXPECT_EQ(::testing::PrintToString(ZTinyString("Mix")), "\"Mix\"");
    EXPECT_EQ(::testing::PrintToString(std::vector<ZString>{"a", "b"}), "{ \"a\", \"b\" }");
}
