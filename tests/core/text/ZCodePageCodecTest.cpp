/*
 * Checks the single-byte code pages in three steps: the tables against expected characters, each
 * codec against its table, and the sorted pair array behind the reverse lookup from character to
 * byte. Decoding takes bytes from 0x80 up from a table of 128 characters, while 1 to 0x7F stand
 * for themselves. Encoding needs the reverse map, which the tests have filled by an Encode or
 * ByteOf call before they read its count. The codecs are shared objects, so a map filled by one
 * test may still be there in the next.
 */
#include "library/core/text/ZCodePageCodec.h"

#include "library/core/containers/ZSortedPairArray.h"
#include "tests/support/ZCodecTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::Bytes;
using testsupport::ToVector;
using testsupport::Wide;

namespace
{
// The cast does not test the type, so the name must be that of a code page codec.
const ZCodePageCodec& CodecOf(const char* name)
{
    return *static_cast<const ZCodePageCodec*>(ZTextCodec::GetByName(name));
}

// The values stay at 0x80 or above because the test subtracts 0x80 to index the tables. The
// position in this list is also the column in kExpected.
constexpr int kSampleBytes[10] = {0x80, 0x8D, 0xA4, 0xAA, 0xAF, 0xC3, 0xD0, 0xE9, 0xFD, 0xFF};

// Characters of kSampleBytes in each code page, from Python's codecs with the exceptions of our
// tables applied (ISO-8859-7 A4/A5/AA, ISO-8859-8 AF/FD/FE, roman8 80..9F).
const struct
{
    // Rows stand in the order of kCodePages, since the test pairs them by index. A page inserted
    // there needs its row at the same place here.
    const char* name;
    // 0xFFFD marks a byte without a character in that page, such as 0x8D in windows-1252.
    char16_t chars[10];
} kExpected[] = {
    {"KOI8-R", {0x2500, 0x2588, 0x2553, 0x2559, 0x255E, 0x0446, 0x043F, 0x0418, 0x0429, 0x042A}},
    {"KOI8-U", {0x2500, 0x2588, 0x0454, 0x2559, 0x255E, 0x0446, 0x043F, 0x0418, 0x0429, 0x042A}},
    {"ISO-8859-2", {0x0080, 0x008D, 0x00A4, 0x015E, 0x017B, 0x0102, 0x0110, 0x00E9, 0x00FD, 0x02D9}},
    {"ISO-8859-3", {0x0080, 0x008D, 0x00A4, 0x015E, 0x017B, 0xFFFD, 0xFFFD, 0x00E9, 0x016D, 0x02D9}},
    {"ISO-8859-4", {0x0080, 0x008D, 0x00A4, 0x0112, 0x00AF, 0x00C3, 0x0110, 0x00E9, 0x0169, 0x02D9}},
    {"ISO-8859-5", {0x0080, 0x008D, 0x0404, 0x040A, 0x040F, 0x0423, 0x0430, 0x0449, 0x00A7, 0x045F}},
    {"ISO-8859-6", {0x0080, 0x008D, 0x00A4, 0xFFFD, 0xFFFD, 0x0623, 0x0630, 0x0649, 0xFFFD, 0xFFFD}},
    {"ISO-8859-7", {0x0080, 0x008D, 0xFFFD, 0xFFFD, 0x2015, 0x0393, 0x03A0, 0x03B9, 0x03CD, 0xFFFD}},
    {"ISO-8859-8", {0x0080, 0x008D, 0x00A4, 0x00D7, 0x203E, 0xFFFD, 0xFFFD, 0x05D9, 0xFFFD, 0xFFFD}},
    {"ISO-8859-9", {0x0080, 0x008D, 0x00A4, 0x00AA, 0x00AF, 0x00C3, 0x011E, 0x00E9, 0x0131, 0x00FF}},
    {"ISO-8859-10", {0x0080, 0x008D, 0x012A, 0x0160, 0x014A, 0x00C3, 0x00D0, 0x00E9, 0x00FD, 0x0138}},
    {"ISO-8859-13", {0x0080, 0x008D, 0x00A4, 0x0156, 0x00C6, 0x0106, 0x0160, 0x00E9, 0x017C, 0x2019}},
    {"ISO-8859-14", {0x0080, 0x008D, 0x010A, 0x1E82, 0x0178, 0x00C3, 0x0174, 0x00E9, 0x00FD, 0x00FF}},
    {"ISO-8859-16", {0x0080, 0x008D, 0x20AC, 0x0218, 0x017B, 0x0102, 0x0110, 0x00E9, 0x0119, 0x00FF}},
    {"IBM850", {0x00C7, 0x00EC, 0x00F1, 0x00AC, 0x00BB, 0x251C, 0x00F0, 0x00DA, 0x00B2, 0x00A0}},
    {"IBM874", {0x20AC, 0xFFFD, 0x0E04, 0x0E0A, 0x0E0F, 0x0E23, 0x0E30, 0x0E49, 0xFFFD, 0xFFFD}},
    {"IBM866", {0x0410, 0x041D, 0x0434, 0x043A, 0x043F, 0x251C, 0x2568, 0x0449, 0x00A4, 0x00A0}},
    {"windows-1250", {0x20AC, 0x0164, 0x00A4, 0x015E, 0x017B, 0x0102, 0x0110, 0x00E9, 0x00FD, 0x02D9}},
    {"windows-1251", {0x0402, 0x040C, 0x00A4, 0x0404, 0x0407, 0x0413, 0x0420, 0x0439, 0x044D, 0x044F}},
    {"windows-1252", {0x20AC, 0xFFFD, 0x00A4, 0x00AA, 0x00AF, 0x00C3, 0x00D0, 0x00E9, 0x00FD, 0x00FF}},
    {"windows-1253", {0x20AC, 0xFFFD, 0x00A4, 0xFFFD, 0x2015, 0x0393, 0x03A0, 0x03B9, 0x03CD, 0xFFFD}},
    {"windows-1254", {0x20AC, 0xFFFD, 0x00A4, 0x00AA, 0x00AF, 0x00C3, 0x011E, 0x00E9, 0x0131, 0x00FF}},
    {"windows-1255", {0x20AC, 0xFFFD, 0x20AA, 0x00D7, 0x00AF, 0x05B3, 0x05C0, 0x05D9, 0x200E, 0xFFFD}},
    {"windows-1256", {0x20AC, 0x0686, 0x00A4, 0x06BE, 0x00AF, 0x0623, 0x0630, 0x00E9, 0x200E, 0x06D2}},
    {"windows-1257", {0x20AC, 0x00A8, 0x00A4, 0x0156, 0x00C6, 0x0106, 0x0160, 0x00E9, 0x017C, 0x02D9}},
    {"windows-1258", {0x20AC, 0xFFFD, 0x00A4, 0x00AA, 0x00AF, 0x0102, 0x0110, 0x00E9, 0x01B0, 0x00FF}},
    {"Apple Roman", {0x00C4, 0x00E7, 0x00A7, 0x2122, 0x00D8, 0x221A, 0x2013, 0x00C8, 0x02DD, 0x02C7}},
    {"roman8", {0xFFFD, 0xFFFD, 0x00CA, 0x02C6, 0x20A4, 0x00FB, 0x00C5, 0x00D5, 0x00BB, 0xFFFD}},
};
}

