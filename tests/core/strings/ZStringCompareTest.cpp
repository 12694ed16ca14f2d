#include "library/core/strings/ZString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

char16_t Fold(char16_t c)
{
    char16_t out = 0;
    FoldAccentChar(&c, &out);
    return out;
}

TEST(ZStringFold, AccentTableRows)
{
    struct Case
    {
        char16_t in, out;
    } cases[] = {
        // Table rows.
        {0x00C0, u'A'},
        {0x00C5, u'A'},
        {0x00C7, u'C'},
        {0x00E9, u'e'},
        {0x00FF, u'y'},
        {0x0100, u'A'},
        {0x1E08, u'C'},
        {0x1EA4, u'A'},
        {0x0385, 0x00A8},
        {0x0386, 0x0391},
        {0x0401, 0x0415},
        {0x0419, 0x0418},
        {0x0F73, 0x0F71},
        {0x2260, u'='},
        {0x304C, 0x304B},
        {0xFB4E, 0x05E4},
        // Not in the table.
        {0x00BF, 0x00BF},
        {0x00C6, 0x00C6},
        {0x00D0, 0x00D0},
        {0x00D7, 0x00D7},
        {0x00D8, 0x00D8},
        {0x00DE, 0x00DE},
        {0x00DF, 0x00DF},
        {0x00F7, 0x00F7},
        {0x212B, 0x212B},
        {0x2126, 0x2126},
        {0x0344, 0x0344},
        {0xAC01, 0xAC01},
        {0x20AC, 0x20AC},
        {u'a', u'a'},
        {0, 0},
        {0xFFFF, 0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fold(c.in), c.out) << std::hex << int(c.in);
}

TEST(ZStringCompare, NoCaseFamilyMembersAgree)
{
    struct Case
    {
        const char* a8;  // Latin-1
        const char* b8;
        int maxCount;
        int expected;
    } cases[] = {
        {"Caf\xE9", "CAFE", kZWholeText, 0},
        {"\xC9"
         "clair",
         "eclair", kZWholeText, 0},
        {"Zebra", "apple", kZWholeText, 25},
        {"abc", "abcd", kZWholeText, -100},
        {"abcX", "ABCy", 3, 0},
        {"abcX", "ABCy", 4, -1},
        {"", "", kZWholeText, 0},
        {"a", "b", 0, 0},
    };
    for (const auto& c : cases)
    {
        const ZString a16 = ZString::FromCString(c.a8);  // inline UTF-16 copies
        const ZString b16 = ZString::FromCString(c.b8);
        EXPECT_EQ(CompareTextNoCase8(c.a8, c.b8, c.maxCount), c.expected) << c.a8;
        EXPECT_EQ(CompareTextNoCase8To16(c.a8, b16.WideText(), c.maxCount), c.expected) << c.a8;
        EXPECT_EQ(CompareTextNoCase16To8(a16.WideText(), c.b8, c.maxCount), c.expected) << c.a8;
        EXPECT_EQ(CompareTextNoCase16(a16.WideText(), b16.WideText(), c.maxCount), c.expected) << c.a8;
        EXPECT_EQ(CompareTextNoCase(a16, ZString::Literal(c.b8, static_cast<int>(std::char_traits<char>::length(c.b8))),
                                    c.maxCount),
                  c.expected);
    }
}

TEST(ZStringCompare, NoAccentFamily)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } cases[] = {
        {u"\u00D1", u"N", 0},   {u"n", u"N", 32},     {u"\u00C9lan", u"Elan", 0},
        {u"elan", u"Elan", 32}, {u"ab", u"abc", -99},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CompareNoAccentWide(c.a, c.b, kZWholeText), c.expected);
        EXPECT_EQ(CompareTextNoAccent(ZString(c.a), ZString(c.b)), c.expected);
    }
    EXPECT_EQ(CompareNoAccent("\xD1", "N", kZWholeText), 0);
    EXPECT_EQ(CompareNoAccentNarrowWide("\xD1", u"N", kZWholeText), 0);
    EXPECT_EQ(CompareNoAccentWideNarrow(u"n", "N", kZWholeText), 32);
    EXPECT_EQ(ZString(u"\u00C9lan").CompareIgnoringAccents("Elan"), 0);
}

TEST(ZStringCompare, NaturalOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;  // exact result
    } cases[] = {
        {"File 2", "File 10", -1},
        {"File 10 ", "File 10", 1},
        {"File 10", "File 10 ", -32},
        {"a 007", "a 7", 0},
        {"x 5", "x -5", 1},
        {"Track 9", "Track 10", -1},
        {"Take 2b", "Take 10a", -1},
        {"10", "9", 1},
        {"-3", "-2", -1},
        {"-0", "0", 0},
        {"", "", 0},
        {"abc", "ABD", -1},
        {"123456789012345678901", "123456789012345678900", 1},
        {"2020-01-05", "2020-02-01", -1},
    };
    for (const auto& c : cases)
    {
        const ZString a16 = ZString::FromCString(c.a), b16 = ZString::FromCString(c.b);
        EXPECT_EQ(CompareTextNatural8(c.a, c.b, kZWholeText), c.expected) << c.a << " | " << c.b;
        EXPECT_EQ(CompareTextNatural16(a16.WideText(), b16.WideText(), kZWholeText), c.expected) << c.a;
        EXPECT_EQ(CompareTextNatural8To16(c.a, b16.WideText(), kZWholeText), c.expected) << c.a;
        EXPECT_EQ(CompareTextNatural16To8(a16.WideText(), c.b, kZWholeText), c.expected) << c.a;
    }
    EXPECT_GT(CompareTextNatural8("Track9", "Track10", kZWholeText), 0);
    EXPECT_EQ(CompareTextNatural(ZString(u"\u00C9t\u00E9 3"), "ete 3"), 0);
}

TEST(ZStringCompare, NaturalSortOfAList)
{
    std::vector<ZString> names = {"Preset 10", "preset 9", "Preset 1", "Preset -1", "Preset 1a", "Alpha"};
    std::sort(names.begin(), names.end(),
              [](const ZString& a, const ZString& b) { return a.CompareNaturalOrder(b) < 0; });
    std::vector<std::string> sorted;
    for (const auto& n : names)
        sorted.push_back(n.ToUTF8String());
    EXPECT_EQ(sorted,
              (std::vector<std::string>{"Alpha", "Preset -1", "Preset 1", "Preset 1a", "preset 9", "Preset 10"}));
}

TEST(ZStringCompare, ShortStringNamesMatchIgnoringCase)
{
    const ZShortString width = "Width";
    const ZShortString upper = ZShortString::FromString(ZString(u"WIDTH"));
    EXPECT_EQ(CompareTextNoCase(width, upper), 0);
    EXPECT_TRUE(ZString("Width").EqualsNoCase(ZString(u"w\u00CDDTH")));
    EXPECT_LT(ZString("apple").CompareNoCase("Banana"), 0);
}

}  // namespace
