#include "library/core/strings/ZString.h"

#include "library/core/containers/ZBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<int> BytesOf(const ZBuffer& b) { return std::vector<int>(b.GetData(), b.GetData() + b.GetSize()); }

TEST(ZStringEncoding, ToAnsiBuffer)
{
    static const char kLiteral[] = "Gain";
    const ZString literal = kLiteral;
    const ZBuffer attached = literal.ToAnsiBuffer(true);
    EXPECT_TRUE(attached.IsAttached());
    EXPECT_EQ(attached.GetData(), reinterpret_cast<const uint8_t*>(kLiteral));
    EXPECT_EQ(attached.GetSize(), 5);

    const ZBuffer folded = ZString(u"\u0100\u20AC").ToAnsiBuffer(true);
    EXPECT_FALSE(folded.IsAttached());
    EXPECT_EQ(BytesOf(folded), (std::vector<int>{0x41, 0xAC, 0x00}));
}

TEST(ZStringEncoding, ToAnsi)
{
    struct Case
    {
        char16_t unit;
        int byte;
    } cases[] = {{0x00E9, 0xE9}, {0x0101, 0x61}, {0x20AC, 0xAC}, {u'z', 'z'}};
    for (const auto& c : cases)
    {
        const char16_t text[2] = {c.unit, 0};
        const ZBuffer b = ZString(text).ToAnsi(false);
        EXPECT_EQ(BytesOf(b), (std::vector<int>{c.byte})) << std::hex << int(c.unit);
    }
    const ZBuffer copied = ZString("lit").ToAnsi(true);
    EXPECT_FALSE(copied.IsAttached());
    EXPECT_EQ(BytesOf(copied), (std::vector<int>{'l', 'i', 't', 0}));
}

TEST(ZStringEncoding, ToWide)
{
    const ZString inlineText = ZString::FromCString("abcde");
    const ZBuffer attached = inlineText.ToWide(false);
    EXPECT_TRUE(attached.IsAttached());
    EXPECT_EQ(attached.GetSize(), 10);
    EXPECT_EQ(attached.GetData(), reinterpret_cast<const uint8_t*>(inlineText.WideText()));

    const ZBuffer widened = ZString("a\xE9").ToWide(true);
    EXPECT_FALSE(widened.IsAttached());
    ASSERT_EQ(widened.GetSize(), 6);
    const char16_t expected[3] = {u'a', 0xE9, 0};
    EXPECT_EQ(std::memcmp(widened.GetData(), expected, 6), 0);
}

TEST(ZStringEncoding, ToUTF8)
{
    struct Case
    {
        std::u16string text;
        std::vector<int> bytes;
    } cases[] = {
        {u"\u00E9", {0xC3, 0xA9}},
        {u"\u20AC", {0xE2, 0x82, 0xAC}},
        {u"\xD83C\xDFB5!", {0xF0, 0x9F, 0x8E, 0xB5, 0x21}},
        {u"\xDC00"
         u"A",
         {0x41}},
        {u"\xDBFF\xDE01", {0x01}},  // U+10FE01: raw byte escape
        {u"\xDBFF\xDEFF", {0xFF}},  // U+10FEFF
        {u"\xDBFF\xDE00", {0xF4, 0x8F, 0xB8, 0x80}},  // U+10FE00 is ordinary
        {u"x\xD800", {0x78}},
    };
    for (const auto& c : cases)
    {
        const ZString s(c.text);
        EXPECT_EQ(BytesOf(s.ToUTF8(false)), c.bytes);
        std::vector<int> terminated = c.bytes;
        terminated.push_back(0);
        EXPECT_EQ(BytesOf(s.ToUTF8(true)), terminated);
    }
}

TEST(ZStringEncoding, UnpairedHighSurrogateKeepsTheNextCharacter)
{
    EXPECT_EQ(ZString(u"\xD800"
                      u"A")
                  .ToUTF8String(),
              "A");
    EXPECT_EQ(ZString(u"\xD800\xD83C\xDFB5").ToUTF8String(), "\xF0\x9F\x8E\xB5");
}

}  // namespace
