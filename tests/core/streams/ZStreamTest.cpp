/*
 * Covers what the stream base class provides by itself and the static and free helpers built on
 * it. A bare ZStream shows which services throw until a derived class supplies them; PlainStream
 * from the test support serves bytes and records the size of each write, so the default
 * implementations can be observed piece by piece. Line reading is tested in layers, from the raw
 * ReadLine with its result codes to ReadLineInto, ReadLineText and ReadLines. The remaining cases
 * check copying, Base64 encoding and the helpers that throw.
 */
#include "library/core/streams/ZStream.h"

#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using iotest::Catch;
using iotest::PlainStream;
using iotest::ToStd;

TEST(ZStream, UnimplementedServicesNameThemselves)
{
    struct Case
    {
        const char* message;
        std::function<void(ZStream&)> call;
    };
    // Each message names the service that was missing, which need not be the method called:
    // Seek(4, 0) fails while asking for the position, and a backward Seek has a message of its
    // own.
    const Case cases[] = {
        {"Service \"return substream\" is not implemented.", [](ZStream& s) { s.GetSubStream(); }},
        {"Service \"write to stream\" is not implemented.", [](ZStream& s) { s.Write("a", 1); }},
        {"Service \"read from stream\" is not implemented.",
         [](ZStream& s)
         {
             char c;
             s.Read(&c, 1);
         }},
        {"Service \"get stream position\" is not implemented.", [](ZStream& s) { s.GetPosition(); }},
        {"Service \"flush stream\" is not implemented.", [](ZStream& s) { s.Flush(); }},
        {"Service \"end of stream test\" is not implemented.", [](ZStream& s) { s.IsEnd(); }},
        {"Service \"truncate stream\" is not implemented.", [](ZStream& s) { s.Truncate(); }},
        {"Service \"stream size detection\" is not implemented.", [](ZStream& s) { s.GetSize(); }},
        {"Service \"backward seek in a stream\" is not implemented.", [](ZStream& s) { s.Seek(-10, 1); }},
        // Origins 0 and 2 need the position, which a bare stream does not offer.
        {"Service \"get stream position\" is not implemented.", [](ZStream& s) { s.Seek(4, 0); }},
    };
    for (const Case& c : cases)
    {
        ZStream bare;
        const auto thrown = Catch([&] { c.call(bare); });
        EXPECT_TRUE(thrown.thrown) << c.message;
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.code, 1) << c.message;
    }
    ZStream bare;
    // Validity has a default answer, so this call does not throw.
    EXPECT_TRUE(bare.IsValid());
}

TEST(ZStream, SeekWithInvalidOriginThrowsCode2)
{
    PlainStream stream("abc");
    const auto thrown = Catch([&] { stream.Seek(0, 3); });
    EXPECT_EQ(thrown.message, "Invalid seek origin.");
    EXPECT_EQ(thrown.code, 2);
    // The origin is rejected before anything is skipped, so the position is still 0.
    EXPECT_EQ(stream.ReadPosition(), 0);
}

TEST(ZStream, DefaultSeekSkipsForwardAndStopsQuietlyAtTheEnd)
{
    PlainStream stream(std::string(2000, 'x') + "abcd");
    stream.Seek(2000, 1);
    EXPECT_EQ(stream.ReadPosition(), 2000);
    stream.Seek(10, 1);  // only 4 bytes left
    // Skipping 10 bytes with 4 left ends at 2004 without an exception, so a caller who must know
    // whether the skip was complete has to compare positions.
    EXPECT_EQ(stream.ReadPosition(), 2004);
}

TEST(ZStream, WriteZerosGoesOutInPiecesOf1024)
{
    struct Case
    {
        int64_t count;
        std::vector<int64_t> writes;
    };
    // 2500 splits into 1024 + 1024 + 452. Zero and negative counts issue no write at all, not even
    // one of size 0.
    const Case cases[] = {
        {2500, {1024, 1024, 452}}, {1024, {1024}}, {1, {1}}, {0, {}}, {-5, {}},
    };
    for (const Case& c : cases)
    {
        PlainStream stream;
        stream.WriteZeros(c.count);
        EXPECT_EQ(stream.writes, c.writes) << c.count;
        // A count of -5 is raised to 0 first, since converting it to size_t would ask for an
        // enormous string.
        EXPECT_EQ(stream.written, std::string(size_t(std::max<int64_t>(c.count, 0)), '\0'));
    }
}

