// The four shared character filters: what each lets through, character by character, and the key groups the
// on-screen keyboard shows for them.
#include "library/gui/controls/edits/ZCharFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(ZCharFilterTest, EachFilterTakesItsCharactersOnly)
{
    struct Case
    {
        const ZCharFilter* filter;
        const char* name;
        std::u16string allowed, refused;
        uint8_t keyGroups;
    };
    const Case cases[] = {
        {&ZCharFilter::AnyCharacter(), "free text", u"aZ9 _-+,.\u00e9\u4e2d", u"", 23},
        {&ZCharFilter::Alphanumeric(), "alphanumeric", u"09AZaz", u"_- \u00e9\u00c9\u00e0\u00ff+", 3},
        {&ZCharFilter::Integer(), "integer", u"-0123456789", u"+.,  e", 2},
        {&ZCharFilter::Float(), "decimal", u",-.0123456789", u"+e ", 6},
    };
    for (const Case& c : cases)
    {
        for (char16_t ch : c.allowed)
            EXPECT_TRUE(c.filter->IsAllowed(ch)) << c.name << " refused U+" << std::hex << int(ch);
        for (char16_t ch : c.refused)
            EXPECT_FALSE(c.filter->IsAllowed(ch)) << c.name << " took U+" << std::hex << int(ch);
        EXPECT_EQ(c.filter->GetKeyGroups(), c.keyGroups) << c.name;
    }
    // The shared filters are one object each for the whole process.
    EXPECT_EQ(&ZCharFilter::Integer(), &ZCharFilter::Integer());
}
}  // namespace
