/*
 * Checks the tagged binary form of variants: one kind byte, then a fixed-size number, a
 * zero-terminated text or a counted payload. The helpers write a variant through a buffered writer
 * into memory, or build records by hand, and copy them into blocks of exact size for reading.
 * ReadTagged takes an offset and returns the offset after the record, which lets the tests walk
 * records laid back to back. Exact bytes, round trips, damaged input and the writer's buffering
 * are covered in turn.
 */
#include "library/io/xml/ZVariant.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZBufferedWriter.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZBinaryText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

const Bytes kAbc = {'a', 'b', 'c'};

Bytes StreamBytes(ZMemoryStream& stream) { return Bytes(stream.GetData(), stream.GetData() + stream.GetSize()); }

// Gives the record of one variant as bytes. The capacity sets the size of the writer's buffer, so
// a test can force the record to be sent in pieces; the bytes must not depend on it.
Bytes Tagged(const ZVariant& v, int64_t capacity = ZBufferedWriter::kDefaultCapacity)
{
    ZMemoryStream out;
    {
        ZBufferedWriter writer(out, capacity);
        v.WriteTagged(writer);
        // The stream is read only after this, as bytes still waiting in the writer would be
        // missing from the result.
        writer.Flush();
    }
    return StreamBytes(out);
}

// An owned block of exactly the bytes, so that any read past them is caught by the sanitizer.
ZBuffer Block(const Bytes& bytes)
{
    ZBuffer block(int64_t(bytes.size()));
    // An empty vector may hand out a null pointer, which memcpy must not be given even for a
    // length of zero.
    if (!bytes.empty())
        std::memcpy(block.GetData(), bytes.data(), bytes.size());
    return block;
}

// Takes the bytes as they are, with the flag only marking them as compressed. That is why kAbc can
// stand as a "compressed" payload here although it is no deflated stream: nothing in the tagged
// form inflates it.
ZVariant Stored(const Bytes& bytes, bool compressed)
{
    ZVariant v;
    v.SetBinaryStored(bytes.data(), int64_t(bytes.size()), compressed);
    return v;
}

// Reads a record that should be refused and returns the message of the exception, or an empty
// string when the read succeeds. The variant starts as int32 7 and must still be that after the
// throw, so a reader has to check the whole record before it changes its target.
std::string ReadFailure(const Bytes& bytes, int64_t offset)
{
    const ZBuffer block = Block(bytes);
    ZVariant v(int32_t(7));
    try
    {
        v.ReadTagged(block, offset);
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(v.GetType(), ZVariant::kInt32);
        EXPECT_EQ(v.ToInt32(), 7);
        return e.GetMessage().ToUTF8String();
    }
    return "";
}

// Copies the value as it lies in memory, so the low byte comes first only on a little-endian
// machine.
template <class T>
void AppendLE(Bytes& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    for (uint8_t b : raw)
        bytes.push_back(b);
}

