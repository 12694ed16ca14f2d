/*
 * Exercises the variant as a value: how it is made, converted, compared, appended to, copied and
 * written out as bytes. Small helpers build binary and text variants, deflate sample data and
 * collect what WriteBinaryTo puts into a memory stream. Most tests run a table of named cases
 * through the same checks, with the case name traced so that a failure points to its row. Text is
 * the resting state: a variant that is new, cleared or moved from is the empty text with no
 * buffer.
 */
#include "library/io/xml/ZVariant.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"
#include "library/io/streams/ZZlibStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// SetBinary takes plain bytes and deflates them itself when asked, unlike SetBinaryStored, which
// keeps the bytes given. With no bytes the result is the empty text and not a binary.
ZVariant Binary(const Bytes& bytes, bool compress = false)
{
    ZVariant v;
    v.SetBinary(bytes.data(), int64_t(bytes.size()), compress);
    return v;
}

ZVariant Text(const char16_t* text) { return ZVariant(ZString(text)); }

Bytes StreamBytes(ZMemoryStream& stream) { return Bytes(stream.GetData(), stream.GetData() + stream.GetSize()); }

// Also checks that the returned count agrees with what reached the stream, so each caller tests
// both. The maximum limits the bytes written, after any decoding or inflating.
Bytes WrittenBytes(const ZVariant& v, bool inflateText, bool binaryTextForm,
                   int64_t maximum = std::numeric_limits<int64_t>::max())
{
    ZMemoryStream out;
    const int64_t written = v.WriteBinaryTo(out, inflateText, binaryTextForm, maximum);
    EXPECT_EQ(written, out.GetSize());
    return StreamBytes(out);
}

Bytes Deflate(const Bytes& plain)
{
    ZMemoryStream out;
    ZZlibStream zlib;
    zlib.Attach(&out, true, 100);
    zlib.Write(plain.data(), int64_t(plain.size()));
    // Deflate may hold back output until its stream is finished, so the bytes can be collected
    // only after this.
    zlib.Finish();
    zlib.Terminate();
    return StreamBytes(out);
}

// The first term repeats every 256 bytes; the second shifts it by one after each 300, so long
// samples are not one block over and over and a misplaced piece shows up.
Bytes Pattern(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i * 7 + i / 300) & 0xFF);
    return bytes;
}

// Reduces a comparison to -1, 0 or 1, so the tables rest on the sign and not on its size.
int Sign(int32_t x) { return (x > 0) - (x < 0); }

const Bytes kAbc = {'a', 'b', 'c'};
}

TEST(ZVariantTest, NewAndClearedVariantIsTheEmptyText)
{
    ZVariant v;
    EXPECT_EQ(v.GetType(), ZVariant::kText);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.GetBuffer(), nullptr);
    // Gives the variant a buffer first, so that Clear has something to release.
    v.SetBinary(kAbc.data(), 3, false);
    v.Clear();
    EXPECT_EQ(v.GetType(), ZVariant::kText);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.GetBuffer(), nullptr);
    EXPECT_EQ(v.ToString(), ZString());
}

TEST(ZVariantTest, InitialisedVariantsEqualSetOnes)
{
    // The readers' setters for a variant as made give what the general setters give.
    auto same = [](const ZVariant& made, const ZVariant& set)
    {
        EXPECT_EQ(made.GetType(), set.GetType());
        EXPECT_EQ(made.ToString(), set.ToString());
        EXPECT_EQ(made.ToInt64(), set.ToInt64());
        EXPECT_EQ(made.Compare(set), 0);
    };
    // Runs the same number through InitNumber and through the constructor; the type of the
    // argument picks the overload in both.
    auto number = [&](auto value)
    {
        ZVariant made;
        made.InitNumber(value);
        same(made, ZVariant(value));
    };
    number(int64_t(-5000000000));
    number(int32_t(-7));
    number(int16_t(-300));
    number(int8_t(-2));
    number(0.5f);
    number(0.001);
    // Eight bytes readable past the text, as the readers guarantee.
    const char text[] = "0.125\0\0\0\0\0\0\0";
    ZVariant g;
    // The length leaves out the padding: the text has five characters, and the zeros after it only
    // have to be readable.
    g.InitTextLatin1Padded(text, 5);
    same(g, ZVariant("0.125"));
    EXPECT_EQ(g.GetText().Length(), 5);
}

