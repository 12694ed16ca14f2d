#include "library/core/strings/ZString.h"
#include "library/core/strings/ZStringArray.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

enum Kind
{
    kLiteral = 0,
    kInline = 1,
    kShared = 2
};

ZString Repeat(char c, int n) { return ZString::FromCString(std::string(static_cast<size_t>(n), c).c_str()); }

using testsupport::ToStd;

// ---- Storage ----

TEST(ZStringStorage, LiteralsBorrowTheirText)
{
    static const char kText[] = "Reverb";
    ZString a = kText;
    EXPECT_EQ(a.Kind(), kLiteral);
    EXPECT_EQ(a.LiteralText(), kText);
    EXPECT_EQ(a.Length(), 6);
    constexpr ZString b("Deepverb");
    EXPECT_EQ(b.Kind(), kLiteral);
    ZString c = "Hall"_zs;
    EXPECT_EQ(c.Kind(), kLiteral);
    EXPECT_EQ(c.Length(), 4);
    ZString empty;
    EXPECT_EQ(empty.Kind(), kLiteral);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.At(0), 0);
}

TEST(ZStringStorage, CharPointersAndBuffersAreCopied)
{
    char buffer[8] = "abc";
    ZString a = buffer;
    const char* pointer = buffer;
    ZString b = pointer;
    buffer[0] = 'x';
    EXPECT_EQ(a.Kind(), kInline);
    EXPECT_EQ(b.Kind(), kInline);
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "abc");
    EXPECT_EQ(ZString::FromCString("").Kind(), kInline);
}

TEST(ZStringStorage, LatinOneLiteralWidensByteForByte)
{
    ZString s = "caf\xE9";
    EXPECT_EQ(s.At(3), u'\u00E9');
    s.MakeWritable();
    EXPECT_EQ(s.Kind(), kInline);
    EXPECT_EQ(s, ZString(u"caf\u00E9"));
}

// Padded Latin-1 text (its bytes readable up to the next multiple of eight) is widened eight bytes per step: at
// every length, inline or not, with bytes above 0x7F, it must equal the plain byte-by-byte assignment.
TEST(ZStringStorage, PaddedLatinOneEqualsPlainAssignmentAtEveryLength)
{
    char bytes[72];
    for (int i = 0; i < 72; ++i)
        bytes[i] = static_cast<char>(0x21 + i * 37);
    const auto check = [&](auto padded, auto plain)
    {
        for (int32_t count = 0; count <= 64; ++count)
        {
            padded.AssignLatin1Padded(bytes, count);
            plain.AssignLatin1(bytes, count);
            ASSERT_EQ(padded.Length(), count);
            ASSERT_EQ(std::u16string(padded.WideText(), size_t(count)), std::u16string(plain.WideText(), size_t(count)))
                << count;
            ASSERT_EQ(padded.WideText()[count], u'\0') << count;
        }
    };
    check(ZStringStorage<24>(), ZStringStorage<24>());
    check(ZStringStorage<60>(), ZStringStorage<60>());
}

TEST(ZStringStorage, CopyRuleAtTheInlineLimit)
{
    ZString s59 = Repeat('a', 59);
    ZString c59 = s59;
    EXPECT_EQ(c59.Kind(), kInline);

    ZString s60 = Repeat('a', 60);
    EXPECT_EQ(s60.Kind(), kShared);
    EXPECT_EQ(s60.BlockBytes(), 256);
    ZString c60 = s60;
    EXPECT_EQ(c60.Kind(), kShared);
    EXPECT_EQ(c60.WideText(), s60.WideText());
    EXPECT_EQ(s60.ShareCount(), 2);
}