// The type of the count decides its width: int32_t gives four bytes, int64_t eight. The count is
// not tied to the payload, so callers can make records that claim more bytes than follow.
Bytes Record(char kind, auto count, const Bytes& payload = {})
{
    Bytes bytes = {uint8_t(kind)};
    AppendLE(bytes, count);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

const char kRange[] = "Data range not available.";
const char kUnterminated[] = "Not a terminated string for GetStringLength.";
const char kUnknown[] = "Unknown variant type.";
}
TEST(ZVariantTaggedTest, TaggedRecordBytes)
{
    struct Case
    {
        const char* name;
        ZVariant value;
        Bytes bytes;
    };
    // Integers take the narrowest record that holds the value, whatever type they had: int64 5
    // becomes '1', while -129 does not fit in eight bits and becomes '2' with 0xFF7F, low byte
    // first. Text goes out as Latin-1 with a closing zero if each character is at most U+00FF and
    // none is zero. Otherwise it is UTF-8 with a byte count, so the single euro sign counts 3.
    const Case cases[] = {
        {"int64 5", ZVariant(int64_t(5)), {'1', 5}},
        {"int32 -129", ZVariant(int32_t(-129)), {'2', 0x7F, 0xFF}},
        {"int16 40", ZVariant(int16_t(40)), {'1', 40}},
        {"int8 -128", ZVariant(int8_t(-128)), {'1', 0x80}},
        {"int16 -32768", ZVariant(int16_t(-32768)), {'2', 0x00, 0x80}},
        {"int32 70000", ZVariant(int32_t(70000)), {'4', 0x70, 0x11, 0x01, 0x00}},
        {"int64 -2^31", ZVariant(int64_t(-2147483648LL)), {'4', 0x00, 0x00, 0x00, 0x80}},
        {"int64 2^32", ZVariant(int64_t(1) << 32), {'8', 0, 0, 0, 0, 1, 0, 0, 0}},
        {"bool", ZVariant(true), {'1', 1}},
        {"float", ZVariant(1.0f), {'f', 0x00, 0x00, 0x80, 0x3F}},
        {"double", ZVariant(1.0), {'d', 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"latin-1 text", ZVariant(ZString(u"Gr\u00fc\u00dfe")), {'s', 'G', 'r', 0xFC, 0xDF, 'e', 0}},
        {"text up to 255", ZVariant(ZString(u"\u00ff")), {'s', 0xFF, 0}},
        {"empty text", ZVariant(), {'s', 0}},
        {"literal text", ZVariant("abc"), {'s', 'a', 'b', 'c', 0}},
        {"euro", ZVariant(ZString(u"\u20ac")), {'u', 3, 0, 0, 0, 0xE2, 0x82, 0xAC}},
        {"text with zero", ZVariant(ZString(u"a\0b", 3)), {'u', 3, 0, 0, 0, 'a', 0, 'b'}},
        {"compressed binary", Stored(kAbc, true), {'z', 3, 0, 0, 0, 'a', 'b', 'c'}},
        {"binary", Stored(kAbc, false), {'b', 3, 0, 0, 0, 'a', 'b', 'c'}},
        {"empty binary", Stored({}, false), {'b', 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tagged(c.value), c.bytes);
        // Several records are longer than 16 bytes or close to it once counted together with their
        // parts, and a small buffer must give the same bytes.
        EXPECT_EQ(Tagged(c.value, 16), c.bytes);
    }
}

TEST(ZVariantTaggedTest, TaggedRoundTripOfEveryKind)
{
    Bytes big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i ^ (i >> 3));
    ZVariant compressed;
    compressed.SetBinary(big.data(), int64_t(big.size()), true);
    struct Case
    {
        const char* name;
        ZVariant value;
        // The type expected after reading, which can be narrower than the one written: int64 5
        // comes back as an int8. The comparisons below are therefore by value.
        int32_t type;
    };
    const Case cases[] = {
        {"int8", ZVariant(int8_t(-7)), ZVariant::kInt8},
        {"int64 small", ZVariant(int64_t(5)), ZVariant::kInt8},
        {"int16", ZVariant(int16_t(-300)), ZVariant::kInt16},
        {"int32", ZVariant(int32_t(-2147483647 - 1)), ZVariant::kInt32},
        {"int64", ZVariant(std::numeric_limits<int64_t>::min()), ZVariant::kInt64},
        {"float", ZVariant(-1.25e-30f), ZVariant::kFloat},
        {"double", ZVariant(6.02214076e23), ZVariant::kDouble},
        {"empty text", ZVariant(), ZVariant::kText},
        {"narrow text", ZVariant(ZString(u"caf\u00e9 and a rather longer text than the inline area")), ZVariant::kText},
        {"wide text", ZVariant(ZString(u"\u20ac \U0001F3B5 \u00e9")), ZVariant::kText},
        {"text with zero", ZVariant(ZString(u"x\0y\0", 4)), ZVariant::kText},
        {"long wide text", ZVariant(ZString(std::u16string(3000, u'\u0416'))), ZVariant::kText},
        {"binary", Stored(big, false), ZVariant::kBinary},
        {"compressed binary", compressed, ZVariant::kBinary},
        {"empty binary", Stored({}, true), ZVariant::kBinary},
    };
    // All records back to back, written through small and default buffers alike.
    for (const int64_t capacity : {int64_t(16), int64_t(100), ZBufferedWriter::kDefaultCapacity})
    {
        SCOPED_TRACE(capacity);
        ZMemoryStream out;
        {
            // There is no Flush here, so the end of this scope has to send whatever the writer
            // still holds.
            ZBufferedWriter writer(out, capacity);
            for (const Case& c : cases)
                c.value.WriteTagged(writer);
        }
        const ZBuffer data = Block(StreamBytes(out));
        int64_t offset = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ZVariant back;
            const int64_t next = back.ReadTagged(data, offset);
            // The distance moved must equal the length of the same record written alone, which
            // catches a reader that gets the value right but stops at the wrong place.
            EXPECT_EQ(next - offset, int64_t(Tagged(c.value).size()));
            offset = next;
            EXPECT_EQ(back.GetType(), c.type);
            EXPECT_EQ(back.Compare(c.value), 0);
            EXPECT_EQ(back.ToString(), c.value.ToString());
            EXPECT_EQ(back.IsCompressed(), c.value.IsCompressed());
        }
        // The last record has to end exactly at the end of the data, with nothing left over.
        EXPECT_EQ(offset, data.GetSize());
    }
}