TEST(ZVariantTest, IntegerConversions)
{
    struct Case
    {
        const char* name;
        ZVariant value;
        bool toBool;
        int16_t toInt16;
        int32_t toInt32;
        int64_t toInt64;
        double toDouble;
    };
    // Narrowing keeps the low bits: 70000 - 65536 = 4464 as an int16, and 99999999999 less 23
    // times 2^32 is 1215752191 as an int32. Text that holds a number converts to a bool by its low
    // byte, so "255" is true but "256" is false. The integer parser stops at the first character
    // it does not take and accepts neither a leading space nor a plus sign, while the
    // floating-point one accepts both: " 12" is 0 as an integer and 12.0 as a double.
    const Case cases[] = {
        {"int64 wide", ZVariant(int64_t(0x123456789)), true, int16_t(0x6789), 0x23456789, 0x123456789, 4886718345.0},
        {"int64 zero", ZVariant(int64_t(0)), false, 0, 0, 0, 0.0},
        {"int32 70000", ZVariant(int32_t(70000)), true, 4464, 70000, 70000, 70000.0},
        {"int32 -1", ZVariant(int32_t(-1)), true, -1, -1, -1, -1.0},
        {"int16 -2", ZVariant(int16_t(-2)), true, -2, -2, -2, -2.0},
        {"int8 -5", ZVariant(int8_t(-5)), true, -5, -5, -5, -5.0},
        {"bool true", ZVariant(true), true, 1, 1, 1, 1.0},
        {"bool false", ZVariant(false), false, 0, 0, 0, 0.0},
        {"text 1", Text(u"1"), true, 1, 1, 1, 1.0},
        {"text -1", Text(u"-1"), true, -1, -1, -1, -1.0},
        {"text 255", Text(u"255"), true, 255, 255, 255, 255.0},
        {"text 256", Text(u"256"), false, 256, 256, 256, 256.0},
        {"text 0", Text(u"0"), false, 0, 0, 0, 0.0},
        // The words convert to a bool (in any case); as numbers they are 0.
        {"text true", Text(u"true"), true, 0, 0, 0, 0.0},
        {"text TRUE", Text(u"TRUE"), true, 0, 0, 0, 0.0},
        {"text False", Text(u"False"), false, 0, 0, 0, 0.0},
        {"text trueish", Text(u"truex"), false, 0, 0, 0, 0.0},
        {"text tru", Text(u"tru"), false, 0, 0, 0, 0.0},
        {"text empty", ZVariant(), false, 0, 0, 0, 0.0},
        {"text 65537", Text(u"65537"), true, 1, 65537, 65537, 65537.0},
        {"text leading space", Text(u" 12"), false, 0, 0, 0, 12.0},
        {"text 12abc", Text(u"12abc"), true, 12, 12, 12, 12.0},
        {"text minus only", Text(u"-"), false, 0, 0, 0, 0.0},
        {"text plus", Text(u"+7"), false, 0, 0, 0, 7.0},
        {"text wraps", Text(u"99999999999"), true, int16_t(99999999999 & 0xFFFF), 1215752191, 99999999999,
         99999999999.0},
        {"text decimal", Text(u"1.5"), true, 1, 1, 1, 1.5},
        {"literal text", ZVariant("42"), true, 42, 42, 42, 42.0},
        {"binary", Binary(kAbc), false, 0, 0, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.ToBool(), c.toBool);
        EXPECT_EQ(c.value.ToInt16(), c.toInt16);
        EXPECT_EQ(c.value.ToInt32(), c.toInt32);
        EXPECT_EQ(c.value.ToInt64(), c.toInt64);
        EXPECT_DOUBLE_EQ(c.value.ToDouble(), c.toDouble);
        EXPECT_FLOAT_EQ(c.value.ToFloat(), float(c.toDouble));
    }
}