TEST(ZStringStorage, CapacityRule)
{
    struct Case
    {
        int chars;
        int bytes;
    } cases[] = {{4, 32}, {11, 32}, {12, 64}, {60, 256}, {123, 256}, {124, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(zstring_detail::BlockCapacityFor(c.chars), c.bytes) << c.chars;
}

TEST(ZStringStorage, ShortAndTinyConversions)
{
    // A short shared text becomes a private inline copy; the block's count stays.
    ZString big = Repeat('b', 80);
    big.Delete(23, 100);
    ASSERT_EQ(big.Kind(), kShared);
    ZShortString shortCopy = ZShortString::FromString(big);
    EXPECT_EQ(shortCopy.Kind(), kInline);
    EXPECT_EQ(big.ShareCount(), 1);

    ZShortString fromInline = ZShortString::FromString(Repeat('c', 30));
    EXPECT_EQ(fromInline.Kind(), kShared);
    EXPECT_EQ(fromInline.BlockBytes(), 128);

    ZTinyString tiny = ZTinyString::FromString(ZString::FromCString("abcd"));
    EXPECT_EQ(tiny.Kind(), kShared);
    EXPECT_EQ(tiny.BlockBytes(), 32);
    EXPECT_EQ(ToStd(tiny.ToString()), "abcd");

    ZTinyString tinyLiteral = ZTinyString::FromString("literal");
    EXPECT_EQ(tinyLiteral.Kind(), kLiteral);

    // Blocks are shared across the three types.
    ZString long1 = Repeat('d', 100);
    ZShortString s = ZShortString::FromString(long1);
    ZString back = s.ToString();
    EXPECT_EQ(back.WideText(), long1.WideText());
    EXPECT_EQ(long1.ShareCount(), 3);
}

TEST(ZStringStorage, AssignCString)
{
    ZString s;
    s.AssignCString(std::string(60, 'x').c_str());
    EXPECT_EQ(s.Kind(), kShared);
    EXPECT_EQ(s.BlockBytes(), 256);
    s.AssignCString(std::string(59, 'x').c_str());
    EXPECT_EQ(s.Kind(), kInline);
    s.AssignLiteral("lit");
    EXPECT_EQ(s.Kind(), kLiteral);
    EXPECT_EQ(s, "lit");
}

TEST(ZStringStorage, ReserveOnSharedAndLiteral)
{
    ZString a = Repeat('r', 80);
    ZString b = a;
    a.Reserve(100);
    EXPECT_EQ(a.Kind(), kShared);
    EXPECT_EQ(a.BlockBytes(), 256);
    EXPECT_EQ(a.Length(), 80);
    EXPECT_EQ(b.ShareCount(), 1);
    EXPECT_EQ(a, b);

    ZString c = b;
    c.Reserve(10);
    EXPECT_EQ(c.Kind(), kInline);
    EXPECT_EQ(c, Repeat('r', 10));
    EXPECT_EQ(b.ShareCount(), 1);

    ZString lit = "abcde";
    lit.Reserve(3);
    EXPECT_EQ(lit.Kind(), kInline);
    EXPECT_EQ(lit, "abc");

    ZString inl = ZString::FromCString("abcde");
    inl.Reserve(3);
    EXPECT_EQ(inl, "abcde");

    // A uniquely owned block only grows.
    ZString unique = Repeat('u', 100);
    unique.Reserve(1000);
    EXPECT_EQ(unique.BlockBytes(), 2048);
    unique.Reserve(10);
    EXPECT_EQ(unique.BlockBytes(), 2048);
    EXPECT_EQ(unique.Length(), 100);
}

TEST(ZStringStorage, MakeWritable)
{
    ZString lit = "text";
    lit.MakeWritable();
    EXPECT_EQ(lit.Kind(), kInline);
    EXPECT_EQ(lit, "text");

    ZString unique = Repeat('m', 70);
    const char16_t* before = unique.WideText();
    unique.MakeWritable();
    EXPECT_EQ(unique.WideText(), before);

    ZString shared = unique;
    shared.MakeWritable();
    EXPECT_NE(shared.WideText(), before);
    EXPECT_EQ(shared.BlockBytes(), 256);
    EXPECT_EQ(unique.ShareCount(), 1);
}

TEST(ZStringStorage, SelfAssignmentAndMoves)
{
    ZString s = Repeat('s', 90);
    const ZString& alias = s;
    s = alias;
    s.Assign(alias);
    EXPECT_EQ(s.ShareCount(), 1);
    EXPECT_EQ(s, Repeat('s', 90));

    ZString moved = std::move(s);
    EXPECT_EQ(moved.Length(), 90);
    EXPECT_EQ(s.Length(), 0);  // NOLINT(bugprone-use-after-move)
}

TEST(ZStringStorage, SharedBlocksAcrossThreads)
{
    const ZString original = Repeat('t', 200);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&original]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    ZString copy = original;
                    if (i % 3 == 0)
                        copy.Append(u'!');
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(original.ShareCount(), 1);
}

// ---- Editing ----

TEST(ZStringEdit, Delete)
{
    struct Case
    {
        int position, count;
        const char* expected;
    } cases[] = {{3, 100, "abc"}, {-1, 2, "abcde"}, {2, 0, "abcde"}, {7, 1, "abcde"}, {1, 2, "ade"}, {0, 5, ""}};
    for (const auto& c : cases)
    {
        ZString s = "abcde";
        s.Delete(c.position, c.count);
        EXPECT_EQ(ToStd(s), c.expected) << c.position << "," << c.count;
    }
}

TEST(ZStringEdit, Mid)
{
    struct Case
    {
        int start, count;
        const char* expected;
    } cases[] = {{-3, 2, "ab"}, {4, 10, "ef"}, {6, 1, ""}, {2, 2, "cd"}, {0, 6, "abcdef"}};
    for (const auto& c : cases)
        EXPECT_EQ(ToStd(ZString("abcdef").Mid(c.start, c.count)), c.expected) << c.start;

    EXPECT_EQ(ZString("abcdef").Mid(0, 6).Kind(), kLiteral);
    ZString big = Repeat('x', 100);
    EXPECT_EQ(big.Mid(0, 100).WideText(), big.WideText());
    EXPECT_EQ(big.Mid(1, 59).Kind(), kInline);
    EXPECT_EQ(big.Mid(1, 60).Kind(), kShared);
}

TEST(ZStringEdit, Append)
{
    ZString s = "ab";
    s.AppendWide("");
    EXPECT_EQ(s.Kind(), kLiteral);
    s += "cd";
    EXPECT_EQ(s, "abcd");
    s.AppendWide(s);
    EXPECT_EQ(s, "abcdabcd");
    s += u'\u00E9';
    EXPECT_EQ(s, ZString(u"abcdabcd\u00E9"));

    ZString grown;
    for (int i = 0; i < 300; ++i)
        grown += u'z';
    EXPECT_EQ(grown, Repeat('z', 300));
    EXPECT_EQ(grown.BlockBytes(), 1024);

    ZString a = Repeat('q', 70);
    ZString b = a;
    b += "!";
    EXPECT_EQ(a.Length(), 70);
    EXPECT_EQ(b.Length(), 71);
    EXPECT_EQ(ToStd(ZString("x") + "y" + ZString(u"z")), "xyz");
}

TEST(ZStringEdit, AppendWithDash)
{
    struct Case
    {
        const char *first, *second, *expected;
    } cases[] = {{"Gain", "", "Gain"},
                 {"", "Gain", "Gain"},
                 {"Gain -", "x", "Gain - - x"},
                 {"A", "B", "A - B"},
                 {"Filter", "Cutoff", "Filter - Cutoff"},
                 {"Filter - ", "Cutoff", "Filter - Cutoff"},
                 {"-", "x", "- - x"}};
    for (const auto& c : cases)
        EXPECT_EQ(ToStd(ZString::AppendWithDash(ZString::FromCString(c.first), ZString::FromCString(c.second))),
                  c.expected);
}

TEST(ZStringEdit, ReplaceChar)
{
    ZString s = "banana";
    EXPECT_EQ(s.ReplaceChar(u'a', u'o'), 3);
    EXPECT_EQ(s, "bonono");

    ZString big = Repeat('k', 100);
    ZString copy = big;
    EXPECT_EQ(copy.ReplaceChar(u'#', u'!'), 0);
    EXPECT_NE(copy.WideText(), big.WideText());

    ZString empty;
    EXPECT_EQ(empty.ReplaceChar(u'a', u'b'), 0);
    EXPECT_EQ(empty.Kind(), kLiteral);

    ZShortString shortText = "a.b.c";
    EXPECT_EQ(shortText.ReplaceChar(u'.', u','), 2);
    EXPECT_EQ(ToStd(shortText.ToString()), "a,b,c");
}

TEST(ZStringEdit, ReplaceRangeAndReplaceCharAll)
{
    ZString s = "Hello world";
    s.ReplaceRange(6, 5, "there");
    EXPECT_EQ(s, "Hello there");
    s.ReplaceRange(100, 0, "!");
    EXPECT_EQ(s, "Hello there!");
    s.ReplaceRange(-4, 0, ">");
    EXPECT_EQ(s, ">Hello there!");

    ZString self = "ab";
    self.ReplaceRange(1, 0, self);
    EXPECT_EQ(self, "aabb");

    ZString banana = "Banana";
    EXPECT_EQ(banana.ReplaceCharAll(u'a', "xa"), 3);
    EXPECT_EQ(banana, "Bxanxanxa");

    ZString upper = "Banana";
    EXPECT_EQ(upper.ReplaceCharAll(u'B', "b"), 1);
    EXPECT_EQ(upper, "banana");
}

// Each character of the set in turn, letters in either case; a set that is the text itself is read first.
TEST(ZStringEdit, ReplaceEachCharOf)
{
    ZString words = "Mix of x-y words";
    EXPECT_EQ(words.ReplaceEachCharOf(" -", "\n"), 4);
    EXPECT_EQ(words, "Mix\nof\nx\ny\nwords");
    ZString letters = "Xaxb";
    EXPECT_EQ(letters.ReplaceEachCharOf("x", "_"), 2);
    EXPECT_EQ(letters, "_a_b");
    ZString self = "ab";
    EXPECT_EQ(self.ReplaceEachCharOf(self, "c"), 2);
    EXPECT_EQ(self, "cc");
    ZString none = "abc";
    EXPECT_EQ(none.ReplaceEachCharOf("", "z"), 0);
    EXPECT_EQ(none, "abc");
}

// ---- Searching ----

TEST(ZStringSearch, FindNoCaseAndFindLast)
{
    const ZString banana = "banana";
    struct Case
    {
        const char* needle;
        int start;
        int expected;
    } forward[] = {{"AN", 0, 1}, {"an", 4, -1}, {"an", 7, -1}, {"NA", 3, 4}, {"", 2, 2}, {"bananas", 0, -1}};
    for (const auto& c : forward)
        EXPECT_EQ(banana.FindNoCase(c.needle, c.start), c.expected) << c.needle;
    struct Back
    {
        const char* needle;
        int from;
        int expected;
    } backward[] = {{"an", 10, 3}, {"AN", 2, 1}, {"an", 0, -1}, {"x", 10, -1}, {"bananas", 10, -1}};
    for (const auto& c : backward)
        EXPECT_EQ(banana.FindLast(c.needle, c.from), c.expected) << c.needle;
    EXPECT_EQ(ZString(u"BANANA").FindNoCase("nan", 0), 2);
    EXPECT_EQ(banana.Find(u'n'), 2);
    EXPECT_EQ(banana.FindLastChar(u'n'), 4);
    EXPECT_EQ(banana.Find("na", 3), 4);
    EXPECT_EQ(banana.Find("NA"), -1);
}

// Case-sensitive, from start downwards, for either storage of text and needle (8-bit literals, UTF-16 texts).
TEST(ZStringSearch, FindLastExact)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* needle;
        int start;
        int expected;
    } cases[] = {
        {u"Band 1 - Gain - Q", u" - ", 100, 13},
        {u"Band 1 - Gain - Q", u" - ", 12, 6},
        {u"Band 1 - Gain - Q", u" - ", 13, 13},
        {u"Band 1 - Gain - Q", u" - ", 5, -1},
        {u"Band 1 - Gain - Q", u"band", 100, -1},
        {u"Band 1 - Gain - Q", u"Band", 0, 0},
        {u"Band", u"Band", 100, 0},
        {u"Band", u"Bands", 100, -1},
        {u"Band", u"", 2, -1},
        {u"", u"B", 0, -1},
        {u"Band", u"a", -1, -1},
    };
    for (const auto& c : cases)
    {
        const std::string label = ZString(c.text).ToUTF8String() + " / " + ZString(c.needle).ToUTF8String();
        const ZString wide(c.text);
        const ZString wideNeedle(c.needle);
        const std::string text8 = wide.ToUTF8String();
        const std::string needle8 = wideNeedle.ToUTF8String();
        ZString narrow;
        ZString narrowNeedle;
        narrow.AssignLiteral(text8.c_str());
        narrowNeedle.AssignLiteral(needle8.c_str());
        EXPECT_EQ(wide.FindLastExact(wideNeedle, c.start), c.expected) << label;
        EXPECT_EQ(wide.FindLastExact(narrowNeedle, c.start), c.expected) << label;
        EXPECT_EQ(narrow.FindLastExact(wideNeedle, c.start), c.expected) << label;
        EXPECT_EQ(narrow.FindLastExact(narrowNeedle, c.start), c.expected) << label;
    }
    EXPECT_EQ(ZString("Band 1 - Gain - Q").FindLastExact(" - ", 100), 13);
    EXPECT_EQ(ZString("banana").Find("an", 7), -1) << "a start beyond the text";
}

