// Built parameter texts kept once per process and handed out as lasting literals.
#include "library/params/parameters/ZKeptNameTexts.h"
#include "library/params/parameters/ZParameter.h"

#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
ZString Built(const char* word, int32_t number) { return ZString(word) + ZString(" ") + ZString::FromInteger(number); }

// The kinds a text comes as: a built text that fits a ZString inline becomes a literal of its characters, every other
// kind is kept as its copy would be (a shared block stays shared).
TEST(ZKeptNameTexts, EachKindOfTextKeepsItsCharacters)
{
    struct Case
    {
        const char* what;
        ZString text;
        bool literal;
    };
    const Case cases[] = {
        {"built Latin-1", Built("Kept band gain", 7), true},
        {"built with an accent", ZString(u"Kept d\u00e9lai 2"), true},
        {"literal", ZString("Room size"), true},
        {"short", ZString(u"Q1"), false},
        {"empty", ZString(), true},
        {"beyond Latin-1", ZString(u"Kept \u03a9 band"), false},
        {"long built", ZString::FromCString(std::string(200, 'k').c_str()) + ZString::FromInteger(3), false},
    };
    for (const Case& c : cases)
    {
        const ZTinyString kept = zkepttexts::Keep(c.text);
        EXPECT_EQ(kept.ToString(), c.text) << c.what;
        EXPECT_EQ(kept.IsLiteral(), c.literal) << c.what;
    }
}

// An equal text built again (the next instance's parameter) is the same kept literal: no new bytes, no allocation.
TEST(ZKeptNameTexts, AnEqualTextBuiltAgainIsTheSameKeptLiteral)
{
    const ZTinyString first = zkepttexts::Keep(Built("Kept send level", 11));
    ASSERT_TRUE(first.IsLiteral());
    const int32_t bytes = zkepttexts::KeptBytes();
    const ZString again = Built("Kept send level", 11);
    ZTinyString second;
    const auto counts = testsupport::CountRealtimeViolations([&] { second = zkepttexts::Keep(again); });
    EXPECT_EQ(counts.allocations, 0) << counts;
    EXPECT_EQ(second.LiteralText(), first.LiteralText());
    EXPECT_EQ(zkepttexts::KeptBytes(), bytes);
    const ZTinyString other = zkepttexts::Keep(Built("Kept send level", 12));
    EXPECT_NE(other.LiteralText(), first.LiteralText());
    EXPECT_EQ(other.ToString(), Built("Kept send level", 12));
}

// Parameters named from built texts keep them: name, key, short name and help read back as given, and the
// store key is built from the kept key.
TEST(ZKeptNameTexts, ParametersNamedFromBuiltTextsReadThemBack)
{
    ZParameter a;
    a.SetNames(nullptr, Built("Kept width", 4), Built("KeptW", 4), Built("Kept help", 4));
    a.SetShortName(Built("Kept w", 4));
    ZParameter b;
    b.SetNames(nullptr, Built("Kept width", 4), ZString(), ZString());
    b.PrefixName(Built("Kept bus", 2));
    EXPECT_EQ(a.GetRawName().ToString(), Built("Kept width", 4));
    EXPECT_EQ(a.GetKey().ToString(), Built("KeptW", 4));
    EXPECT_EQ(a.GetShortName().ToString(), Built("Kept w", 4));
    EXPECT_EQ(a.GetHelpText(), Built("Kept help", 4));
    EXPECT_EQ(a.GetStoreKey(true, false), ZString("#") + Built("KeptW", 4));
    const ZXMLKey xmlKey = a.GetStoreXMLKey(true, false);
    const ZXMLKey expected(ZString("#") + Built("KeptW", 4));
    EXPECT_EQ(xmlKey.GetHash(), expected.GetHash());
    EXPECT_EQ(xmlKey.GetName().ToString(), expected.GetName().ToString());
    EXPECT_EQ(b.GetKey().ToString(), Built("Kept width", 4));
    EXPECT_EQ(b.GetRawName().ToString(), ZString::AppendWithDash(Built("Kept bus", 2), Built("Kept width", 4)));
    EXPECT_EQ(b.GetShortName().ToString(), Built("Kept width", 4));
    EXPECT_EQ(a.GetKey().IsLiteral(), true);
}
}  // namespace

// Bytes written on the stack come back as the same kept literal that Keep hands out for the equal built text, once
// kept without allocating; a text too long for the room is an ordinary copy of its characters.
TEST(ZKeptNameTexts, BytesFromTheStackShareTheKeptLiteral)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool literal;
    };
    const Case cases[] = {
        {"short key", "KeptQE3", true},
        {"longer key", "KeptModulationDepthE4", true},
        {"empty", "", true},
        {"long", std::string(120, 'k'), false},
    };
    for (const Case& c : cases)
    {
        const ZString text = zkepttexts::KeepBytes(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(text, ZString::FromCString(c.bytes.c_str())) << c.what;
        EXPECT_EQ(text.IsLiteral(), c.literal) << c.what;
    }
    const ZString first = zkepttexts::KeepBytes("Kept return level 5", 19);
    ZString again;
    const auto counts =
        testsupport::CountRealtimeViolations([&] { again = zkepttexts::KeepBytes("Kept return level 5", 19); });
    EXPECT_EQ(counts.allocations, 0) << counts;
    EXPECT_EQ(again.LiteralText(), first.LiteralText());
    const ZTinyString kept = zkepttexts::Keep(Built("Kept return level", 5));
    ASSERT_TRUE(kept.IsLiteral());
    EXPECT_EQ(kept.LiteralText(), first.LiteralText());
}