TEST(ZVariantTest, FloatingPointConversionsRoundTiesToEven)
{
    // Expected from ToInt32 for values outside its range and for what is not a number. Its low 16
    // bits are zero, which is why ToInt16 gives 0 in the same rows.
    constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
    struct Case
    {
        const char* name;
        ZVariant value;
        bool toBool;
        int16_t toInt16;
        int32_t toInt32;
        int64_t toInt64;
    };
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A bool is not a plain test
    // against zero, as 1e-11 is false while -1e-10 is true. In 64 bits, values out of range stop
    // at the nearest limit, so 2^63 gives 2^63 - 1, and what is not a number gives 0. The float
    // 3e10 reads 30000001024 because that is the nearest value a float can hold.
    const Case cases[] = {
        {"float 2.5", ZVariant(2.5f), true, 2, 2, 2},
        {"float 3.5", ZVariant(3.5f), true, 4, 4, 4},
        {"float -2.5", ZVariant(-2.5f), true, -2, -2, -2},
        {"float 1e-11", ZVariant(1e-11f), false, 0, 0, 0},
        {"double -1e-10", ZVariant(-1e-10), true, 0, 0, 0},
        {"double 70000.4", ZVariant(70000.4), true, 4464, 70000, 70000},
        // 32-bit results keep the indefinite value; 64-bit results round in 64 bits.
        {"double 3e9", ZVariant(3e9), true, 0, kIndefinite, 3000000000},
        {"double -3e9", ZVariant(-3e9), true, 0, kIndefinite, -3000000000},
        {"double 1e15 + 0.5", ZVariant(1000000000000000.5), true, 0, kIndefinite, 1000000000000000},
        {"double 1e15 + 1.5", ZVariant(1000000000000001.5), true, 0, kIndefinite, 1000000000000002},
        {"float 3e10", ZVariant(3e10f), true, 0, kIndefinite, 30000001024},
        {"double 1e30 saturates", ZVariant(1e30), true, 0, kIndefinite, std::numeric_limits<int64_t>::max()},
        {"double -1e30 saturates", ZVariant(-1e30), true, 0, kIndefinite, std::numeric_limits<int64_t>::min()},
        {"double 2^63", ZVariant(9223372036854775808.0), true, 0, kIndefinite, std::numeric_limits<int64_t>::max()},
        {"double -2^63", ZVariant(-9223372036854775808.0), true, 0, kIndefinite, std::numeric_limits<int64_t>::min()},
        {"infinity", ZVariant(std::numeric_limits<double>::infinity()), true, 0, kIndefinite,
         std::numeric_limits<int64_t>::max()},
        {"not a number", ZVariant(std::numeric_limits<double>::quiet_NaN()), false, 0, kIndefinite, 0},
        {"float not a number", ZVariant(std::numeric_limits<float>::quiet_NaN()), false, 0, kIndefinite, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.ToBool(), c.toBool);
        EXPECT_EQ(c.value.ToInt16(), c.toInt16);
        EXPECT_EQ(c.value.ToInt32(), c.toInt32);
        EXPECT_EQ(c.value.ToInt64(), c.toInt64);
    }
    EXPECT_EQ(ZVariant(0.1).ToFloat(), 0.1f);
    EXPECT_EQ(ZVariant(0.1f).ToDouble(), double(0.1f));
    // The number is 2^24 + 1, one bit more than a float holds; the tie rounds to the even 2^24.
    EXPECT_EQ(ZVariant(int64_t(16777217)).ToFloat(), 16777216.0f);
    // A comma is accepted as the decimal sign too.
    EXPECT_FLOAT_EQ(Text(u"2,5").ToFloat(), 2.5f);
}

