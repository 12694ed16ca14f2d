#include "library/core/text/ZUTF8.h"

#include "library/core/containers/ZBuffer.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/core/strings/ZString.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
std::u16string Decoded(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t count = int64_t(bytes.size());
    std::u16string units(size_t(ZUTF8::CountUnits(data, count)), u'\0');
    EXPECT_EQ(ZUTF8::Decode(data, count, units.data()), int64_t(units.size()));
    return units;
}

// The character that keeps a byte outside any well-formed sequence.
std::u16string Raw(uint8_t byte)
{
    const char32_t c = ZUTF8::kRawByteBase + byte - 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}
}  // namespace

TEST(ZUTF8, WellFormedSequencesAndKeptBytes)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"ascii", "A<\"", u"A<\""},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        {"highest character", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // A byte that breaks a sequence is never swallowed: the quotation mark stays markup.
        {"lead before a quotation mark", "\xE9\"x", Raw(0xE9) + u"\"x"},
        {"cut short before '<'", "\xE2\x82<", Raw(0xE2) + Raw(0x82) + u"<"},
        {"stray continuation",
         "a\x80"
         "b",
         u"a" + Raw(0x80) + u"b"},
        {"overlong", "\xC0\xAF", Raw(0xC0) + Raw(0xAF)},
        {"encoded surrogate", "\xED\xA0\x80", Raw(0xED) + Raw(0xA0) + Raw(0x80)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Raw(0xF4) + Raw(0x90) + Raw(0x80) + Raw(0x80)},
        {"lead F5", "\xF5\x80\x80\x80", Raw(0xF5) + Raw(0x80) + Raw(0x80) + Raw(0x80)},
        {"lead F7", "\xF7\xBF", Raw(0xF7) + Raw(0xBF)},
        {"zero byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"long ascii run", std::string(37, 'q') + "\xC3\xA9", std::u16string(37, u'q') + u"\u00E9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decoded(c.bytes), c.text);
        // The shared text decoder agrees, and writing the text as UTF-8 gives the bytes back.
        const ZString text = DecodeUTF8Text(reinterpret_cast<const uint8_t*>(c.bytes.data()), int64_t(c.bytes.size()));
        EXPECT_EQ(text.ToU16String(), c.text);
        EXPECT_EQ(text.ToUTF8String(), c.bytes);
    }
}

TEST(ZUTF8, AnyBytesComeBackFromTheirText)
{
    std::mt19937 random(7);
    const uint8_t pieces[] = {0x00, 0x22, 0x3C, 0x41, 0x7F, 0x80, 0xBF, 0xC2, 0xC3, 0xDF,
                              0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
    for (int round = 0; round < 2000; ++round)
    {
        std::string bytes(random() % 24, '\0');
        for (char& b : bytes)
            b = char(random() % 3 == 0 ? random() : pieces[random() % std::size(pieces)]);
        const ZString text = DecodeUTF8Text(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
        ASSERT_EQ(text.ToUTF8String(), bytes) << round;
    }
}