// Words are runs of ASCII letters and digits; joined numbers follow their word after one blank.
TEST(ZStringSearch, SplitWords)
{
    struct Case
    {
        const char16_t* text;
        bool joinNumbers;
        std::vector<std::string> words;
    } cases[] = {
        {u"Band 2 Gain", true, {"Band 2", "Gain"}},
        {u"Band 2 Gain", false, {"Band", "2", "Gain"}},
        {u"Gain 2.5", true, {"Gain 2 5"}},
        {u"Gain 2.5", false, {"Gain", "2", "5"}},
        {u"2nd Band", true, {"2nd", "Band"}},
        {u"Band 2nd", true, {"Band", "2nd"}},
        {u"Gain ", true, {"Gain"}},
        {u"Gain ", false, {"Gain", ""}},
        {u"  Low-Cut (EQ 1)", true, {"Low", "Cut", "EQ 1"}},
        {u"  Low-Cut (EQ 1)", false, {"Low", "Cut", "EQ", "1", ""}},
        {u"EQ 1 2 x3", true, {"EQ 1 2", "x3"}},
        {u"12 dB", true, {"12", "dB"}},
        {u"Q\u00E9 9", true, {"Q 9"}},
        {u"Q\u00E9 9", false, {"Q", "9"}},
        {u"", true, {}},
        {u"", false, {}},
    };
    for (const auto& c : cases)
    {
        const ZString wide(c.text);
        const std::string text8 = wide.ToUTF8String();
        ZString narrow;
        narrow.AssignLiteral(text8.c_str());
        ASSERT_TRUE(narrow.IsLiteral());
        for (const ZString& text : {wide, narrow})
        {
            ZStringArray words;
            words.Add("kept");
            text.SplitWords(words, c.joinNumbers);
            std::vector<std::string> got;
            for (int32_t i = 1; i < words.GetCount(); ++i)
                got.push_back(words[i].ToUTF8String());
            EXPECT_EQ(got, c.words) << wide.ToUTF8String() << (c.joinNumbers ? " joined" : "");
            EXPECT_EQ(words[0], "kept") << "appends";
        }
    }
}

