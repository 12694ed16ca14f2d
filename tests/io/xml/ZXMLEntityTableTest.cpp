/*
 * Checks that XML escaping gives the same result whichever way it is called and that unescaping
 * reverses it. Fixed tables pin down single cases, a long text covers output that outgrows its
 * input, and a pseudo-random round trip joins the two directions. U turns results into standard
 * strings so that they compare directly.
 */
#include "library/io/xml/ZXMLEntityTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
std::u16string U(const ZString& text) { return text.ToU16String(); }

struct EscapeCase
{
    const char16_t* text;
    const char16_t* escaped;
};

const EscapeCase kEscapeCases[] = {
    {u"", u""},
    {u"plain text", u"plain text"},
    {u"a&b", u"a&amp;b"},
    {u"<tag attr=\"v\">", u"&lt;tag attr=&quot;v&quot;&gt;"},
    {u"it's", u"it&apos;s"},
    {u"line\nnext", u"line&#10;next"},
    {u"&amp;", u"&amp;amp;"},
    {u"caf\u00e9 \u20ac\r\t", u"caf\u00e9 \u20ac\r\t"},
};

TEST(ZXMLEntityTable, EscapeGivesTheSameTextWithAndWithoutLookup)
{
    ZXMLEntityTable withLookup;
    withLookup.BuildLookup();
    ASSERT_TRUE(withLookup.HasLookup());
    for (const EscapeCase& c : kEscapeCases)
    {
        SCOPED_TRACE(ZString(c.text).ToUTF8String());
        EXPECT_EQ(U(withLookup.Escape(ZString(c.text))), c.escaped);
        EXPECT_EQ(U(ZXMLEntityTable::Shared().Escape(ZString(c.text))), c.escaped);
        EXPECT_EQ(U(EscapeXMLText(ZString(c.text))), c.escaped);
    }
    // Initialising the table again drops the lookup built above and leaves the six entities.
    InitXMLEntityTable(withLookup);
    EXPECT_FALSE(withLookup.HasLookup());
    EXPECT_EQ(withLookup.GetCount(), 6);
}

TEST(ZXMLEntityTable, EscapeOfLongTextCrossesOutputBlocks)
{
    std::u16string text, expected;
    // The 6000 input characters become 15000, since each < grows to four characters.
    for (int i = 0; i < 3000; ++i)
    {
        text += u"x<";
        expected += u"x&lt;";
    }
    ZXMLEntityTable table;
    table.BuildLookup();
    EXPECT_EQ(U(table.Escape(ZString(text.c_str()))), expected);
    EXPECT_EQ(U(EscapeXMLText(ZString(text.c_str()))), expected);
}

TEST(ZXMLEntityTable, Unescape)
{
    // Names match without regard to case or accent, and the character after a name is swallowed
    // even if it is not a semicolon, so &ampx gives &. Unknown or cut-off names such as &#13; and
    // &am stay unchanged. Decoded text is not decoded again.
    const EscapeCase cases[] = {
        // {escaped, decoded}
        {u"no entities", u"no entities"},
        {u"&amp;&lt;&gt;&apos;&quot;&#10;", u"&<>'\"\n"},
        {u"&AMP;", u"&"},
        {u"&Lt;x", u"<x"},
        {u"&#13;", u"&#13;"},
        {u"&#233;", u"&#233;"},
        {u"&nbsp;", u"&nbsp;"},
        {u"&amp;lt;", u"&lt;"},
        {u"&ampx", u"&"},
        {u"a&", u"a&"},
        {u"&am", u"&am"},
        {u"&amp", u"&"},
        {u"&&amp;", u"&&"},
        {u"x &\u00c4mp; y", u"x & y"},
    };
    const ZXMLEntityTable& table = ZXMLEntityTable::Shared();
    for (const EscapeCase& c : cases)
    {
        SCOPED_TRACE(ZString(c.text).ToUTF8String());
        EXPECT_EQ(U(table.Unescape(ZString(c.text))), c.escaped);
    }
}

TEST(ZXMLEntityTable, UnescapeUndoesEscape)
{
    uint32_t state = 7;
    const char16_t alphabet[] = u"ab &<>'\"\n;#10amp\u00e9\u4e2d";
    for (int round = 0; round < 200; ++round)
    {
        std::u16string text;
        for (int i = 0; i < round % 40; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The divisor leaves out the terminating zero, so no text contains one. The fixed seed
            // repeats the same texts on each run.
            text += alphabet[(state >> 16) % (sizeof(alphabet) / sizeof(char16_t) - 1)];
        }
        const ZString original(text.c_str(), int32_t(text.size()));
        EXPECT_EQ(U(ZXMLEntityTable::Shared().Unescape(EscapeXMLText(original))), text);
    }
}
}