TEST(ZVariantTest, ToString)
{
    struct Case
    {
        const char* name;
        ZVariant value;
        const char16_t* text;
    };
    // Floats print with six fixed decimals, and a tiny negative one loses its sign. Doubles print
    // with up to twelve significant digits and turn to an exponent when the number is too large
    // for them. Binary gives a dollar sign and base64. The empty binary gives an empty string
    // because the helper leaves an empty text there.
    const Case cases[] = {
        {"int8", ZVariant(int8_t(-5)), u"-5"},
        {"int16", ZVariant(int16_t(-32768)), u"-32768"},
        {"int32", ZVariant(int32_t(123456)), u"123456"},
        {"int64 min", ZVariant(std::numeric_limits<int64_t>::min()), u"-9223372036854775808"},
        {"float tiny", ZVariant(-0.0000004f), u"0.000000"},
        {"float 0.1", ZVariant(0.1f), u"0.100000"},
        {"float 2^24", ZVariant(16777216.0f), u"16777216.000000"},
        {"float 0.5", ZVariant(0.5f), u"0.500000"},
        {"double 0.1", ZVariant(0.1), u"0.1"},
        {"double 2/3", ZVariant(2.0 / 3.0), u"0.666666666667"},
        {"double 1.23456789012e14", ZVariant(1.23456789012e14), u"1.23456789012e+14"},
        {"double 1e20", ZVariant(1e20), u"1e+20"},
        {"text", Text(u"Gr\u00fc\u00dfe \u20ac"), u"Gr\u00fc\u00dfe \u20ac"},
        {"binary", Binary(kAbc), u"$YWJj"},
        {"empty binary", Binary({}), u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.ToString(), ZString(c.text));
        // Filled beforehand, so old content left in the target would show in the result.
        ZString target = "old";
        EXPECT_EQ(c.value.AsString(target), ZString(c.text));
    }
}

