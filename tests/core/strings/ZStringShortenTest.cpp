#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"

#include <gtest/gtest.h>

struct ShortenCase
{
    const char* name;
    int32_t maximum;
    const char* expected;
};

class ZStringShorten : public ::testing::TestWithParam<ShortenCase>
{
};

TEST_P(ZStringShorten, KeepsTheStartOfEveryWord)
{
    const ShortenCase c = GetParam();
    EXPECT_EQ(ZString::Shorten(ZString(c.name), c.maximum), ZString(c.expected)) << c.name << " to " << c.maximum;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ZStringShorten,
    ::testing::Values(ShortenCase{"Master Bypass", 12, "MasterBypass"}, ShortenCase{"Master Bypass", 8, "MastBypa"},
                      ShortenCase{"Master Bypass", 1, "M"},
                      // Fits: unchanged, blanks and lower case included.
                      ShortenCase{"dry level", 24, "dry level"}, ShortenCase{"Master Bypass", 13, "Master Bypass"},
                      // Lower-case initials are raised.
                      ShortenCase{"early reflections level", 12, "EarlReflLeve"},
                      // Two blanks give an empty word: it adds nothing but counts.
                      ShortenCase{"Room  Size", 8, "RoomSize"}, ShortenCase{"Room  Size", 6, "RooSiz"},
                      // Only blanks, longer than the room: the empty text.
                      ShortenCase{"     ", 3, ""},
                      // Even one letter per word is too long: the initials cut to the room.
                      ShortenCase{"a b c d e", 3, "ABC"}));

TEST(ZStringShortenWords, SplitWords)
{
    const ZStringArray words = ZString::SplitWords(ZString("Early  Size\tx"));
    ASSERT_EQ(words.GetCount(), 4);
    EXPECT_EQ(words[0], ZString("Early"));
    EXPECT_EQ(words[1], ZString(""));
    EXPECT_EQ(words[2], ZString("Size"));
    EXPECT_EQ(words[3], ZString("x"));
    EXPECT_EQ(ZString::SplitWords(ZString("")).GetCount(), 0);
}
