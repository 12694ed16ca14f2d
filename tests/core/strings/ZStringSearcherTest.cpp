#include "library/core/strings/ZStringSearcher.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZStringSearcher, FindsFoldedAndLoweredText)
{
    struct Case
    {
        ZString pattern;
        bool caseSensitive;
        ZString text;
        int32_t start;
        int32_t result;
    };
    const Case cases[] = {
        {"cafe", false, ZString(u"Le CAF\u00c9"), 0, 3},
        {"cafe", true, ZString(u"Le CAF\u00c9"), 0, -1},
        {"CAFE", true, ZString(u"Le CAF\u00c9"), 0, 3},
        {ZString(u"Caf\u00e9"), false, "le cafe", 0, 3},  // pattern accents folded
        {ZString(u"\u00df"), false, ZString(u"Stra\u00dfe"), 0, 4},  // no base letter: itself
        {"", false, "abc", 2, 2},
        {"", false, "abc", 3, 3},
        {"", false, "abc", 4, -1},
        {"an", false, "banana", 0, 1},
        {"an", false, "banana", 2, 3},
        {"an", false, "banana", 4, -1},
        {"an", false, "banana", 5, -1},
        {"an", false, "banana", -7, 1},  // a negative start counts as 0
        {"banana", false, "banana", 0, 0},
        {"bananas", false, "banana", 0, -1},
        {"NA", false, "banana", 0, 2},  // literal text lowered
        {"na", true, "BANANA", 0, -1},
        {"e", false, "Caf\xe9", 0, 3},  // a literal's Latin-1 letters fold like UTF-16 ones
        {ZString(u"\u20ac"), false, ZString(u"5 \u20ac"), 0, 2},
        {ZString(u"\u20ac"), false, ZString(u"5 \u00ac"), 0, -1},
        {ZString(u"\u20ac"), false, "5 \xac", 0, -1},
    };
    for (const Case& c : cases)
    {
        const ZStringSearcher searcher(c.pattern, c.caseSensitive);
        EXPECT_EQ(searcher.Find(c.text, c.start), c.result)
            << c.pattern.ToUTF8String() << " in " << c.text.ToUTF8String() << " from " << c.start;
    }
}

TEST(ZStringSearcher, AgreesWithNaiveSearch)
{
    // Bounded fuzz: small alphabets make many partial matches and shifts.
    const char16_t alphabet[] = u"aAbB\u00e1\u0101c\u0161";
    uint32_t state = 7;
    auto next = [&]
    {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    auto prepare = [](char16_t c, bool lower)
    {
        const char16_t folded = FoldAccent(c);
        return lower ? LowerAscii(folded) : folded;
    };
    for (int round = 0; round < 2000; ++round)
    {
        std::u16string text, pattern;
        for (uint32_t i = next() % 24; i > 0; --i)
            text += alphabet[next() % 8];
        for (uint32_t i = 1 + next() % 3; i > 0; --i)
            pattern += alphabet[next() % 8];
        const bool caseSensitive = next() % 2;
        const int32_t start = int32_t(next() % 6);

        int32_t expected = -1;
        for (size_t p = size_t(start); expected < 0 && p + pattern.size() <= text.size(); ++p)
        {
            bool all = true;
            for (size_t k = 0; k < pattern.size(); ++k)
                all = all && prepare(text[p + k], !caseSensitive) == prepare(pattern[k], !caseSensitive);
            if (all)
                expected = int32_t(p);
        }
        const ZStringSearcher searcher{ZString(pattern), caseSensitive};
        ASSERT_EQ(searcher.Find(ZString(text), start), expected) << round;
    }
}