// The capital kinds 'B' and 'Z' carry an eight-byte count in place of four, so three bytes of
// payload end at 1 + 8 + 3 = 12.
TEST(ZVariantTaggedTest, WideCountRecordsAreRead)
{
    ZVariant v;
    const ZBuffer plain = Block(Record('B', int64_t(3), kAbc));
    EXPECT_EQ(v.ReadTagged(plain, 0), 12);
    EXPECT_EQ(v.Compare(Stored(kAbc, false)), 0);
    EXPECT_FALSE(v.IsCompressed());
    const ZBuffer packed = Block(Record('Z', int64_t(3), kAbc));
    EXPECT_EQ(v.ReadTagged(packed, 0), 12);
    EXPECT_TRUE(v.IsCompressed());
}

TEST(ZVariantTaggedTest, RecordsAreReadAtAnOffset)
{
    Bytes bytes = {'X', 'X'};
    const Bytes record = Tagged(ZVariant(ZString(u"\u20ac")));
    bytes.insert(bytes.end(), record.begin(), record.end());
    const ZBuffer data = Block(bytes);
    ZVariant v;
    // The result is a position in the whole block, not a length: the record has 1 + 4 + 3 = 8
    // bytes and starts at 2, so 10 is returned.
    EXPECT_EQ(v.ReadTagged(data, 2), int64_t(bytes.size()));
    EXPECT_EQ(v.ToString(), ZString(u"\u20ac"));
}

TEST(ZVariantTaggedTest, DamagedRecordsThrowAndLeaveTheVariant)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int64_t offset;
        const char* message;
    };
    // The extreme offsets and counts are there because a plain sum of offset and count would
    // overflow and could pass a range check. A missing closing zero has its own message, since no
    // count tells where the text should end.
    const Case cases[] = {
        {"no data", {}, 0, kRange},
        {"offset negative", {'1', 5}, -1, kRange},
        {"offset at end", {'1', 5}, 2, kRange},
        {"offset far", {'1', 5}, std::numeric_limits<int64_t>::max(), kRange},
        {"int8 cut", {'1'}, 0, kRange},
        {"int16 cut", {'2', 1}, 0, kRange},
        {"int32 cut", {'4', 1, 2, 3}, 0, kRange},
        {"int64 cut", {'8', 1, 2, 3, 4, 5, 6, 7}, 0, kRange},
        {"float cut", {'f', 1, 2}, 0, kRange},
        {"double cut", {'d', 1, 2, 3, 4, 5, 6, 7}, 0, kRange},
        {"text alone", {'s'}, 0, kUnterminated},
        {"text unterminated", {'s', 'a', 'b'}, 0, kUnterminated},
        {"utf8 count cut", {'u', 1, 0}, 0, kRange},
        {"utf8 count past data", Record('u', int32_t(100), {'a', 'b', 'c'}), 0, kRange},
        {"utf8 count negative", Record('u', int32_t(-1), {'a'}), 0, kRange},
        {"utf8 count most negative", Record('u', std::numeric_limits<int32_t>::min()), 0, kRange},
        {"binary count cut", {'b', 1, 0, 0}, 0, kRange},
        {"binary count past data", Record('b', int32_t(4), kAbc), 0, kRange},
        {"binary count negative", Record('z', int32_t(-3), kAbc), 0, kRange},
        {"binary count huge", Record('b', std::numeric_limits<int32_t>::max(), kAbc), 0, kRange},
        {"wide count cut", {'B', 3, 0, 0, 0}, 0, kRange},
        {"wide count past data", Record('B', int64_t(4), kAbc), 0, kRange},
        {"wide count huge", Record('Z', std::numeric_limits<int64_t>::max(), kAbc), 0, kRange},
        {"wide count negative", Record('B', int64_t(-1), kAbc), 0, kRange},
        {"wide count most negative", Record('Z', std::numeric_limits<int64_t>::min(), kAbc), 0, kRange},
        {"unknown kind", {'!'}, 0, kUnknown},
        {"other kind", {'x', 1, 2, 3}, 0, kUnknown},
        {"zero kind", {0}, 0, kUnknown},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFailure(c.bytes, c.offset), c.message);
    }
}