TEST(ZVariantTest, CompareAcrossTypes)
{
    struct Case
    {
        const char* name;
        ZVariant a;
        ZVariant b;
        int sign;
    };
    // Numbers compare with a small tolerance: 5 equals 5.00000000001 but lies below 5.000001, and
    // 0.1f exceeds 0.1 by about 1.5e-9, which is enough to differ. A number against text compares
    // as text, so 0.5f, printed "0.500000", comes after "0.5". Binaries go by length before
    // content, with bytes unsigned. The extreme integers rule out comparing by subtraction:
    // 2000000000 - (-2000000000) does not fit in 32 bits and would give the wrong sign.
    const Case cases[] = {
        {"int32 and close double", ZVariant(int32_t(5)), ZVariant(5.00000000001), 0},
        {"int32 and far double", ZVariant(int32_t(5)), ZVariant(5.000001), -1},
        {"case counts", Text(u"Abc"), Text(u"abc"), -1},
        {"accents do not", Text(u"\u00e9"), Text(u"e"), 0},
        {"literal and wide text", ZVariant("abc"), Text(u"abc"), 0},
        {"binary shorter first", Binary({9, 9}), Binary({0, 0, 0}), -1},
        {"binary bytes unsigned", Binary({0xFF}), Binary({0x01}), 1},
        {"binary equal", Binary({1, 2}), Binary({1, 2}), 0},
        {"binary ignores compression", Binary(kAbc),
         []
         {
             // Marked as compressed but holding the plain bytes, so equality shows that the stored
             // bytes are compared without inflating them.
             ZVariant v;
             v.SetBinaryStored(kAbc.data(), 3, true);
             return v;
         }(),
         0},
        {"int32 extremes", ZVariant(int32_t(2000000000)), ZVariant(int32_t(-2000000000)), 1},
        {"int64 extremes", ZVariant(std::numeric_limits<int64_t>::min()), ZVariant(std::numeric_limits<int64_t>::max()),
         -1},
        {"int16 extremes", ZVariant(int16_t(-32768)), ZVariant(int16_t(32767)), -1},
        {"int8", ZVariant(int8_t(7)), ZVariant(int8_t(3)), 1},
        {"int32 and text", ZVariant(int32_t(5)), Text(u"5"), 0},
        {"float and text", ZVariant(0.5f), Text(u"0.5"), 1},
        {"binary and text", Binary(kAbc), Text(u"$YWJj"), 0},
        {"int8 and int64", ZVariant(int8_t(3)), ZVariant(int64_t(4)), -1},
        {"float and double", ZVariant(0.1f), ZVariant(0.1), 1},
        {"float tolerance", ZVariant(1.0f), ZVariant(1.0f), 0},
        {"double tolerance", ZVariant(1.0), ZVariant(1.0 + 1e-11), 0},
        {"empty texts", ZVariant(), ZVariant(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sign(c.a.Compare(c.b)), c.sign);
        // Swapping the sides must turn the sign round, which an ordering used for sorting needs.
        EXPECT_EQ(Sign(c.b.Compare(c.a)), -c.sign);
    }
}

TEST(ZVariantTest, AppendText)
{
    ZVariant v("a");
    v.AppendText("b");
    EXPECT_EQ(v.ToString(), ZString("ab"));
    v.AppendText(ZString(u"\u20ac and a text long enough to leave the inline area"));
    EXPECT_EQ(v.ToString(), ZString(u"ab\u20ac and a text long enough to leave the inline area"));
    v.AppendText(ZString());
    // Counted in characters: 3 for "ab" and the euro sign plus 48 for the rest. Appending the
    // empty text adds nothing.
    EXPECT_EQ(v.GetText().Length(), 51);

    ZVariant number(1.5);
    // Appending to something that is not text starts from nothing: the 1.5 is dropped and not
    // turned into "1.5b".
    number.AppendText("b");
    EXPECT_EQ(number.GetType(), ZVariant::kText);
    EXPECT_EQ(number.ToString(), ZString("b"));

    ZVariant binary = Binary(kAbc);
    // The binary goes the same way, and its buffer must be released with it.
    binary.AppendText("x");
    EXPECT_EQ(binary.GetType(), ZVariant::kText);
    EXPECT_EQ(binary.GetBuffer(), nullptr);
}

TEST(ZVariantTest, AppendDoesNotChangeASharedCopy)
{
    ZVariant a(ZString("a text long enough to live in a shared block"));
    ZVariant b(a);
    // Both variants may share one text block at this point, so the append has to take its own copy
    // before it writes.
    b.AppendText("!");
    EXPECT_EQ(a.ToString(), ZString("a text long enough to live in a shared block"));
    EXPECT_EQ(b.ToString(), ZString("a text long enough to live in a shared block!"));
}

TEST(ZVariantTest, IsEmpty)
{
    EXPECT_TRUE(ZVariant().IsEmpty());
    EXPECT_FALSE(ZVariant("x").IsEmpty());
    // A number is a value even when it is zero, so only text and binary without content count as
    // empty.
    EXPECT_FALSE(ZVariant(int8_t(0)).IsEmpty());
    EXPECT_FALSE(ZVariant(0.0).IsEmpty());
    EXPECT_FALSE(Binary(kAbc).IsEmpty());
    ZVariant stored;
    // Stored with no bytes, the variant keeps the binary type, where SetBinary would leave the
    // empty text. A null pointer is accepted with a length of zero.
    stored.SetBinaryStored(nullptr, 0, false);
    EXPECT_EQ(stored.GetType(), ZVariant::kBinary);
    EXPECT_TRUE(stored.IsEmpty());
}

TEST(ZVariantTest, SetBinaryOfNoBytesLeavesTheEmptyText)
{
    ZVariant v(int32_t(3));
    // The former number must be gone as well, and the request to compress has no effect without
    // bytes.
    v.SetBinary(kAbc.data(), 0, true);
    EXPECT_EQ(v.GetType(), ZVariant::kText);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.ToString(), ZString());
}