TEST(ZStream, DefaultReadLine)
{
    struct Case
    {
        std::string bytes;
        int64_t size;
        std::vector<std::pair<int32_t, std::string>> lines;  // results in order, then the last is repeated
    };
    // Results are 0 for a completed line, 1 for a full buffer and 2 for the end. Size 5 leaves
    // room for four characters and the terminator, and size 1 for the terminator alone, hence
    // result 1 with empty text. Two results differ from ZMemoryStream's own ReadLine: a zero byte
    // ends the line here, so "ab\0cd" gives two lines, and a lone carriage return at the end of
    // the data is reported as the end.
    const Case cases[] = {
        {"abcdef\n", 5, {{1, "abcd"}, {0, "ef"}, {2, ""}}},
        {"\r\n", 256, {{0, ""}, {2, ""}}},
        {"", 256, {{2, ""}}},
        {"\n", 256, {{0, ""}, {2, ""}}},
        {"\r", 256, {{2, ""}}},
        {std::string("ab\0cd", 5), 256, {{0, "ab"}, {0, "cd"}, {2, ""}}},
        {"last", 256, {{0, "last"}, {2, ""}}},
        {"abc", 1, {{1, ""}}},
    };
    for (const Case& c : cases)
    {
        PlainStream stream(c.bytes);
        for (const auto& [result, text] : c.lines)
        {
            char buffer[256];
            EXPECT_EQ(stream.ReadLine(buffer, c.size), result) << c.bytes;
            // The buffer is not initialised, so this comparison relies on ReadLine writing a
            // terminator for each result, the end included.
            EXPECT_EQ(std::string(buffer), text) << c.bytes;
        }
    }
}

TEST(ZStream, WriteTextAndLine)
{
    struct Case
    {
        ZString text;
        std::string bytes;
    };
    // Narrow and wide strings with the same characters must give the same bytes; U+00E9 goes out
    // as the two UTF-8 bytes C3 A9.
    const Case cases[] = {
        {ZString("ab"), "ab"},
        {ZString(u"ab"), "ab"},
        {ZString(u"caf\u00e9"), "caf\xc3\xa9"},
        {ZString(), ""},
    };
    for (const Case& c : cases)
    {
        PlainStream text;
        text.WriteText(c.text);
        EXPECT_EQ(text.written, c.bytes);
        PlainStream line;
        line.WriteLine(c.text);
        EXPECT_EQ(line.written, c.bytes + "\r\n");
    }
}

TEST(ZStream, ReadLineIntoJoinsPiecesOfALongLine)
{
    // There is no line end in these 300 characters, so the line is finished by the end of the
    // data.
    PlainStream stream(std::string(300, 'q'));
    ZString text;
    EXPECT_TRUE(ZStream::ReadLineInto(stream, text));
    EXPECT_EQ(text.Length(), 300);
    EXPECT_FALSE(ZStream::ReadLineInto(stream, text));
    // The failing call also empties the target, so text from the previous line does not linger.
    EXPECT_TRUE(text.IsEmpty());
}

TEST(ZStream, ReadLineIntoKeepsBytesAsCharacters)
{
    // Byte E9 followed by 't' is not valid UTF-8. Each byte becomes the character with the same
    // number, so E9 turns into U+00E9.
    PlainStream stream("\xe9t\xe9\r\nx");
    ZString text;
    ASSERT_TRUE(ZStream::ReadLineInto(stream, text));
    EXPECT_EQ(text, ZString(u"\u00e9t\u00e9"));
}

TEST(ZStream, ReadLineTextThrowsAtTheEnd)
{
    PlainStream stream("one\n");
    EXPECT_EQ(ToStd(ZStream::ReadLineText(stream)), "one");
    // Where ReadLineInto returns false at the end, ReadLineText throws, so loops over an unknown
    // number of lines need the former.
    const auto thrown = Catch([&] { ZStream::ReadLineText(stream); });
    EXPECT_EQ(thrown.message, "Could not load a line from stream.");
    EXPECT_EQ(thrown.code, 256);
}