TEST(ZCodePageCodecTest, RecordsMatchThePublishedTables)
{
    // A fatal check, because the loop runs to kCodePageCount and would read past the end of
    // kExpected if it had fewer rows.
    ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), size_t(kCodePageCount));
    for (int32_t i = 0; i < kCodePageCount; ++i)
    {
        const auto& expected = kExpected[i];
        const ZCodePage& page = kCodePages[i];
        EXPECT_STREQ(page.names[0], expected.name);
        for (int k = 0; k < 10; ++k)
        {
            const int byte = kSampleBytes[k];
            EXPECT_EQ(int(page.table[byte - 0x80]), int(expected.chars[k])) << expected.name << " byte " << byte;
            // Decode agrees with the table.
            EXPECT_EQ(int(CodecOf(expected.name).Decode(Bytes({byte})).At(0)), int(expected.chars[k]));
        }
    }
}

TEST(ZCodePageCodecTest, EveryDefinedByteRoundTrips)
{
    for (int32_t i = 0; i < kCodePageCount; ++i)
    {
        const ZCodePageCodec& codec = ZCodePageCodec::GetCodePageCodecs()[i];
        std::u16string text;
        std::vector<int> bytes;
        // Starts at 1, since a zero byte ends decoding and would cut the text short.
        for (int byte = 1; byte < 256; ++byte)
        {
            const char16_t c = byte < 0x80 ? char16_t(byte) : codec.GetPage().table[byte - 0x80];
            // An undefined byte decodes to U+FFFD, which has no byte to go back to, so it cannot
            // make the round trip.
            if (c == 0xFFFD)
                continue;
            text += c;
            bytes.push_back(byte);
        }
        // Getting the same bytes back also shows that no two bytes of a page share a character; a
        // shared one would come back as the same byte for both.
        EXPECT_EQ(ToVector(codec.Encode(Wide(text), false)), bytes) << codec.GetName().ToUTF8String();
        ZBuffer buffer(static_cast<int64_t>(bytes.size()));
        for (size_t k = 0; k < bytes.size(); ++k)
            buffer.GetData()[k] = static_cast<uint8_t>(bytes[k]);
        EXPECT_EQ(codec.Decode(buffer).ToU16String(), text) << codec.GetName().ToUTF8String();
        // The list holds 127 entries for bytes 1 to 127 plus the defined high bytes, so the
        // difference is the number of reverse pairs. KOI8-R defines all its high bytes: 255 - 127
        // = 128.
        EXPECT_EQ(codec.GetReverseCount(), static_cast<int32_t>(bytes.size()) - 127);
    }
}

