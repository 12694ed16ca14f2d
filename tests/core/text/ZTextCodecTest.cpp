/*
 * Exercises the text codecs from lookup by name to whole lines in streams. Lookup returns shared
 * codec objects, so the tests compare addresses, and ReleaseCodePages resets the code pages
 * without replacing those objects. Decode and Encode work on whole buffers, while ReadLine and
 * WriteLine go through a ZByteReader or ZByteWriter; many tests give these very small buffers so
 * that refills fall inside characters and line ends. Headers are read and written on the bare
 * stream, before a reader or writer transfers data, and written lines are complete in the stream
 * only after Flush.
 */
#include "library/core/text/ZTextCodec.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZByteReader.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/text/ZCodePageCodec.h"
#include "tests/support/ZCodecTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using testsupport::Bytes;
using testsupport::ToVector;
using testsupport::Wide;

namespace
{
// Ints instead of bytes, so that a failed comparison prints numbers.
std::vector<int> StreamBytes(ZMemoryStream& stream)
{
    return std::vector<int>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// A memory stream holding the given bytes.
struct Source
{
    explicit Source(const std::string& bytes)
    {
        // The length is passed along, so zero bytes inside the data are kept.
        stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        // Writing leaves the position behind the last byte, and a reader starting there would find
        // no data.
        stream.Seek(0, ZStream::kSeekStart);
    }
    ZMemoryStream stream;
};

std::vector<std::u16string> ReadAllLines(const ZTextCodec& codec, const std::string& bytes, int64_t bufferSize,
                                         bool* lastResult = nullptr)
{
    Source source(bytes);
    ZByteReader reader(source.stream, bufferSize);
    std::vector<std::u16string> lines;
    ZString line;
    // ReadLine returns false only when no data is left, so an empty line in the middle does not
    // end the loop and is collected like the others.
    while (codec.ReadLine(reader, line))
        lines.push_back(line.ToU16String());
    if (lastResult != nullptr)
        *lastResult = !line.IsEmpty();
    return lines;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and have to build their
// own Source. The code is appended to the message so that one comparison covers both, and a call
// that does not throw yields a text that matches no expected message.
std::string MessageOf(void (*action)())
{
    try
    {
        action();
    }
    catch (const ZException& e)
    {
        return e.GetMessage().ToUTF8String() + " #" + std::to_string(e.GetCode());
    }
    return "no exception";
}
}

TEST(ZTextCodecTest, GetByNameFindsTheBuiltInCodecs)
{
    // Several names can lead to one codec: iso-8859-1 yields windows-1252. A name with U+00DB in
    // place of U still finds utf8, so matching is looser than just ignoring case.
    const struct
    {
        ZString name;
        const char* codecName;
    } cases[] = {
        {"", "ascii"},
        {"utf8", "utf8"},
        {"UTF-8", "utf8"},
        {"Utf8", "utf8"},
        {ZString(u"\u00dbTF-8"), "utf8"},
        {"utf16", "utf16"},
        {"Utf16", "utf16"},
        {"UTF-16", "utf16"},
        {"latin2", "ISO-8859-2"},
        {"CP1250", "windows-1250"},
        {"iso-8859-1", "windows-1252"},
        {"Apple Roman", "Apple Roman"},
        {"HP-ROMAN8", "roman8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZTextCodec::GetByName(c.name)->GetName().ToUTF8String(), c.codecName) << c.name.ToUTF8String();
    // Addresses are compared, since equal names alone would not show that the same object comes
    // back.
    EXPECT_EQ(ZTextCodec::GetByName(""), &ZTextCodec::GetAscii());
    EXPECT_EQ(ZTextCodec::GetByName("utf-8"), &ZTextCodec::GetUTF8());
    EXPECT_EQ(ZTextCodec::GetByName("utf-16"), &ZTextCodec::GetUTF16());
    EXPECT_NE(ZTextCodec::GetByName("latin2"), ZTextCodec::GetByName("CP1250"));
}

TEST(ZTextCodecTest, GetByNameFindsEveryCodePageName)
{
    for (int32_t i = 0; i < kCodePageCount; ++i)
    {
        const ZCodePage& page = kCodePages[i];
        const ZTextCodec* expected = &ZCodePageCodec::GetCodePageCodecs()[i];
        // The index is tested before the name is read, because a page that uses all kMaxNames
        // places has no null entry to stop at.
        for (int32_t n = 0; n < ZCodePage::kMaxNames && page.names[n] != nullptr; ++n)
        {
            std::string name = page.names[n];
            EXPECT_EQ(ZTextCodec::GetByName(ZString::FromCString(name.c_str())), expected) << name;
            // The cast to unsigned char is needed because toupper and tolower are undefined for
            // negative char values other than EOF.
            for (char& ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(ZTextCodec::GetByName(ZString::FromCString(name.c_str())), expected) << name;
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(ZTextCodec::GetByName(Wide(ZString::FromCString(name.c_str()).ToU16String())), expected) << name;
        }
        EXPECT_EQ(expected->GetName().ToUTF8String(), page.names[0]);
    }
}

TEST(ZTextCodecTest, GetByNameThrowsForUnknownNames)
{
    // A name has to match as a whole: latin is only the start of the known latin2, and the last
    // entry differs from a known name by its trailing blank.
    for (const char* name : {"utf-32", "latin", "windows-1259", "ISO-8859-1 "})
    {
        try
        {
            ZTextCodec::GetByName(ZString::FromCString(name));
            ADD_FAILURE() << name;
        }
        catch (const ZException& e)
        {
            EXPECT_EQ(e.GetMessage().ToUTF8String(), std::string("No codec found for encoding ") + name + ".");
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_TRUE(e.GetFirst().IsEmpty());
        }
    }
}

TEST(ZTextCodecTest, ReleaseCodePagesRegistersAgainOnNextLookup)
{
    const ZTextCodec* before = ZTextCodec::GetByName("KOI8-R");
    // Fills the reverse map, so that the count of 0 after the release shows it was emptied.
    before->Encode(Wide(u"\u0416"), false);
    ZTextCodec::ReleaseCodePages();
    EXPECT_EQ(static_cast<const ZCodePageCodec*>(before)->GetReverseCount(), 0);
    // The address is unchanged, so a codec pointer obtained earlier still works after a release;
    // the Encode below fills the map again on demand.
    EXPECT_EQ(ZTextCodec::GetByName("koi8-r"), before);
    EXPECT_EQ(ToVector(before->Encode(Wide(u"\u0416"), false)), (std::vector<int>{0xF6}));
}

TEST(ZTextCodecTest, AsciiCodecMapsBytesToLatin1)
{
    const ZTextCodec& codec = ZTextCodec::GetAscii();
    EXPECT_EQ(codec.Decode(Bytes({0x41, 0xE9, 0xFF})).ToU16String(), u"A\u00e9\u00ff");
    EXPECT_EQ(codec.Decode(Bytes({0x41, 0x00, 0x42})).ToU16String(), u"A");
    EXPECT_EQ(codec.Decode(ZBuffer()).ToU16String(), u"");
    // Encoding folds to base letters; WriteText takes the low byte.
    EXPECT_EQ(ToVector(codec.Encode(Wide(u"\u00e9\u0101\u20ac"), true)), (std::vector<int>{0xE9, 0x61, 0xAC, 0}));
    ZMemoryStream target;
    ZByteWriter writer(target);
    // U+0101 is cut to 0x01 here, where Encode gives 0x61, the letter a. Encode too falls back to
    // the low byte for U+20AC, giving 0xAC.
    codec.WriteText(writer, Wide(u"\u00e9\u0101"));
    // The bytes may still sit in the writer's buffer until this call, so the target is examined
    // only afterwards.
    writer.Flush();
    EXPECT_EQ(StreamBytes(target), (std::vector<int>{0xE9, 0x01}));
}

TEST(ZTextCodecTest, Utf8DecodeHandlesMarksAndBrokenSequences)
{
    // A broken sequence leaves U+0001 in the text. The surrogate row by hand: F0 9F 8E B5 is
    // U+1F3B5; minus 0x10000 leaves 0xF3B5, whose upper ten bits 0x3C and lower ten bits 0x3B5
    // give D83C and DFB5. C0 AF gives (0 << 6) | 0x2F, the slash.
    const struct
    {
        ZBuffer bytes;
        std::u16string expected;
    } cases[] = {
        {Bytes({0xEF, 0xBB, 0xBF, 0x41}), u"A"},  // byte-order mark dropped
        {Bytes({0x41, 0xEF, 0xBB, 0xBF, 0x42}), u"AB"},  // also inside the text
        {Bytes({0x41, 0xC3, 0x42}), u"A\u0001"},  // the breaking byte is consumed
        {Bytes({0xF0, 0x9F, 0x8E, 0xB5}), u"\xD83C\xDFB5"},  // surrogate pair
        {Bytes({0xC3, 0xA9, 0x00, 0x41}), u"\u00e9"},  // zero ends the text
        {Bytes({0xE2, 0x82, 0xAC}), u"\u20ac"},
        {Bytes({0x41, 0x80, 0xBF, 0x42}), u"AB"},  // stray continuation bytes
        {Bytes({0xF8, 0xFF, 0x43}), u"C"},  // invalid lead bytes
        {Bytes({0x41, 0xE2, 0x82}), u"A"},  // open sequence at the end dropped
        {Bytes({0xC3, 0x00, 0x41}), u"\u0001A"},  // zero breaks a sequence
        {Bytes({0xC0, 0xAF}), u"/"},  // overlong forms accepted
        {Bytes({}), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZTextCodec::GetUTF8().Decode(c.bytes).ToU16String(), c.expected);
}

TEST(ZTextCodecTest, Utf8EncodeAndWriteText)
{
    const ZTextCodec& codec = ZTextCodec::GetUTF8();
    EXPECT_EQ(ToVector(codec.Encode(Wide(u"\u00e9\xD83C\xDFB5!"), true)),
              (std::vector<int>{0xC3, 0xA9, 0xF0, 0x9F, 0x8E, 0xB5, 0x21, 0x00}));
    ZMemoryStream target;
    // The buffer of 4 is smaller than the 6 bytes of the line, so the line has to leave it in
    // parts.
    ZByteWriter writer(target, 4);
    codec.WriteLine(writer, Wide(u"a\u20acb"));
    writer.Flush();
    EXPECT_EQ(StreamBytes(target), (std::vector<int>{0x61, 0xE2, 0x82, 0xAC, 0x62, 0x0A}));
    // No byte-order mark either way.
    ZMemoryStream header;
    codec.WriteHeader(header);
    EXPECT_EQ(header.GetSize(), 0);
}

TEST(ZTextCodecTest, Utf16DecodeAndEncode)
{
    const ZTextCodec& codec = ZTextCodec::GetUTF16();
    // Unlike the UTF-8 decoder, this one keeps the mark as U+FEFF. The literal is split because a
    // hex escape takes in all hex digits that follow and would swallow the A.
    EXPECT_EQ(codec.Decode(Bytes({0xFF, 0xFE, 0x41, 0x00, 0x0A, 0x01})).ToU16String(), u"\xFEFF"
                                                                                       u"A\u010a");
    EXPECT_EQ(codec.Decode(Bytes({0x41, 0x00, 0x00, 0x00, 0x42, 0x00})).ToU16String(), u"A");
    EXPECT_EQ(codec.Decode(Bytes({0x41, 0x00, 0x42})).ToU16String(), u"A");  // odd last byte ignored
    // The closing zero is a whole unit, so it takes two bytes.
    EXPECT_EQ(ToVector(codec.Encode("Hi", true)), (std::vector<int>{0x48, 0, 0x69, 0, 0, 0}));
    EXPECT_EQ(ToVector(codec.Encode(Wide(u"\u20ac"), false)), (std::vector<int>{0xAC, 0x20}));
}

TEST(ZTextCodecTest, Utf16HeaderIsCheckedAndWritten)
{
    ZMemoryStream written;
    ZTextCodec::GetUTF16().WriteHeader(written);
    EXPECT_EQ(StreamBytes(written), (std::vector<int>{0xFF, 0xFE}));

    Source good(std::string("\xFF\xFE", 2));
    ZTextCodec::GetUTF16().ReadHeader(good.stream);
    EXPECT_EQ(good.stream.GetPosition(), 2);

    EXPECT_EQ(MessageOf(
                  []
                  {
                      Source swapped(std::string("\xFE\xFF", 2));
                      ZTextCodec::GetUTF16().ReadHeader(swapped.stream);
                  }),
              "Invalid UTF8 header. #0");
    EXPECT_EQ(MessageOf(
                  []
                  {
                      // One byte is less than the mark needs, so the error is about missing data,
                      // with code 256, and not about an invalid header, with code 0.
                      Source shortStream(std::string("\xFF", 1));
                      ZTextCodec::GetUTF16().ReadHeader(shortStream.stream);
                  }),
              "Could not read the required data from stream. #256");
    // The other codecs have no header.
    Source untouched("abc");
    ZTextCodec::GetUTF8().ReadHeader(untouched.stream);
    EXPECT_EQ(untouched.stream.GetPosition(), 0);
}

TEST(ZTextCodecTest, ReadLineSplitsAtLineFeedAndSkipsCarriageReturn)
{
    const std::u16string longLine(200, u'x');
    const struct
    {
        // A last line without LF still counts, while an LF at the very end opens no further empty
        // line.
        std::string bytes;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"ab\r\nc", {u"ab", u"c"}},
        {"ab\n\nc\n", {u"ab", u"", u"c"}},
        {"a\rb\n", {u"ab"}},  // a CR alone does not end a line
        {std::string("a\0b", 3), {u"a", u"b"}},  // zero ends a line
        {"", {}},
        {"\n", {u""}},
        {std::string(200, 'x') + "\n" + "y", {longLine, u"y"}},
    };
    // Small buffers move the refill through the line. With 3, the first fill holds a, b and CR and
    // the next one LF and c, so skipping the CR and ending at the LF must work across the refill.
    for (int64_t bufferSize : {2, 3, 7, 4096})
    {
        // The data is plain ASCII, which these three codecs decode alike, so one table serves them
        // all.
        for (const ZTextCodec* codec :
             {&ZTextCodec::GetAscii(), &ZTextCodec::GetUTF8(), ZTextCodec::GetByName("CP1252")})
        {
            for (const auto& c : cases)
                EXPECT_EQ(ReadAllLines(*codec, c.bytes, bufferSize), c.lines)
                    << codec->GetName().ToUTF8String() << " " << bufferSize << " " << c.bytes;
        }
    }
}

TEST(ZTextCodecTest, ReadLineReportsTheEndOfData)
{
    Source source("ab\r\nc");
    ZByteReader reader(source.stream);
    // Starts with text, so anything left over from before the call would show up in the first
    // line.
    ZString line = "stale";
    EXPECT_TRUE(ZTextCodec::GetAscii().ReadLine(reader, line));
    EXPECT_EQ(line.ToU16String(), u"ab");
    EXPECT_TRUE(ZTextCodec::GetAscii().ReadLine(reader, line));
    EXPECT_EQ(line.ToU16String(), u"c");
    // The end is reported by false together with a cleared line; the c before it had no LF and was
    // still returned with true.
    EXPECT_FALSE(ZTextCodec::GetAscii().ReadLine(reader, line));
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_FALSE(ZTextCodec::GetAscii().ReadLine(reader, line));
}

TEST(ZTextCodecTest, ReadLineDecodesEachCodec)
{
    // The reads below use a buffer of 3 bytes, shorter than the four-byte sequence in the table,
    // so a character has to be put together across refills. The byte-order mark is a literal of
    // its own because its last hex escape would otherwise take in the c, a and f behind it.
    const struct
    {
        const char* codec;
        std::string bytes;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"", "\xE9\n", {u"\u00e9"}},
        {"utf8",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\n\xE2\x82\xAC",
         {u"caf\u00e9", u"\u20ac"}},
        {"utf8", "a\xC3\nb", {u"a\u0001b"}},  // the broken sequence swallows the LF
        {"utf8", "\xF0\x9F\x8E\xB5\n", {u"\xD83C\xDFB5"}},
        {"windows-1252", "\x80\x81\n\x9C", {u"\u20ac\uFFFD", u"\u0153"}},
        {"KOI8-R", "\xF7\xC1\n", {u"\u0412\u0430"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAllLines(*ZTextCodec::GetByName(c.codec), c.bytes, 3), c.lines) << c.codec;
}

TEST(ZTextCodecTest, Utf16ReadLineJoinsSplitUnits)
{
    // U+010A has the low byte 0x0A: not a line end.
    const std::string bytes("a\0\x0A\x01\r\0\n\0b\0\0\0c\0d", 15);
    // The 15 bytes are seven units and one odd byte, so the d has no second half and is dropped.
    // The zero unit after b ends that line. The odd buffer sizes can cut a unit in two at a
    // refill.
    for (int64_t bufferSize : {2, 3, 5, 4096})
        EXPECT_EQ(ReadAllLines(ZTextCodec::GetUTF16(), bytes, bufferSize),
                  (std::vector<std::u16string>{u"a\u010a", u"b", u"c"}))
            << bufferSize;
}

TEST(ZTextCodecTest, WriteLineAppendsOneLineFeedPerCodec)
{
    const struct
    {
        const char* codec;
        std::u16string text;
        std::vector<int> bytes;
    } cases[] = {
        {"", u"A\u00e9", {0x41, 0xE9, 0x0A}},
        {"utf8", u"\u00e9", {0xC3, 0xA9, 0x0A}},
        {"utf16", u"A\u20ac", {0x41, 0, 0xAC, 0x20, 0x0A, 0}},
        {"windows-1252", u"\u20ac\u0101x", {0x80, 0x78, 0x0A}},
        {"ISO-8859-5", u"\u0416", {0xB6, 0x0A}},
    };
    // With a capacity of 3, the UTF-16 unit AC 20 straddles the end of the buffer after 41 00. The
    // line feed is encoded by the codec as well, as 0A 00 in UTF-16 and a single 0A in the others.
    for (int64_t capacity : {2, 3, 4096})
    {
        for (const auto& c : cases)
        {
            ZMemoryStream target;
            ZByteWriter writer(target, capacity);
            const ZTextCodec* codec = ZTextCodec::GetByName(c.codec);
            codec->WriteLine(writer, Wide(c.text));
            writer.Flush();
            EXPECT_EQ(StreamBytes(target), c.bytes) << c.codec << " " << capacity;
        }
    }
}

TEST(ZTextCodecTest, LinesSurviveARoundTripThroughAStream)
{
    const std::u16string lines[] = {u"first", u"", u"caf\u00e9 \u20ac", std::u16string(150, u'z')};
    for (const char* name : {"utf8", "utf16", "windows-1252"})
    {
        const ZTextCodec* codec = ZTextCodec::GetByName(name);
        ZMemoryStream stream;
        // Goes straight to the stream, so it has to come before the writer passes on its first
        // bytes, or the mark would land behind them.
        codec->WriteHeader(stream);
        ZByteWriter writer(stream, 16);
        for (const auto& line : lines)
            codec->WriteLine(writer, Wide(line));
        // Without it the last lines could still be in the writer's buffer when the stream is read
        // back.
        writer.Flush();

        stream.Seek(0, ZStream::kSeekStart);
        // Comes before the reader is put to use, because a buffered reader fetches ahead and the
        // mark would be gone from the stream's position by then.
        codec->ReadHeader(stream);
        ZByteReader reader(stream, 16);
        ZString line;
        for (const auto& expected : lines)
        {
            ASSERT_TRUE(codec->ReadLine(reader, line)) << name;
            EXPECT_EQ(line.ToU16String(), expected) << name;
        }
        EXPECT_FALSE(codec->ReadLine(reader, line)) << name;
    }
}

TEST(ZTextCodecTest, FirstLookupAndEncodingAreSafeFromSeveralThreads)
{
    // Drops what earlier tests registered, so that the first lookup really happens inside the
    // threads.
    ZTextCodec::ReleaseCodePages();
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                ++ready;
                // Holds each thread until all four are running, so that their lookups start as
                // close together as possible. The 4 must not exceed the number of threads started,
                // or the loop never ends.
                while (ready.load() < 4)
                {
                }
                const ZTextCodec* codec = ZTextCodec::GetByName("cp1251");
                const ZBuffer bytes = codec->Encode(Wide(u"\u0416\u0436"), false);
                // U+0416 and U+0436 are 0xC6 and 0xE6 in windows-1251. The size is tested before
                // the bytes, so a shorter result is not read past its end.
                if (codec->GetName().ToUTF8String() != "windows-1251" || bytes.GetSize() != 2 ||
                    bytes.GetData()[0] != 0xC6 || bytes.GetData()[1] != 0xE6)
                    ++wrong;
            });
    }
    // The lambdas hold references to ready and wrong in this function, so the threads must have
    // ended before the count is checked and the test returns.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