TEST(ZVariantTest, CopiesOwnTheirBytes)
{
    const ZVariant original = Binary(kAbc);
    ZVariant copy(original);
    ASSERT_NE(copy.GetBuffer(), nullptr);
    // Both the buffer object and its memory have to differ; a shared block would let a change or
    // release in one variant reach the other.
    EXPECT_NE(copy.GetBuffer(), original.GetBuffer());
    EXPECT_NE(copy.GetBuffer()->GetData(), original.GetBuffer()->GetData());
    EXPECT_FALSE(copy.GetBuffer()->IsAttached());
    EXPECT_EQ(copy.Compare(original), 0);

    ZVariant assigned(int32_t(1));
    assigned = original;
    EXPECT_EQ(assigned.GetType(), ZVariant::kBinary);
    EXPECT_EQ(assigned.Compare(original), 0);
    // Assigning to itself must not release the buffer before the bytes are copied from it.
    assigned = assigned;
    EXPECT_EQ(assigned.Compare(original), 0);

    // Taking a number has to drop the former buffer, or the variant would hold two contents at
    // once.
    assigned = ZVariant(2.0);
    EXPECT_EQ(assigned.GetBuffer(), nullptr);
    EXPECT_EQ(assigned.GetText().Length(), 0);

    ZVariant moved(std::move(copy));
    EXPECT_EQ(moved.Compare(original), 0);
    // Reading the source after the move is intended: it must be left as a usable empty text,
    // without a pointer to the buffer it gave up.
    EXPECT_EQ(copy.GetType(), ZVariant::kText);
    EXPECT_EQ(copy.GetBuffer(), nullptr);
}

TEST(ZVariantTest, CompressedBinaryInflatesOnTheWayOut)
{
    for (size_t size : {size_t(1), size_t(3), size_t(65536), size_t(200000)})
    {
        SCOPED_TRACE(size);
        const Bytes plain = Pattern(size);
        const ZVariant v = Binary(plain, true);
        EXPECT_TRUE(v.IsCompressed());
        // The stored flag alone decides that a binary is inflated; the two arguments are for text
        // and change nothing here.
        EXPECT_EQ(WrittenBytes(v, false, false), plain);
        EXPECT_EQ(WrittenBytes(v, true, true), plain);
        // The text form keeps the stored (compressed) bytes.
        const Bytes stored(v.GetBuffer()->GetData(), v.GetBuffer()->GetData() + v.GetBuffer()->GetSize());
        EXPECT_EQ(v.ToString(), EncodeBase64Text(stored.data(), int64_t(stored.size()), true));
        // The maximum counts inflated bytes: the two largest samples fall on either side of 70000,
        // so one comes out whole and the other is cut.
        EXPECT_EQ(WrittenBytes(v, false, false, 70000),
                  Bytes(plain.begin(), plain.begin() + std::min<size_t>(size, 70000)));
    }
}

TEST(ZVariantTest, WriteBinaryTo)
{
    const Bytes plain = Pattern(100000);
    const Bytes packed = Deflate(plain);
    // The last argument adds the dollar sign that marks text as encoded bytes.
    const ZString packedText = EncodeBase64Text(packed.data(), int64_t(packed.size()), true);
    const ZVariant packedVariant{packedText};
    struct Case
    {
        const char* name;
        ZVariant value;
        bool inflateText;
        bool binaryTextForm;
        int64_t maximum;
        Bytes expected;
    };
    const int64_t all = std::numeric_limits<int64_t>::max();
    // The second flag lets text be read in its marked forms, "$" with base64 or hexadecimal
    // digits; without it text is taken as bare base64, and a leading dollar sign yields nothing.
    // Inflating text is an attempt only: "$YWJj" decodes to abc, which is no zlib stream, so the
    // decoded bytes are written as they are. A negative maximum writes nothing.
    const Case cases[] = {
        {"binary", Binary(kAbc), false, false, all, kAbc},
        {"binary limited", Binary(kAbc), false, false, 2, {'a', 'b'}},
        {"binary negative maximum", Binary(kAbc), false, false, -5, {}},
        {"dollar text", ZVariant("$YWJj"), false, true, all, kAbc},
        {"dollar text inflated falls back", ZVariant("$YWJj"), true, true, all, kAbc},
        {"base64 without dollar", ZVariant("YWJj"), false, false, all, kAbc},
        {"dollar kept without flag", ZVariant("$YWJj"), false, false, all, {}},
        {"hexadecimal", ZVariant("616263"), false, true, all, kAbc},
        {"text limited", ZVariant("$YWJj"), false, true, 1, {'a'}},
        {"zlib text inflated", packedVariant, true, true, all, plain},
        {"zlib text limited", packedVariant, true, true, 70000, Bytes(plain.begin(), plain.begin() + 70000)},
        {"zlib text not inflated", packedVariant, false, true, all, packed},
        {"empty text", ZVariant(), true, true, all, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrittenBytes(c.value, c.inflateText, c.binaryTextForm, c.maximum), c.expected);
    }
}