TEST(ZCodePageCodecTest, Windows1252EdgeCases)
{
    const ZCodePageCodec& codec = CodecOf("windows-1252");
    EXPECT_EQ(codec.Decode(Bytes({0x80})).ToU16String(), u"\u20ac");
    EXPECT_EQ(codec.Decode(Bytes({0x81})).ToU16String(), u"\uFFFD");
    // The zero ends the text, so the 0x80 behind it does not turn up as a euro sign.
    EXPECT_EQ(codec.Decode(Bytes({0x41, 0x00, 0x80})).ToU16String(), u"A");
    EXPECT_EQ(ToVector(codec.Encode(Wide(u"\u20ac"), false)), (std::vector<int>{0x80}));
    // Characters without a byte are left out, U+FFFD included.
    EXPECT_EQ(ToVector(codec.Encode(Wide(u"a\u0101b\uFFFD"), true)), (std::vector<int>{0x61, 0x62, 0x00}));
    EXPECT_EQ(ToVector(codec.Encode(Wide(u"\u0101"), false)), std::vector<int>{});
    EXPECT_EQ(codec.ByteOf(u'\u00e9'), 0xE9);
    // -1 lies outside 0 to 255, so a missing character cannot be mistaken for a byte.
    EXPECT_EQ(codec.ByteOf(u'\u0101'), -1);
}

TEST(ZCodePageCodecTest, ReverseBucketsHoldSortedPairsOfTheirCharacters)
{
    const ZCodePageCodec& codec = CodecOf("KOI8-R");
    // The returned byte is not needed. The call has the reverse map filled before its count is
    // read, as the count can still be 0, for example after ReleaseCodePages.
    codec.ByteOf(u'\u0416');
    ASSERT_EQ(codec.GetReverseCount(), 128);
    for (int32_t i = 0; i < 128; ++i)
    {
        const char16_t c = codec.GetPage().table[i];
        // A pair put in the wrong bucket or out of order would be missed by the search and not
        // give its own byte here.
        EXPECT_EQ(codec.ByteOf(c), 0x80 + i);
    }
}