TEST(ZStream, ReadLinesPrefixesEveryLineWithLF)
{
    struct Case
    {
        std::string bytes;
        int32_t count;
        std::string text;
    };
    // The line feed stands before each line, not between lines, so even a single line starts with
    // one and no lines give an empty text. Fewer lines than asked for is no error: "a\nb" with
    // count 5 yields two.
    const Case cases[] = {
        {"a\nb\nc\n", 3, "\na\nb\nc"},
        {"a\nb\nc\n", 2, "\na\nb"},
        {"a\nb", 5, "\na\nb"},
        {"", 3, ""},
    };
    for (const Case& c : cases)
    {
        PlainStream stream(c.bytes);
        EXPECT_EQ(ToStd(ZStream::ReadLines(stream, c.count)), c.text);
    }
}

TEST(ZStream, ReadAllAsTextAndHex)
{
    const std::string bytes = std::string("a\0b\r\nc\td\x01", 9) + std::string(300, 'z');
    PlainStream text(bytes);
    // The zero byte and the CR LF pair each appear as one line feed, the tab is kept and the byte
    // 01 is dropped.
    EXPECT_EQ(ToStd(ZStream::ReadAllAsText(text, false)), "a\nb\nc\td" + std::string(300, 'z'));

    PlainStream hex(std::string("\x00\x7f\xff\x10", 4) + std::string(200, 'A'));
    std::string expected = "007FFF10";
    for (int i = 0; i < 200; ++i)
        expected += "41";
    // The hexadecimal form loses nothing: each byte, zero included, gives two upper-case digits.
    EXPECT_EQ(ToStd(ZStream::ReadAllAsHex(hex, false)), expected);
}

TEST(ZStream, CopyStreamStopsAtTheMaximumOrAShortRead)
{
    struct Case
    {
        size_t sourceSize;
        int64_t maximum;
        int64_t copied;
        std::vector<int64_t> writes;
    };
    // Data moves in blocks of 65536 bytes, so a maximum of 70000 gives 65536 + 4464. A source of
    // exactly one block must not cause an empty second write, and a maximum of 0 causes none at
    // all.
    const Case cases[] = {
        {100000, 70000, 70000, {65536, 4464}},
        {100000, INT64_MAX, 100000, {65536, 34464}},
        {65536, INT64_MAX, 65536, {65536}},
        {0, INT64_MAX, 0, {}},
        {10, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        const std::string bytes = iotest::SampleBytes(c.sourceSize);
        PlainStream source(bytes);
        PlainStream target;
        EXPECT_EQ(CopyStream(source, target, c.maximum), c.copied);
        EXPECT_EQ(target.writes, c.writes);
        EXPECT_EQ(target.written, bytes.substr(0, size_t(c.copied)));
    }
}

TEST(ZStream, Base64EncodeUsesDashForValue63)
{
    struct Case
    {
        std::string bytes;
        std::u16string text;
    };
    // Byte FF splits into the six bits 111111, which is 63 and written as '-', and 11 padded to
    // 110000, which is 48 and written as 'w'. FB FF BF gives 62, 63, 62, 63, so '+' keeps its
    // usual value.
    const Case cases[] = {
        {"abc", u"YWJj"}, {"\xff", u"-w=="},         {"ab", u"YWI="},
        {"", u""},        {"\xfb\xff\xbf", u"+-+-"}, {"hello world", u"aGVsbG8gd29ybGQ="},
    };
    for (const Case& c : cases)
    {
        char16_t output[64] = {};
        const uint32_t written =
            Base64Encode(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()), output);
        // The returned count sets the length of the text, so the check does not depend on a
        // terminator in the output.
        EXPECT_EQ(std::u16string(output, written), c.text) << c.bytes;
    }
}

TEST(ZStream, ErrorHelpers)
{
    struct Case
    {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[] { ThrowStreamReadError(); }, "Could not read the required data from stream."},
        {[] { ThrowNoMoreData(); }, "No more data in source stream."},
        {[] { ThrowInflateLimit(kMaxInflatedBytes); }, "Decompressed data exceeds the limit of 268435456 bytes."},
    };
    for (const Case& c : cases)
    {
        const auto thrown = Catch(c.call);
        EXPECT_EQ(thrown.message, c.message);
        EXPECT_EQ(thrown.code, 256);
    }
}