TEST(ZVariantTest, WriteBinaryToRejectsNumbersAndBadHex)
{
    ZMemoryStream out;
    // None of the number types has bytes to write, so each must throw with the same message and
    // the code 0.
    for (const ZVariant& v : {ZVariant(int64_t(1)), ZVariant(int32_t(1)), ZVariant(int16_t(1)), ZVariant(int8_t(1)),
                              ZVariant(1.0f), ZVariant(1.0)})
    {
        try
        {
            v.WriteBinaryTo(out, false, true, 10);
            ADD_FAILURE() << "no exception";
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage(), ZString("Not a buffer variant."));
            EXPECT_EQ(e.GetCode(), 0);
        }
    }
    // Starts with valid hexadecimal digits and then breaks off, which must throw and not write the
    // part already read.
    EXPECT_THROW(ZVariant("61zz").WriteBinaryTo(out, false, true, 10), ZException);
}

TEST(ZVariantTest, DamagedCompressedBinaryThrows)
{
    ZVariant v;
    const Bytes junk = {0x78, 0x9C, 0xFF, 0xFF, 0xFF};
    // Damaged bytes are taken here without complaint; the error comes only when writing tries to
    // inflate them. Unlike text, a binary marked as compressed does not fall back to its stored
    // bytes.
    v.SetBinaryStored(junk.data(), int64_t(junk.size()), true);
    ZMemoryStream out;
    EXPECT_THROW(v.WriteBinaryTo(out, false, false, 1000), ZException);
}

TEST(ZVariantTest, ConstructorsPickTheType)
{
    char buffer[] = "abc";
    const char* pointer = buffer;
    const ZVariant fromArray(buffer);
    const ZVariant fromPointer(pointer);
    // Changing the array afterwards shows that both variants made their own copy. Only a real
    // string literal, as in the check below, is kept as a literal.
    buffer[0] = 'x';
    EXPECT_EQ(fromArray.ToString(), ZString("abc"));
    EXPECT_EQ(fromPointer.ToString(), ZString("abc"));
    EXPECT_TRUE(ZVariant("lit").GetText().IsLiteral());

    struct Case
    {
        const char* name;
        ZVariant value;
        int32_t type;
        int64_t toInt64;
    };
    // Unsigned values go to a signed type wide enough to hold them: 65535 becomes an int32 and
    // 4000000000 an int64. For uint64 there is no wider type, so the bits are kept and the largest
    // value reads as -1.
    const Case cases[] = {
        {"int", ZVariant(5), ZVariant::kInt32, 5},
        {"long long", ZVariant(5LL), ZVariant::kInt64, 5},
        {"unsigned", ZVariant(4000000000u), ZVariant::kInt64, 4000000000},
        {"uint16", ZVariant(uint16_t(65535)), ZVariant::kInt32, 65535},
        {"uint64", ZVariant(~uint64_t(0)), ZVariant::kInt64, -1},
        {"bool", ZVariant(true), ZVariant::kInt8, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.GetType(), c.type);
        EXPECT_EQ(c.value.ToInt64(), c.toInt64);
    }
}
