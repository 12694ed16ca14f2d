/*
 * Checks the conversions between bytes and their text forms, Base64, hexadecimal and UTF-8, in
 * both directions. A leading '$' marks Base64 in the binary text form; without the mark that form
 * is read as hexadecimal. Encoding is tested from memory and from a stream, decoding goes through
 * Decoded, which collects the output of WriteBinaryText, and the round trips join the two. Several
 * cases fix how much output survives when the input is malformed.
 */
#include "library/core/strings/ZBinaryText.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using ByteVector = std::vector<uint8_t>;

const ByteVector kAbc = {'a', 'b', 'c'};

ByteVector StreamBytes(ZMemoryStream& stream)
{
    return ByteVector(stream.GetData(), stream.GetData() + stream.GetSize());
}

// An owned block of exactly the bytes, so that any read past them is caught by the sanitizer.

ByteVector Decoded(const ZString& text, bool binaryTextForm, uint32_t* count = nullptr)
{
    // A fresh stream per call, so the bytes returned are exactly what this one text produced.
    ZMemoryStream out;
    const uint32_t n = WriteBinaryText(out, text, binaryTextForm);
    if (count != nullptr)
        *count = n;
    return StreamBytes(out);
}

}

TEST(ZBinaryTextTest, EncodesBinaryTextForm)
{
    struct Case
    {
        ByteVector bytes;
        const char* text;
    };
    // Bytes 251 and 255 give the six-bit values 62, 63 and 60, written as "+-8" plus one '=' for
    // the missing third byte. Empty input still yields the mark '$'.
    const Case cases[] = {
        {kAbc, "$YWJj"}, {{255}, "$-w=="}, {{251, 255}, "$+-8="}, {{}, "$"}, {{0, 0, 0, 0}, "$AAAAAA=="},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeBase64Text(c.bytes.data(), int64_t(c.bytes.size()), true), ZString(c.text));
        // The two forms differ by the mark alone, so skipping the first character gives the
        // expected text without it.
        EXPECT_EQ(EncodeBase64Text(c.bytes.data(), int64_t(c.bytes.size()), false), ZString(c.text + 1));
        ZMemoryStream source;
        source.Write(c.bytes.data(), int64_t(c.bytes.size()));
        // The stream stands at its end after the write; the first true makes the reading start
        // from the beginning.
        EXPECT_EQ(ReadStreamAsBase64Text(source, true, true), ZString(c.text));
    }
}

TEST(ZBinaryTextTest, StreamBlocksJoinIntoOneText)
{
    // 1000 leaves a remainder of 1 when divided by 3. If the stream is encoded in blocks, a block
    // that is not a multiple of 3 would put padding into the middle of the text and break the
    // comparison with the one-piece encoding.
    ByteVector bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    ZMemoryStream source;
    source.Write(bytes.data(), int64_t(bytes.size()));
    const ZString whole = ReadStreamAsBase64Text(source, true, false);
    EXPECT_EQ(whole, EncodeBase64Text(bytes.data(), int64_t(bytes.size()), false));
    EXPECT_EQ(Decoded(whole, false), bytes);
    // Without fromStart only the remaining bytes count.
    source.Seek(999, ZStream::kSeekStart);
    EXPECT_EQ(ReadStreamAsBase64Text(source, false, true), EncodeBase64Text(bytes.data() + 999, 1, true));
}