TEST(ZStringSearch, CompareRegion)
{
    const ZString elan(u"\u00C9lan");
    EXPECT_EQ(elan.CompareRegion(0, "ELAN", 0, 4), 0);
    EXPECT_EQ(elan.CompareRegionCase(0, "Elan", 0, 4), 0);
    EXPECT_EQ(ZString("elan").CompareRegionCase(0, "Elan", 0, 4), 32);
    EXPECT_EQ(ZString("ab").CompareRegion(0, "abc", 0, 3), -99);
    EXPECT_EQ(ZString("ab").CompareRegion(0, "abc", 0, 0), 0);
    EXPECT_EQ(ZString("xxABC").CompareRegion(2, "abc", 0, kZWholeText), 0);
    // Positions beyond either text read as its end instead of past it.
    EXPECT_EQ(ZString("abc").CompareRegion(0, "ab", 5, 2), 'a');
    EXPECT_EQ(ZString("abc").CompareRegion(9, "ab", 0, 2), -'a');
}

// ---- Case and cleaning ----

TEST(ZStringClean, Operations)
{
    struct Case
    {
        const char16_t* input;
        void (*op)(ZString&);
        const char16_t* expected;
    } cases[] = {
        {u" \t x y \t", [](ZString& s) { s.TrimLeft(); }, u"x y \t"},
        {u" \t x y \t", [](ZString& s) { s.TrimRight(); }, u" \t x y"},
        {u" \t \t", [](ZString& s) { s.TrimLeft(); }, u""},
        {u" \t \t", [](ZString& s) { s.TrimRight(); }, u""},
        {u" a b\tc\n", [](ZString& s) { s.RemoveWhitespace(); }, u"abc"},
        {u"a\tb\nc\rd\x01\x1F", [](ZString& s) { s.RemoveControlChars(); }, u"a\tb\ncd"},
        {u"My Plug-in 2!", [](ZString& s) { s.KeepLettersAndDigits(); }, u"MyPlugin2"},
        {u"AbC\u00C9z", [](ZString& s) { s.MakeLower(); }, u"abc\u00C9z"},
        {u"AbC\u00E9z", [](ZString& s) { s.MakeUpperAscii(); }, u"ABC\u00E9Z"},
        {u"\u00C9l\u00E0n \u00C6 \u1EA4", [](ZString& s) { s.FoldAccents(); }, u"Elan \u00C6 A"},
    };
    for (const auto& c : cases)
    {
        ZString s(c.input);
        c.op(s);
        EXPECT_EQ(s, ZString(c.expected)) << ToStd(ZString(c.input));
    }
}