// Damages a run of valid records at random and reads it to the end or to the first exception.
// Another type of exception, or a read outside the block under the sanitizer, fails the test.
TEST(ZVariantTaggedTest, MutatedRecordsOnlyThrowZException)
{
    Bytes valid;
    for (const ZVariant& v : {ZVariant(int8_t(1)), ZVariant(int16_t(-1000)), ZVariant(int32_t(1 << 20)),
                              ZVariant(int64_t(1) << 40), ZVariant(0.5f), ZVariant(0.25), ZVariant("text"),
                              ZVariant(ZString(u"\u20ac\u00e9")), Stored(kAbc, false), Stored(kAbc, true), ZVariant()})
    {
        const Bytes record = Tagged(v);
        valid.insert(valid.end(), record.begin(), record.end());
    }
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
    // back on the next run.
    std::mt19937 random(20240611);
    int failures = 0;
    for (int round = 0; round < 3000; ++round)
    {
        Bytes bytes = valid;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            switch (random() % 3)
            {
            case 0:
                bytes[random() % bytes.size()] = uint8_t(random());
                break;
            case 1:
                // The new size runs from zero to the present one, so this edit can leave no bytes
                // at all.
                bytes.resize(random() % (bytes.size() + 1));
                break;
            default:
                bytes.insert(bytes.begin() + long(random() % (bytes.size() + 1)), uint8_t(random()));
                break;
            }
            // A further edit would take a remainder by a size of zero.
            if (bytes.empty())
                break;
        }
        const ZBuffer data = Block(bytes);
        int64_t offset = 0;
        try
        {
            while (offset < data.GetSize())
            {
                ZVariant v;
                const int64_t next = v.ReadTagged(data, offset);
                // Without progress the loop would never end.
                ASSERT_GT(next, offset);
                ASSERT_LE(next, data.GetSize());
                offset = next;
            }
        }
        catch (const ZException&)
        {
            ++failures;
        }
    }
    // Shows that the edits do reach the error paths, so the test cannot pass by reading only good
    // records.
    EXPECT_GT(failures, 0);
}

TEST(ZVariantTaggedTest, WriterSendsLargePayloadsStraightThrough)
{
    ZMemoryStream out;
    // The count 3000 is 0x0BB8, which the expected header holds as B8 0B 00 00.
    const Bytes big(3000, 0x5A);
    {
        uint8_t magic[32] = {0, 'Z', 'B', 'X'};
        // The first four bytes of the array count as already written, so they come out ahead of
        // the first record.
        ZBufferedWriter writer(out, magic, sizeof(magic), 4);
        Stored(big, false).WriteTagged(writer);
        // The payload is far larger than the 32-byte buffer, so it and all before it have gone to
        // the stream and nothing waits. The small int8 record after it stays in the buffer, at
        // position 2, until the writer's scope ends.
        EXPECT_EQ(writer.GetPosition(), 0);
        ZVariant(int8_t(9)).WriteTagged(writer);
        EXPECT_EQ(writer.GetPosition(), 2);
    }
    const Bytes bytes = StreamBytes(out);
    // Header, the payload, then the int8 record.
    Bytes expected = {0, 'Z', 'B', 'X', 'b', 0xB8, 0x0B, 0, 0};
    expected.reserve(expected.size() + big.size() + 2);
    expected.insert(expected.end(), big.begin(), big.end());
    expected.insert(expected.end(), {'1', 9});
    EXPECT_EQ(bytes, expected);
}