TEST(ZBinaryTextTest, DecodesBase64AndHexadecimal)
{
    struct Case
    {
        const char16_t* text;
        bool binaryTextForm;
        ByteVector expected;
    };
    // Decoding stops at the first foreign character and drops the unfinished group of four: "YW
    // Jj" gives nothing, "YWJj YWJj" gives the first three bytes. At the end of the text an
    // unfinished group does count, so "YQ" gives 'a', but a lone "Y" has too few bits for a byte.
    // A line feed is skipped while a carriage return stops. '/' is foreign because '-' stands for
    // 63. In hexadecimal an odd last digit is dropped.
    const Case cases[] = {
        {u"YWJj", false, kAbc},
        {u"$YWJj", true, kAbc},
        {u"$YWJj", false, {}},
        {u"YW Jj", false, {}},
        {u"YWJj YWJj", false, kAbc},
        {u"YW\nJj", false, kAbc},
        {u"YW\r\nJj", false, {}},
        {u"YQ==", false, {'a'}},
        {u"YQ", false, {'a'}},
        {u"YQ==YWJj", false, {'a'}},
        {u"YWI", false, {'a', 'b'}},
        {u"Y", false, {}},
        {u"-w==", false, {255}},
        {u"+-8=", false, {251, 255}},
        {u"YWJj/", false, kAbc},
        {u"YW\u20acJj", false, {}},
        {u"YWJj\u0159", false, kAbc},
        {u"", true, {}},
        {u"$", true, {}},
        {u"616263", true, kAbc},
        {u"6162F", true, {'a', 'b'}},
        {u"aBcD", true, {0xAB, 0xCD}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ZString(c.text).ToUTF8String());
        // Starts at a value that no case expects, so a count that was not written would be
        // noticed.
        uint32_t count = 99;
        EXPECT_EQ(Decoded(ZString(c.text), c.binaryTextForm, &count), c.expected);
        EXPECT_EQ(count, c.expected.size());
    }
}

TEST(ZBinaryTextTest, BadHexadecimalDigitThrowsAfterTheBytesBeforeIt)
{
    ZMemoryStream out;
    try
    {
        WriteBinaryText(out, ZString("61zz"), true);
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Invalid character to be converted to a number."));
    }
    // The digits before the bad one have already been written, so after the exception the target
    // holds partial output.
    EXPECT_EQ(StreamBytes(out), ByteVector{'a'});
}

TEST(ZBinaryTextTest, Base64RoundTripsEveryLength)
{
    // The lengths 0 to 69 cover each remainder by 3 many times over, and with it each kind of
    // padding.
    for (size_t n = 0; n < 70; ++n)
    {
        ByteVector bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(255 - i * 13);
        const ZString text = EncodeBase64Text(bytes.data(), int64_t(n), true);
        EXPECT_EQ(Decoded(text, true), bytes) << n;
    }
}

TEST(ZBinaryTextTest, UTF8DecodingKeepsMalformedBytes)
{
    struct Case
    {
        const char* name;
        ByteVector bytes;
        const char16_t* text;
    };
    // A byte that is not part of valid UTF-8 becomes the code point 10FE00 plus its value, so 80
    // turns into U+10FE80. A broken sequence is mapped byte by byte, which also applies to the
    // overlong zero and to an encoded surrogate. The zero case has no text pointer because a
    // terminated string would stop at the zero; its text is compared with an explicit length
    // below.
    const Case cases[] = {
        {"ascii", {'a', 'b'}, u"ab"},
        {"two bytes", {0xC3, 0xBC}, u"\u00fc"},
        {"three bytes", {0xE2, 0x82, 0xAC}, u"\u20ac"},
        {"four bytes", {0xF0, 0x9F, 0x8E, 0xB5}, u"\U0001F3B5"},
        {"zero", {'a', 0, 'b'}, nullptr},
        {"lone continuation", {0x80}, u"\U0010FE80"},
        {"cut sequence", {0xE2, 0x82}, u"\U0010FEE2\U0010FE82"},
        {"overlong", {0xC0, 0x80}, u"\U0010FEC0\U0010FE80"},
        {"surrogate", {0xED, 0xA0, 0x80}, u"\U0010FEED\U0010FEA0\U0010FE80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ZString text = DecodeUTF8Text(c.bytes.data(), int64_t(c.bytes.size()));
        if (c.text != nullptr)
            EXPECT_EQ(text, ZString(c.text));
        else
            EXPECT_EQ(text, ZString(u"a\0b", 3));
        // Encoding again must restore the input exactly, malformed bytes included, so data can
        // pass through a string without loss.
        const ZBuffer back = text.ToUTF8(false);
        EXPECT_EQ(ByteVector(back.GetData(), back.GetData() + back.GetSize()), c.bytes);
    }
}