TEST(ZStringClean, KeepIfAndUnsharing)
{
    struct Vowels : ZCharPredicate
    {
        bool Keep(const char16_t& c) const override { return c == u'a' || c == u'e'; }
    };
    ZString s = "table";
    s.KeepIf(Vowels());
    EXPECT_EQ(s, "ae");

    ZString big = Repeat('A', 100);
    ZString copy = big;
    copy.MakeLower();
    EXPECT_EQ(big, Repeat('A', 100));
    EXPECT_EQ(copy, Repeat('a', 100));
}

// ---- Numbers ----

TEST(ZStringNumber, ToDouble)
{
    struct Case
    {
        const char* text;
        double expected;
    } cases[] = {{"  -2.5e3x", -2500.0}, {"", 0.0},   {"abc", 0.0},      {"3,25", 3.25},     {"1,5", 1.5},
                 {"1,000.5", 1.0},       {"+7", 7.0}, {"--7", 0.0},      {".5", 0.5},        {"1e", 1.0},
                 {"0x1p4", 16.0},        {"0x", 0.0}, {"\t42 dB", 42.0}, {"-0.125", -0.125}, {"1e999", HUGE_VAL}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ZString::FromCString(c.text).ToDouble(), c.expected) << c.text;
    EXPECT_TRUE(std::isinf(ZString("-inf").ToDouble()));
    EXPECT_TRUE(std::isnan(ZString("nan").ToDouble()));
    EXPECT_DOUBLE_EQ(ZString(u"5\u00B0").ToDouble(), 5.0);
    EXPECT_DOUBLE_EQ(ZShortString("2,5").ToDouble(), 2.5);
}