TEST(ZSortedPairArrayTest, InsertKeepsKeyOrderAcrossInlineAndHeap)
{
    // Up to seven pairs by scanning, more by bisection; equal keys go after the existing ones.
    const struct
    {
        uint16_t key;
        uint8_t value;
        // The position the insert returns at that moment, not the final one: key 50 with value 1
        // goes in at 0 and ends up at 7.
        int32_t index;
    } steps[] = {
        {50, 1, 0}, {10, 2, 0}, {30, 3, 1}, {50, 4, 3}, {60, 5, 4},  // the fifth moves to the heap
        {5, 6, 0},  {40, 7, 3}, {45, 8, 4}, {50, 9, 7}, {1, 10, 0}, {70, 11, 10}, {30, 12, 4},
    };
    ZSortedPairArray pairs;
    for (const auto& step : steps)
        EXPECT_EQ(pairs.Insert({step.key, step.value}), step.index) << step.key;
    ASSERT_EQ(pairs.GetCount(), 12);
    EXPECT_EQ(pairs.GetCapacity(), 16);
    for (int32_t i = 1; i < pairs.GetCount(); ++i)
        EXPECT_LE(pairs[i - 1].key, pairs[i].key);
    // Equal keys keep their insertion order.
    EXPECT_EQ(pairs[7].value, 1);
    EXPECT_EQ(pairs[8].value, 4);
    EXPECT_EQ(pairs[9].value, 9);
    EXPECT_EQ(pairs[pairs.Find(45)].value, 8);
    // 2 falls in the gap between the keys 1 and 5, and 80 lies beyond the last key, 70, so both
    // ways of missing are covered.
    EXPECT_EQ(pairs.Find(2), -1);
    EXPECT_EQ(pairs.Find(80), -1);
    pairs.Clear();
    EXPECT_EQ(pairs.GetCount(), 0);
    EXPECT_EQ(pairs.Find(50), -1);
}

TEST(ZSortedPairArrayTest, InsertSortedCodeRecordGoesBeforeEqualCodes)
{
    // The reverse map's insertion: the first record whose code is not less than the new one, by scanning up
    // to seven records and by bisection beyond.
    const struct
    {
        uint16_t code;
        uint8_t byte;
        // With 10 and 50 stored, the second 50 returns 1, ahead of the equal code, where
        // ZSortedPairArray::Insert would return 2. Likewise the last step puts 30 at 3, before the
        // 30 already there.
        int32_t index;
    } steps[] = {
        {50, 1, 0}, {10, 2, 0},   {50, 3, 1},  {30, 4, 1}, {60, 5, 4},
        {5, 6, 0},  {50, 7, 3},   {40, 8, 3},  {50, 9, 4},  // eight records: bisection from here on
        {1, 10, 0}, {70, 11, 10}, {30, 12, 3},
    };
    ZSortedPairArray bucket;
    for (const auto& step : steps)
        EXPECT_EQ(InsertSortedCodeRecord(bucket, step.code, step.byte), step.index) << int(step.code);
    // The final order is 1, 5, 10, 30, 30, 40, then four times 50, then 60 and 70, so the 50s
    // occupy positions 6 to 9.
    ASSERT_EQ(bucket.GetCount(), 12);
    EXPECT_EQ(bucket.GetCapacity(), 16);
    for (int32_t i = 1; i < bucket.GetCount(); ++i)
        EXPECT_LE(bucket[i - 1].key, bucket[i].key);
    // Equal codes: the latest first.
    EXPECT_EQ(bucket[6].value, 9);
    EXPECT_EQ(bucket[7].value, 7);
    EXPECT_EQ(bucket[8].value, 3);
    EXPECT_EQ(bucket[9].value, 1);
}
