/*
 * Tests the text formatter and its counterpart, the parser that takes fields out of a text by the
 * same kind of pattern. A formatter gets its pattern at construction, where a bad pattern throws,
 * then receives arguments in order, and GetText may be called at any stage. The parser matches the
 * whole input at construction; its Read calls then walk through the placeholders one after
 * another. Patterns made with ZString::Literal also go through a per-thread cache, so they are
 * used repeatedly here to compare the first use with later ones.
 */
#include "library/core/strings/ZFormatter.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace
{
using testsupport::ToStd;

// One row of the table; the arguments are supplied by a function so that rows can mix strings,
// integers and doubles.
struct FormatCase
{
    const char* pattern;
    std::function<void(ZFormatter&)> append;
    std::string expected;
};

// GoogleTest finds this function by argument-dependent lookup and prints the pattern instead of
// the raw bytes of the object.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.pattern; }

class ZFormatterCases : public ::testing::TestWithParam<FormatCase>
{
};

// Runs each row three times: once with a pattern built from a C string and twice with a literal
// one, so the parsed and the cached form must give the same text.
TEST_P(ZFormatterCases, GivesExpectedText)
{
    const FormatCase& c = GetParam();
    ZFormatter f{ZString::FromCString(c.pattern)};
    c.append(f);
    EXPECT_EQ(ToStd(f.GetText()), c.expected);
    // A literal pattern is parsed on first use and taken from the thread's cache after that.
    for (int use = 0; use < 2; ++use)
    {
        ZFormatter fromLiteral{ZString::Literal(c.pattern, static_cast<std::int32_t>(std::strlen(c.pattern)))};
        c.append(fromLiteral);
        EXPECT_EQ(ToStd(fromLiteral.GetText()), c.expected) << "use " << use;
    }
}

auto Strings(std::initializer_list<const char*> args)
{
    // The arguments are copied into the closure because the array behind an initializer_list is
    // gone by the time the case runs.
    std::vector<std::string> copies(args.begin(), args.end());
    return [copies](ZFormatter& f)
    {
        for (const std::string& a : copies)
            f.AppendString(ZString::FromCString(a.c_str()));
    };
}
auto Integer(std::int64_t v)
{
    return [v](ZFormatter& f) { f.AppendInteger(v); };
}
auto Unsigned(std::uint64_t v)
{
    return [v](ZFormatter& f) { f.AppendUnsigned(v); };
}
auto Double(double v)
{
    return [v](ZFormatter& f) { f.AppendDouble(v); };
}

// Doubled braces give one brace, and a number without a matching argument leaves nothing. Padding
// counts digits, not the sign: -42 with ";04" becomes -0042. '+' marks positive values but not
// zero. In "{03}" the zero belongs to the argument number, so it means argument 3. Doubles get
// four decimals by default, ties in these rows go to the even digit (2.5 gives 2, 3.5 gives 4),
// and a value rounded to zero loses its sign. Strings and doubles ignore the width.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ZFormatterCases,
    ::testing::Values(
        // Literal text and braces.
        FormatCase{"{{0}}", Strings({"a"}), "{0}"}, FormatCase{"abc}", Strings({}), "abc"},
        FormatCase{"a}}b}xc", Strings({}), "a}bxc"}, FormatCase{"plain", Strings({"x", "y"}), "plain"},
        FormatCase{"", Strings({"x"}), ""},
        // Argument order and positions.
        FormatCase{"{0}{1}", Strings({"a", "b"}), "ab"}, FormatCase{"{1}{0}", Strings({"a", "b"}), "ba"},
        FormatCase{"x{1}y{0}z", Strings({"A", "B"}), "xByAz"}, FormatCase{"{2}{0}{1}", Strings({"a", "b", "c"}), "cab"},
        FormatCase{"{1}{2}{0}", Strings({"a", "b", "c"}), "bca"},
        FormatCase{"Could not create path \"{0}\".", Strings({"/tmp/x"}), "Could not create path \"/tmp/x\"."},
        FormatCase{"{0} and {0}", Strings({"a"}), " and a"},  // a repeated number keeps the later place
        FormatCase{"{1}", Strings({"a", "b"}), "b"}, FormatCase{"{0}", Strings({"a", "b", "c"}), "a"},
        FormatCase{"{32}{0}", Strings({"a"}), "a"}, FormatCase{"{-1}{0}", Strings({"a"}), "a"},
        FormatCase{"<{0}>", Strings({""}), "<>"},
        // Integers: width, pad, sign, radix.
        FormatCase{"{0x;02}", Integer(10), "0A"}, FormatCase{"{0 3}", Integer(5), "  5"},
        FormatCase{"{0;04}", Integer(-42), "-0042"}, FormatCase{"{0+}", Integer(5), "+5"},
        FormatCase{"{0+}", Integer(0), "0"}, FormatCase{"{0+}", Integer(-5), "-5"},
        FormatCase{"{0x}", Integer(-42), "-2A"}, FormatCase{"{0 12}", Integer(7), std::string(11, ' ') + "7"},
        FormatCase{"{0}", Integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        FormatCase{"{0x}", Integer(std::numeric_limits<std::int64_t>::max()), "7FFFFFFFFFFFFFFF"},
        FormatCase{"{0 99}", Integer(1), std::string(98, ' ') + "1"}, FormatCase{"{0+}", Unsigned(0), "0"},
        FormatCase{"{0+}", Unsigned(7), "+7"},
        FormatCase{"{0}", Unsigned(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        FormatCase{"{03}",
                   [](ZFormatter& f) { f.AppendString("a").AppendString("b").AppendString("c").AppendInteger(4); },
                   "4"},
        // A string ignores width.
        FormatCase{"{0 5}", Strings({"ab"}), "ab"},
        // Doubles.
        FormatCase{"{0}", Double(2.5), "2.5000"}, FormatCase{"{0.2}", Double(3.14159), "3.14"},
        FormatCase{"{0.0}", Double(2.5), "2"}, FormatCase{"{0.0}", Double(3.5), "4"},
        FormatCase{"{0.2}", Double(-1e-7), "0.00"}, FormatCase{"{0+.1}", Double(1e-12), "0.0"},
        FormatCase{"{0+.1}", Double(2.25), "+2.2"}, FormatCase{"{0.12}", Double(0.000123456), "0.000123456"},
        FormatCase{"{0 5.1}", Double(1.0), "1.0"}));

TEST(ZFormatterTest, MixedArgumentsFillInOrder)
{
    ZFormatter f("{0}: {1;03} [{2.1}] {3x}");
    f.AppendString("n").AppendInteger(7).AppendDouble(0.25).AppendUnsigned(255);
    // 0.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 0.2.
    EXPECT_EQ(ToStd(f.GetText()), "n: 007 [0.2] FF");
}

TEST(ZFormatterTest, AnIntegerPairIsOneTextArgument)
{
    ZFormatter f("Image size {0} differs from {1}.");
    // Each pair uses up one placeholder, so the second pair lands in {1}.
    f.AppendIntPair(64, -3).AppendIntPair(0, 120);
    EXPECT_EQ(ToStd(f.GetText()), "Image size 64,-3 differs from 0,120.");
}

// Every digit count, at both ends: the output is sized before the digits are written.
TEST(ZFormatterTest, DecimalAndHexDigitCountsAtPowerEdges)
{
    std::uint64_t power = 1;
    for (int digits = 1; digits <= 20; ++digits)
    {
        // For power 100 this tests 100, 99, 101 and 200, both sides of the step from two digits to
        // three. In the last round power * 2 exceeds 64 bits and wraps, which does no harm because
        // the expected text is made from the same wrapped value.
        for (const std::uint64_t v : {power, power - 1, power + 1, power * 2})
        {
            EXPECT_EQ(ToStd(ZFormatter("<{0}>").AppendUnsigned(v).GetText()), "<" + std::to_string(v) + ">");
            char hex[32];
            std::snprintf(hex, sizeof(hex), "<%llX>", static_cast<unsigned long long>(v));
            EXPECT_EQ(ToStd(ZFormatter("<{0x}>").AppendUnsigned(v).GetText()), hex);
        }
        // The last round uses 10^19, which has 20 digits; one more factor of 10 would not fit into
        // 64 bits.
        if (digits < 20)
            power *= 10;
    }
}

TEST(ZFormatterTest, UnfilledPlaceholdersAreAbsent)
{
    ZFormatter f("a{0}b{1}c");
    EXPECT_EQ(ToStd(f.GetText()), "abc");
    f.AppendString("X");
    EXPECT_EQ(ToStd(f.GetText()), "aXbc");
}

TEST(ZFormatterTest, LongLiteralTextAndLongArguments)
{
    const std::string head(300, 'h');
    const std::string tail(700, 't');
    const std::string arg(100, 'A');
    // Literal pieces of 300 and 700 characters around a 100-character argument check that neither
    // is cut at some fixed size.
    ZFormatter f{ZString::FromCString((head + "{0}" + tail + "{1}").c_str())};
    f.AppendString(ZString::FromCString(arg.c_str())).AppendInteger(12);
    EXPECT_EQ(ToStd(f.GetText()), head + arg + tail + "12");
}

TEST(ZFormatterTest, WideArgumentsAndPatterns)
{
    ZFormatter f(ZString(u"\u00e9{0}\u4e2d"));
    f.AppendString(ZString(u"\u00fc"));
    // Pattern and argument both hold characters outside ASCII, so the result is compared as
    // UTF-16.
    EXPECT_EQ(f.GetText().ToU16String(), u"\u00e9\u00fc\u4e2d");
}

TEST(ZFormatterTest, OwnTextAsArgument)
{
    ZFormatter f("ab{0}");
    // With {0} still open the text is "ab". It must stay intact while the same formatter takes it
    // in as an argument, which gives "abab".
    f.AppendString(f.GetText());
    EXPECT_EQ(ToStd(f.GetText()), "abab");
}

TEST(ZFormatterTest, PatternEndingInsidePlaceholderThrows)
{
    // The patterns break off at different points: after the number, within the width, right after
    // the brace, within the precision and after the semicolon.
    for (const char* pattern : {"{0", "abc{1 0", "{", "x{0.2", "{0x;"})
    {
        try
        {
            ZFormatter f{ZString::FromCString(pattern)};
            // Records the failure without leaving the test, so the remaining patterns are still
            // tried.
            ADD_FAILURE() << pattern;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(ToStd(e.GetMessage()), "Formatting string ends in an argument specification.") << pattern;
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_TRUE(e.GetFirst().IsEmpty());
        }
    }
}

TEST(ZFormatterTest, LiteralPatternsBeyondTheCacheAndChangedBytes)
{
    // Ten arguments, and a pattern longer than the cache keeps: both parsed every time.
    const std::string wide = std::string(120, 'w') + "{0}";
    // The second round would expose a wrong cache entry left behind by the first.
    for (int use = 0; use < 2; ++use)
    {
        ZFormatter many("{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}");
        for (int i = 0; i < 10; ++i)
            many.AppendInteger(i);
        EXPECT_EQ(ToStd(many.GetText()), "0123456789");
        ZFormatter longer{ZString::Literal(wide.c_str(), static_cast<std::int32_t>(wide.size()))};
        longer.AppendInteger(use);
        EXPECT_EQ(ToStd(longer.GetText()), std::string(120, 'w') + std::to_string(use));
    }
    // Other text at the address of a cached pattern (a module loaded where another was) is parsed anew.
    char bytes[] = "a{0}b";
    // Refers to the array without copying it, as the changed result further down shows, so the
    // array must outlive the pattern.
    const ZString pattern = ZString::Literal(bytes, 5);
    EXPECT_EQ(ToStd(ZFormatter(pattern).AppendString("X").GetText()), "aXb");
    // Address and length stay the same and just the content differs. A cache that compared no more
    // than address and length would answer "aXb" again.
    std::memcpy(bytes, "{0}ab", 5);
    EXPECT_EQ(ToStd(ZFormatter(pattern).AppendString("X").GetText()), "Xab");
    // A bad literal pattern throws on every use: nothing of it is kept.
    for (int use = 0; use < 2; ++use)
    {
        EXPECT_THROW(ZFormatter(ZString::Literal("ab{0", 4)), ZException);
    }
}

TEST(ZFormatterTest, ExceptionFromFormatter)
{
    ZFormatter f("Index {0} out of range.");
    f.AppendInteger(3);
    // The formatted text becomes the message, and the given code is passed through unchanged.
    const ZException e = ZExceptionFromFormatter(ZString(), f, kErrorInvalidArgument);
    EXPECT_EQ(ToStd(e.GetMessage()), "Index 3 out of range.");
    EXPECT_EQ(e.GetCode(), kErrorInvalidArgument);
    EXPECT_TRUE(e.GetFirst().IsEmpty());
}

TEST(ZFormatterTest, HexDigitValue)
{
    const struct
    {
        char16_t c;
        int value;
    } cases[] = {{u'0', 0}, {u'9', 9}, {u'A', 10}, {u'F', 15}, {u'a', 10}, {u'f', 15}};
    for (const auto& c : cases)
        EXPECT_EQ(HexDigitValue(c.c), c.value);
    // These lie just outside the valid ranges: '/' and ':' surround the digits 0 to 9 and 'g'
    // follows 'f'. U+0660 is a digit in Unicode but not a hexadecimal one.
    for (char16_t bad : {u'g', u'G', u'/', u':', u' ', u'\u0660'})
    {
        try
        {
            HexDigitValue(bad);
            ADD_FAILURE() << int(bad);
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(ToStd(e.GetMessage()), "Invalid character to be converted to a number.");
            EXPECT_EQ(e.GetCode(), 0);
        }
    }
}

// ---- ZFormatParser ----

TEST(ZFormatParserTest, CapturesFields)
{
    // A space or tab in the pattern matches a run of mixed whitespace. A placeholder reached with
    // no input left does not count, so "3," matches one field, and a mismatch in the literal text
    // before the first field gives none. The number chooses the slot: "{1}:{0}" on "a:b" puts 'a'
    // into field 1. A last field ends at a space, so "480 more" yields 480.
    const struct
    {
        const char* pattern;
        const char* input;
        std::int32_t matched;
        const char* field0;
        const char* field1;
    } cases[] = {
        {"{0}x{1}", "12x34", 2, "12", "34"}, {"{0} {1}", "1   2", 2, "1", "2"},
        {"{0}\t{1}", "1 \n 2", 2, "1", "2"}, {"a{0}", "a", 0, "", ""},
        {"a{0}", "b5", 0, "", ""},           {"{0},{1}", "3,", 1, "3", ""},
        {"{{{0}}}", "{7}", 1, "7", ""},      {"{0}}}{1}", "5}6", 2, "5", "6"},
        {"{0} {1}", "1 ", 1, "1", ""},       {"w={0} h={1}", "w=640 h=480 more", 2, "640", "480"},
        {"{1}:{0}", "a:b", 2, "b", "a"},
    };
    for (const auto& c : cases)
    {
        ZFormatParser p{ZString::FromCString(c.pattern), ZString::FromCString(c.input)};
        EXPECT_EQ(p.GetMatchedCount(), c.matched) << c.pattern << " / " << c.input;
        EXPECT_EQ(ToStd(p.GetField(0)), c.field0) << c.pattern << " / " << c.input;
        EXPECT_EQ(ToStd(p.GetField(1)), c.field1) << c.pattern << " / " << c.input;
    }
}

TEST(ZFormatParserTest, ReadsIntegers)
{
    // The 'x' in the placeholder selects hexadecimal. Reading stops at the first unsuitable
    // character, so "-7px" gives -7. Text without a number, such as "abc", stores 0 and lowers the
    // matched count, while a lone "-" stores 0 and leaves the count at 1. 4294967298 is 2^32 + 2
    // and keeps its low 32 bits, 2.
    const struct
    {
        const char* pattern;
        const char* input;
        std::int32_t value;
        std::int32_t matchedAfter;
    } cases[] = {
        {"{0x}", "ff", 255, 1}, {"{0x}", "-1A", -26, 1}, {"{0}", "42", 42, 1},        {"{0}", "-7px", -7, 1},
        {"{0}", "-", 0, 1},     {"{0}", "abc", 0, 0},    {"{0}", "4294967298", 2, 1},  // wraps in 32 bits
    };
    for (const auto& c : cases)
    {
        // Starts at 99 so that the expected zeros prove that the read stored something.
        std::int32_t v = 99;
        ZFormatParser p{ZString::FromCString(c.pattern), ZString::FromCString(c.input)};
        p.ReadInt32(v);
        EXPECT_EQ(v, c.value) << c.pattern << " / " << c.input;
        EXPECT_EQ(p.GetMatchedCount(), c.matchedAfter) << c.pattern << " / " << c.input;
    }
}

TEST(ZFormatParserTest, ReadWithoutFieldKeepsTarget)
{
    ZFormatParser p("a{0}", "a");
    std::int32_t v = 5;
    double d = 1.5;
    // No field was matched, so both reads leave their targets alone and callers can preset
    // defaults.
    p.ReadInt32(v).ReadDouble(d);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(d, 1.5);
}

TEST(ZFormatParserTest, FailedNarrowReadStopsLaterReads)
{
    ZFormatParser p("{0} {1} {2}", "1 x 3");
    std::int32_t a = -1, b = -1, c = -1;
    // The 'x' stores 0 in b and cuts the matched count to 1. The third read then finds nothing and
    // c keeps -1, although a "3" was there in the input.
    p.ReadInt32(a).ReadInt32(b).ReadInt32(c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(p.GetMatchedCount(), 1);
}

TEST(ZFormatParserTest, Int64ReadAlwaysAdvances)
{
    ZFormatParser p("{0} {1}", "abc 9000000000");
    std::int64_t a = -1, b = -1;
    // Unlike ReadInt32, a failed 64-bit read leaves the count at 2, so the next read still gets
    // its field; its value does not fit into 32 bits.
    p.ReadInt64(a).ReadInt64(b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 9000000000);
    EXPECT_EQ(p.GetMatchedCount(), 2);
}

TEST(ZFormatParserTest, NarrowWidthsWrap)
{
    ZFormatParser p("{0} {1}", "300 70000");
    std::int8_t a = 0;
    std::int16_t b = 0;
    // Values too large for the target keep their low bits: 300 - 256 = 44 and 70000 - 65536 =
    // 4464.
    p.ReadInt8(a).ReadInt16(b);
    EXPECT_EQ(a, 44);
    EXPECT_EQ(b, 4464);
}

TEST(ZFormatParserTest, ReadsDoubles)
{
    // A comma is accepted as the decimal separator, so "1,5" reads as 1.5; the fields themselves
    // are divided by semicolons. An exponent works too: -2.25e1 is -22.5.
    ZFormatParser p("{0};{1};{2}", "1,5;-2.25e1;");
    double a = 0, c = 7;
    float b = 0;
    p.ReadDouble(a).ReadFloat(b).ReadDouble(c);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, -22.5f);
    EXPECT_EQ(c, 7);  // the third placeholder was not reached: the input ended
    EXPECT_EQ(p.GetMatchedCount(), 2);
}

TEST(ZFormatParserTest, StoredWindowPosition)
{
    ZFormatParser p("{0},{1},{2},{3}", "10,-20,800,600");
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    p.ReadInt32(x).ReadInt32(y).ReadInt32(w).ReadInt32(h);
    // The count is checked along with the values, because a position with a missing part would
    // leave some targets at their initial 0.
    EXPECT_EQ(p.GetMatchedCount(), 4);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, -20);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

TEST(ZFormatParserTest, ManyPlaceholdersDoNotOverrunSlots)
{
    std::string pattern, input;
    // The same number 0 is used 40 times, so the matched count outgrows the single slot that
    // receives text.
    for (int i = 0; i < 40; ++i)
    {
        pattern += "{0} ";
        input += "1 ";
    }
    ZFormatParser p{ZString::FromCString(pattern.c_str()), ZString::FromCString(input.c_str())};
    EXPECT_EQ(p.GetMatchedCount(), 40);
    std::int64_t v = 0;
    for (int i = 0; i < 40; ++i)
        p.ReadInt64(v);
    EXPECT_EQ(v, 0);  // only slot 0 holds text; the other reads give 0 and the last ones do nothing
}

TEST(ZFormatParserTest, PatternEndingInsidePlaceholderThrows)
{
    // The exception comes from the constructor, even though the input itself would have supplied a
    // field.
    EXPECT_THROW(ZFormatParser("{0", "5"), ZException);
    EXPECT_THROW(ZFormatParser("a{0 1", "a5"), ZException);
}
}