TEST(ZStringNumber, FormatDouble)
{
    struct Case
    {
        double x;
        int decimals;
        const char* expected;
    } cases[] = {{-0.0000004, 2, "0.00"},
                 {2.5, 0, "2"},
                 {3.5, 0, "4"},
                 {-2.5, 0, "-2"},
                 {1234.5678, 2, "1234.57"},
                 {0.000123456, 12, "0.000123456"},
                 {1.0, 3, "1.000"},
                 {-1.25, 1, "-1.2"},
                 {1e20, 12, "1e+20"},
                 {1e12, 0, "2147483647"},
                 {0.5, 9, "0.500000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ToStd(ZString::FormatDouble(c.x, static_cast<std::int8_t>(c.decimals))), c.expected) << c.x;
}

TEST(ZStringNumber, FromInteger)
{
    struct Case
    {
        std::int64_t value;
        int radix, minDigits;
        char16_t pad;
        const char* expected;
    } cases[] = {{0, 10, 0, u' ', "0"},
                 {-42, 16, 0, u' ', "-2A"},
                 {-5, 10, 3, u'0', "-005"},
                 {-5, 10, 3, u' ', "-  5"},
                 {255, 16, 4, u'0', "00FF"},
                 {5, 2, 0, u' ', "101"},
                 {INT64_MAX, 10, 0, u' ', "9223372036854775807"},
                 {INT64_MIN, 10, 0, u' ', "-9223372036854775808"},
                 // 64 binary digits and the sign: the longest text there is.
                 {INT64_MIN, 2, 0, u' ', "-1000000000000000000000000000000000000000000000000000000000000000"},
                 {INT64_MIN, 2, 100, u'0', "-1000000000000000000000000000000000000000000000000000000000000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ToStd(ZString::FromInteger(c.value, static_cast<std::int8_t>(c.radix),
                                             static_cast<std::int8_t>(c.minDigits), c.pad)),
                  c.expected);
    EXPECT_EQ(ZString::FromInteger(1, 10, 100, u'0').Length(), 62);
    EXPECT_EQ(ZString::FromInteger(-1, 10, 100, u'0').Length(), 62);
    EXPECT_EQ(ZString::FromInteger(1, 10, 60, u'0').Kind(), kShared);
}

TEST(ZStringNumber, CStringFormat)
{
    char buffer[16];
    EXPECT_EQ(ZCString::Format(buffer, sizeof(buffer), "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    EXPECT_EQ(ZCString::Format(buffer, 4, "%s", "too long"), -1);
}

}  // namespace
